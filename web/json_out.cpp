/*
 * Builds a JSON text piece by piece in a fixed buffer. All output passes through put or raw, which
 * share overflow_: once it is set, later calls write nothing, so a caller may make all its calls
 * and look at length() once at the end. Commas come from before_value, using first_ for each open
 * level and after_key_ between a name and its value. The caller must pair each begin with its end
 * and follow each key with one value.
 */
#include "web/json_out.h"

#include <cstdio>
#include <cstring>

namespace qvx::web {
namespace {

// Length of the well formed UTF-8 character at `s` (no overlong form, no
// surrogate, nothing past U+10FFFF), or 0 when it is not one.
int utf8_length(const unsigned char* s, int left) {
  unsigned char c = s[0];
  int more = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : -1;
  // `left` includes the lead byte, so a two-byte character with one byte left is refused before
  // s[1] is read.
  if (more < 0 || more >= left) return 0;
  for (int k = 1; k <= more; ++k)
    if ((s[k] & 0xC0) != 0x80) return 0;
  if (c == 0xE0 && s[1] < 0xA0) return 0;   // overlong
  if (c == 0xED && s[1] >= 0xA0) return 0;  // a surrogate
  if (c == 0xF0 && s[1] < 0x90) return 0;   // overlong
  if (c == 0xF4 && s[1] >= 0x90) return 0;  // beyond U+10FFFF
  return more + 1;
}

}  // namespace

void JsonOut::put(char c) {
  if (overflow_) return;
  if (used_ + 1 >= size_) {  // room for the end kept
    overflow_ = true;
    return;
  }
  out_[used_++] = c;
  out_[used_] = '\0';
}

// Writes the whole piece or none of it. With size_ 8 and used_ 3 a piece of 4 fits, and one of 5
// sets the flag.
void JsonOut::raw(const char* text, int length) {
  if (overflow_) return;
  if (used_ + length >= size_) {
    overflow_ = true;
    return;
  }
  std::memcpy(out_ + used_, text, static_cast<size_t>(length));
  used_ += length;
  out_[used_] = '\0';
}

// For {"a":1,"b":2}, key "a" finds first_ true and puts no comma, the 1 only clears after_key_,
// and key "b" puts the comma.
void JsonOut::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (depth_ > 0 && !first_[depth_ - 1]) put(',');
  if (depth_ > 0) first_[depth_ - 1] = false;
}

void JsonOut::begin_object() {
  before_value();
  put('{');
  // first_ has no slot for a deeper level, so nesting too deep is reported like a text that does
  // not fit.
  if (depth_ == DEPTH) {
    overflow_ = true;
    return;
  }
  first_[depth_++] = true;
}

void JsonOut::end_object() {
  put('}');
  if (depth_ > 0) --depth_;
}

void JsonOut::begin_array() {
  before_value();
  put('[');
  if (depth_ == DEPTH) {
    overflow_ = true;
    return;
  }
  first_[depth_++] = true;
}

void JsonOut::end_array() {
  put(']');
  if (depth_ > 0) --depth_;
}

void JsonOut::key(const char* name) {
  before_value();
  quoted(name, static_cast<int>(std::strlen(name)));
  put(':');
  after_key_ = true;
}

void JsonOut::string(const char* text) { string(text, text ? static_cast<int>(std::strlen(text)) : 0); }

void JsonOut::string(const char* text, int length) {
  before_value();
  quoted(text, length);
}

void JsonOut::quoted(const char* text, int length) {
  put('"');
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  for (int i = 0; i < length;) {
    unsigned char c = s[i];
    if (c == '"' || c == '\\') {
      put('\\');
      put(static_cast<char>(c));
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      raw(escape, 6);
      ++i;
    } else if (c < 0x80) {
      put(static_cast<char>(c));
      ++i;
    } else if (int n = utf8_length(s + i, length - i); n > 0) {
      raw(text + i, n);
      i += n;
    } else {
      // Reading resumes at the very next byte, so a cut-off character E2 82 comes out as two
      // replacement characters.
      raw("\xEF\xBF\xBD", 3);  // U+FFFD for a byte that is no UTF-8
      ++i;
    }
  }
  put('"');
}

void JsonOut::number(int64_t value) {
  before_value();
  char digits[24];
  int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
  raw(digits, n);
}

void JsonOut::tenths(int64_t value) {
  before_value();
  char digits[32];
  int64_t whole = value / 10;
  int tenth = static_cast<int>(value % 10);
  if (tenth < 0) tenth = -tenth;
  // Division truncates toward zero, so -855 gives -85 and 5, but -5 gives a whole of 0 that has
  // lost its sign; the "-" is then added by hand for -0.5.
  int n = std::snprintf(digits, sizeof digits, "%s%lld.%d", value < 0 && whole == 0 ? "-" : "",
                        static_cast<long long>(whole), tenth);
  raw(digits, n);
}

void JsonOut::boolean(bool value) {
  before_value();
  if (value)
    raw("true", 4);
  else
    raw("false", 5);
}

void JsonOut::null() {
  before_value();
  raw("null", 4);
}

}  // namespace qvx::web
