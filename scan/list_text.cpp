/*
 * Formats the list reader's messages and checks or compares raw bytes as text, with no state kept
 * between calls and no memory allocated.
 */
#include "scan/list_text.h"

#include <cstdarg>
#include <cstdio>

namespace qvx {

bool list_say(ListMessage* message, int32_t line, const char* format, ...) {
  message->line = line;
  va_list args;
  va_start(args, format);
  // Text too long for the buffer is cut and still ends in NUL. No argument may point into
  // message->text, which is being written; header() copies the old reason out first for that.
  std::vsnprintf(message->text, sizeof message->text, format, args);
  va_end(args);
  return false;
}

std::string_view trimmed(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Only a to z fold, so bytes of multi-byte characters must match exactly.
    char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

int64_t bad_utf8_at(std::string_view t) {
  const auto* s = reinterpret_cast<const unsigned char*>(t.data());
  const size_t n = t.size();
  for (size_t i = 0; i < n;) {
    unsigned c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The second byte's range is what excludes overlong forms, surrogates
    // and code points beyond U+10FFFF.
    size_t len = 0;
    unsigned low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
      len = 2;
    else if (c >= 0xE0 && c <= 0xEF)
      len = 3, low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
    else if (c >= 0xF0 && c <= 0xF4)
      len = 4, low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
    // The length test comes first, so a cut-off sequence is not read past the end. The offset is
    // the lead byte's: E2 82 41 gives 0, not 2.
    if (len == 0 || i + len > n || s[i + 1] < low || s[i + 1] > high) return static_cast<int64_t>(i);
    for (size_t k = 2; k < len; ++k)
      if (s[i + k] < 0x80 || s[i + k] > 0xBF) return static_cast<int64_t>(i);
    i += len;
  }
  return -1;
}

}  // namespace qvx
