/*
 * Turns integers into decimal text and back by integer arithmetic alone, so no floating-point
 * rounding enters. decimal() does the formatting that band_words() builds its phrases from;
 * parse_scaled() reads the other way. Formatted text sits in fixed arrays inside the returned
 * structs and lasts as long as they do.
 */
#include "commands/decimal_text.h"

#include <cstdio>

#include "commands/band_plan.h"

namespace qvx {

Decimal decimal(int64_t value, int scale, int least, int most) {
  int64_t unit = 1;
  for (int i = 0; i < scale; ++i) unit *= 10;
  int64_t magnitude = value < 0 ? -value : value;
  int64_t fraction = magnitude % unit;
  int shown = most < scale ? most : scale;
  for (int i = scale; i > shown; --i) fraction /= 10;
  for (; shown > least && fraction % 10 == 0; --shown) fraction /= 10;
  Decimal d;
  // The sign is written apart because the whole part may be 0: -5 at scale 1 is "-0.5".
  const char* sign = value < 0 ? "-" : "";
  long long whole = static_cast<long long>(magnitude / unit);
  d.length = shown > 0 ? std::snprintf(d.text, sizeof d.text, "%s%lld.%0*lld", sign, whole, shown,
                                       static_cast<long long>(fraction))
                       : std::snprintf(d.text, sizeof d.text, "%s%lld", sign, whole);
  return d;
}

BandWords band_words() {
  BandWords w;
  std::snprintf(w.bands, sizeof w.bands, "%s-%s and %s-%s MHz", mhz(LOW_BAND.bottom).text,
                mhz(LOW_BAND.top).text, mhz(HIGH_BAND.bottom).text, mhz(HIGH_BAND.top).text);
  std::snprintf(w.raster, sizeof w.raster, "%s/%s kHz", khz(RASTER_STEPS[0]).text, khz(RASTER_STEPS[1]).text);
  return w;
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
  // Quote, 24 characters, three dots, quote and terminator make 30 of the 32 bytes.
  if (value.size() > MOST)
    for (int i = 0; i < 3; ++i) s.text[n++] = '.';
  s.text[n++] = '\'';
  s.text[n] = '\0';
  return s;
}

namespace {
bool digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool parse_scaled(std::string_view t, int scale, int whole_digits, int64_t* units, bool* exact) {
  int64_t whole = 0;
  size_t i = 0;
  for (; i < t.size() && digit(t[i]); ++i) {
    // Refusing the digit before it is added keeps `whole` bounded however long the text is.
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
  // Pads to the full scale: "146.52" has fraction 52 after two decimals, and four zeros make it
  // 520000.
  for (; decimals < scale; ++decimals) fraction *= 10;
  *units = whole * unit + fraction;
  // Text left over makes it false, though the outputs are already written; "146." passes.
  return i == t.size();
}

}  // namespace qvx
