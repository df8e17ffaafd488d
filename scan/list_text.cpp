#include "scan/list_text.h"

#include <cstdarg>
#include <cstdio>

#include "commands/band_plan.h"

namespace qvx {

bool list_say(ListMessage* message, int32_t line, const char* format, ...) {
  message->line = line;
  va_list args;
  va_start(args, format);
  std::vsnprintf(message->text, sizeof message->text, format, args);
  va_end(args);
  return false;
}

Shown shown(std::string_view value) {
  constexpr size_t MOST = 24;
  Shown s;
  size_t n = 0;
  s.text[n++] = '\'';
  for (size_t i = 0; i < value.size() && i < MOST; ++i) {
    unsigned char c = static_cast<unsigned char>(value[i]);
    s.text[n++] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  }
  if (value.size() > MOST)
    for (int i = 0; i < 3; ++i) s.text[n++] = '.';
  s.text[n++] = '\'';
  s.text[n] = '\0';
  return s;
}

Decimal decimal(int64_t value, int scale, int decimals) {
  int64_t unit = 1;
  for (int i = 0; i < scale; ++i) unit *= 10;
  Decimal d;
  int n = std::snprintf(d.text, sizeof d.text, "%lld.%0*lld", static_cast<long long>(value / unit), scale,
                        static_cast<long long>(value % unit));
  int point = n - scale - 1;
  while (n > point + 1 + decimals && d.text[n - 1] == '0') d.text[--n] = '\0';
  if (n == point + 1) d.text[point] = '\0';
  return d;
}

BandWords band_words() {
  BandWords w;
  std::snprintf(w.bands, sizeof w.bands, "%s-%s and %s-%s MHz", whole_mhz(LOW_BAND.bottom).text,
                whole_mhz(LOW_BAND.top).text, whole_mhz(HIGH_BAND.bottom).text,
                whole_mhz(HIGH_BAND.top).text);
  std::snprintf(w.raster, sizeof w.raster, "%s/%s kHz", khz(RASTER_STEPS[0]).text, khz(RASTER_STEPS[1]).text);
  return w;
}

namespace {
bool digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool parse_decimal(std::string_view t, int scale, int whole_digits, int64_t* units, bool* exact) {
  int64_t whole = 0;
  size_t i = 0;
  for (; i < t.size() && digit(t[i]); ++i) {
    if (static_cast<int>(i) == whole_digits) return false;
    whole = whole * 10 + (t[i] - '0');
  }
  if (i == 0) return false;
  int64_t fraction = 0;
  int decimals = 0;
  *exact = true;
  if (i < t.size() && t[i] == '.') {
    for (++i; i < t.size() && digit(t[i]); ++i) {
      if (decimals == scale) {
        *exact = *exact && t[i] == '0';
        continue;
      }
      fraction = fraction * 10 + (t[i] - '0');
      ++decimals;
    }
  }
  int64_t unit = 1;
  for (int d = 0; d < scale; ++d) unit *= 10;
  for (; decimals < scale; ++decimals) fraction *= 10;
  *units = whole * unit + fraction;
  return i == t.size();
}

std::string_view trimmed(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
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
    if (len == 0 || i + len > n || s[i + 1] < low || s[i + 1] > high) return static_cast<int64_t>(i);
    for (size_t k = 2; k < len; ++k)
      if (s[i + k] < 0x80 || s[i + k] > 0xBF) return static_cast<int64_t>(i);
    i += len;
  }
  return -1;
}

}  // namespace qvx
