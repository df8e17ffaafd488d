/*
 * Parses one flat JSON object in a single forward pass and answers lookups on the result.
 * read_object checks the length and hands the text to a Reader, whose read_top, read_member and
 * read_value work down the grammar on one shared cursor, i_. Names and strings are copied,
 * unescaped, into the object's room, while numbers, true, false and null stay pointers into the
 * caller's text, so that text must outlive the JsonObject. find_member, whole_number and is_text
 * rely on the grammar having been checked by then.
 */
#include "web/json_in.h"

#include <cstring>

namespace qvx::web {
namespace {

// A parsing method that returns false has called fail first, except word and digits, which leave
// the wording to their caller.
class Reader {
 public:
  Reader(const char* text, int length, JsonObject& out) : s_(text), n_(length), out_(out) {}

  // On failure count still covers the members completed before the error, so the object means
  // something only when this returns true.
  bool object(JsonError& error) {
    out_.count = 0;
    bool ok = read_top();
    if (!ok) error = {what_, at_};
    return ok;
  }

 private:
  // Takes the position from the cursor, so it has to be called while i_ still stands at the
  // trouble. A second call replaces the first reason.
  bool fail(const char* what) {
    what_ = what;
    at_ = i_;
    return false;
  }
  bool more() const { return i_ < n_; }
  // The '\0' at the end matches no token, so callers need no test of their own. A real zero byte
  // looks the same; more() tells them apart.
  char peek() const { return more() ? s_[i_] : '\0'; }
  void space() {
    while (more() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }

  bool read_top() {
    space();
    if (peek() != '{') return fail(more() ? "not an object" : "nothing");
    ++i_;
    space();
    if (peek() == '}') {
      ++i_;
      return end();
    }
    // After a comma a member must follow: {"a":1,} fails in read_member, which finds '}' where a
    // quote is due.
    for (;;) {
      if (!read_member()) return false;
      space();
      if (peek() == '}') {
        ++i_;
        return end();
      }
      if (peek() != ',') return fail("',' or '}' missing");
      ++i_;
      space();
    }
  }

  bool end() {
    space();
    return more() ? fail("text after the object") : true;
  }

  bool read_member() {
    if (peek() != '"') return fail("a name must be a string");
    if (out_.count == JSON_MEMBERS) return fail("too many members");
    // Filled in place but counted only once its value is read, so a half-read member is never
    // visible to find_member.
    JsonMember& m = out_.members[out_.count];
    if (!read_string(m.name, m.name_length)) return false;
    for (int k = 0; k < out_.count; ++k)
      if (out_.members[k].name_length == m.name_length &&
          std::memcmp(out_.members[k].name, m.name, static_cast<size_t>(m.name_length)) == 0)
        return fail("a name twice");
    space();
    if (peek() != ':') return fail("':' missing");
    ++i_;
    space();
    if (!read_value(m)) return false;
    ++out_.count;
    return true;
  }

  // Moves the cursor only on a full match, so the caller can try another word from the same place.
  // What follows is not looked at: "truer" matches here and fails later, where ',' or '}' is due.
  bool word(const char* w) {
    int len = static_cast<int>(std::strlen(w));
    if (n_ - i_ < len || std::memcmp(s_ + i_, w, static_cast<size_t>(len)) != 0) return false;
    i_ += len;
    return true;
  }

  bool read_value(JsonMember& m) {
    char c = peek();
    m.truth = false;
    if (c == '"') {
      m.kind = JsonKind::string;
      return read_string(m.text, m.length);
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      m.kind = JsonKind::number;
      return read_number(m);
    }
    if (c == '{' || c == '[') return fail("a command holds no object or array");
    m.text = s_ + i_;
    if (word("true") || word("false")) {
      m.kind = JsonKind::boolean;
      m.truth = m.text[0] == 't';
    } else if (word("null")) {
      m.kind = JsonKind::null;
    } else {
      return fail(more() ? "not a value" : "a value missing");
    }
    m.length = static_cast<int>(s_ + i_ - m.text);
    return true;
  }

  bool digits() {
    if (!more() || s_[i_] < '0' || s_[i_] > '9') return false;
    while (more() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    return true;
  }

  // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
  bool read_number(JsonMember& m) {
    m.text = s_ + i_;
    if (peek() == '-') ++i_;
    if (peek() == '0') {
      ++i_;
      // Without this test 012 would still be refused, as a 0 followed by a stray 1, but with a
      // less telling reason.
      if (peek() >= '0' && peek() <= '9') return fail("a number with a leading zero");
    } else if (!digits()) {
      return fail("a number without digits");
    }
    if (peek() == '.') {
      ++i_;
      if (!digits()) return fail("no digit after the decimal point");
    }
    if (peek() == 'e' || peek() == 'E') {
      ++i_;
      if (peek() == '+' || peek() == '-') ++i_;
      if (!digits()) return fail("no digit in the exponent");
    }
    m.length = static_cast<int>(s_ + i_ - m.text);
    return true;
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool four_hex(unsigned& code) {
    code = 0;
    for (int k = 0; k < 4; ++k, ++i_) {
      int v = more() ? hex(s_[i_]) : -1;
      if (v < 0) return fail("\\u without four hex digits");
      code = code * 16 + static_cast<unsigned>(v);
    }
    return true;
  }

  // Has no bounds check. It relies on read_object's length limit, on each escape or character
  // giving no more bytes than it took, and on at most two terminators a member.
  void put(char c) { out_.room[room_used_++] = c; }

  // Encodes as UTF-8, with the lead byte carrying the top bits: 0xE9 becomes C3 A9. Surrogates do
  // not get here, since read_escape_u refuses or joins them.
  void put_code(unsigned code) {
    if (code < 0x80) {
      put(static_cast<char>(code));
    } else if (code < 0x800) {
      put(static_cast<char>(0xC0 | code >> 6));
      put(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      put(static_cast<char>(0xE0 | code >> 12));
      put(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
      put(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      put(static_cast<char>(0xF0 | code >> 18));
      put(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
      put(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
      put(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }

  // \uXXXX, a surrogate pair as one character.
  bool read_escape_u() {
    unsigned code;
    if (!four_hex(code)) return false;
    if (code >= 0xDC00 && code <= 0xDFFF) return fail("a lone surrogate");
    if (code >= 0xD800 && code <= 0xDBFF) {
      unsigned low;
      if (!word("\\u") || !four_hex(low) || low < 0xDC00 || low > 0xDFFF) return fail("a lone surrogate");
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    put_code(code);
    return true;
  }

  bool read_escape() {
    char e = peek();
    ++i_;
    const char* plain = "\"\\/bfnrt";
    const char* meant = "\"\\/\b\f\n\r\t";
    // The two strings run in parallel: 'n' is at place 5 in the first, the newline at place 5 in
    // the second. The test of e matters because strchr would find the string's own terminator for
    // '\0'.
    if (const char* p = e ? std::strchr(plain, e) : nullptr) {
      put(meant[p - plain]);
      return true;
    }
    if (e == 'u') return read_escape_u();
    // Back onto the offending character, so that the error points at it and the cursor does not
    // stay past the end of the input.
    --i_;
    return fail("an unknown escape");
  }

  // One character of UTF-8, well formed.
  bool read_utf8() {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(s_ + i_);
    unsigned char c = u[0];
    int more_bytes = c >= 0xC2 && c <= 0xDF   ? 1
                     : c >= 0xE0 && c <= 0xEF ? 2
                     : c >= 0xF0 && c <= 0xF4 ? 3
                                              : -1;
    // The lead byte counts in n_ - i_, so a character of three bytes with only two left is refused
    // before its missing byte is read.
    if (more_bytes < 0 || n_ - i_ <= more_bytes) return fail("not UTF-8");
    for (int k = 1; k <= more_bytes; ++k)
      if ((u[k] & 0xC0) != 0x80) return fail("not UTF-8");
    // Only the second byte can still make the character wrong: overlong after E0 or F0, a
    // surrogate after ED, past U+10FFFF after F4.
    if ((c == 0xE0 && u[1] < 0xA0) || (c == 0xED && u[1] >= 0xA0) || (c == 0xF0 && u[1] < 0x90) ||
        (c == 0xF4 && u[1] >= 0x90))
      return fail("not UTF-8");
    for (int k = 0; k <= more_bytes; ++k) put(s_[i_ + k]);
    i_ += more_bytes + 1;
    return true;
  }

  // A string, unescaped into the room, which ends it with '\0'. The room
  // holds twice the input: no text grows when unescaped.
  bool read_string(const char*& text, int& length) {
    ++i_;  // the opening quote
    text = out_.room + room_used_;
    int start = room_used_;
    while (more() && s_[i_] != '"') {
      unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c < 0x20) return fail("a control character in a string");
      if (c >= 0x80) {
        if (!read_utf8()) return false;
        continue;
      }
      ++i_;
      if (c != '\\') {
        put(static_cast<char>(c));
      } else if (!read_escape()) {
        return false;
      }
    }
    if (!more()) return fail("a string without its end");
    ++i_;
    length = room_used_ - start;
    put('\0');
    return true;
  }

  const char* s_;
  int n_;
  JsonObject& out_;
  int i_ = 0;
  int room_used_ = 0;
  const char* what_ = "";
  int at_ = 0;
};

}  // namespace

bool read_object(const char* text, int length, JsonObject& out, JsonError& error) {
  // This limit is what keeps the unchecked writes into the room within its size.
  if (length > WEB_INPUT_BYTES) {
    error = {"longer than a command may be", WEB_INPUT_BYTES};
    out.count = 0;
    return false;
  }
  return Reader(text, length, out).object(error);
}

const JsonMember* find_member(const JsonObject& object, const char* name) {
  int n = static_cast<int>(std::strlen(name));
  for (int i = 0; i < object.count; ++i) {
    const JsonMember& m = object.members[i];
    if (m.name_length == n && std::memcmp(m.name, name, static_cast<size_t>(n)) == 0) return &m;
  }
  return nullptr;
}

// Eighteen digits cannot overflow int64_t, so longer numbers are turned down before any
// arithmetic. 1.0 and 1e3 fail at the first character that is no digit, and `value` is left
// untouched on failure.
bool whole_number(const JsonMember& m, int64_t& value) {
  if (m.kind != JsonKind::number) return false;
  int i = m.text[0] == '-' ? 1 : 0;
  if (m.length - i > 18) return false;
  int64_t v = 0;
  for (; i < m.length; ++i) {
    if (m.text[i] < '0' || m.text[i] > '9') return false;
    v = v * 10 + (m.text[i] - '0');
  }
  value = m.text[0] == '-' ? -v : v;
  return true;
}

bool is_text(const JsonMember& m, const char* text) {
  return m.kind == JsonKind::string && m.length == static_cast<int>(std::strlen(text)) &&
         std::memcmp(m.text, text, static_cast<size_t>(m.length)) == 0;
}

}  // namespace qvx::web
