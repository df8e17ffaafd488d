// Decimal numbers as text, both ways: the receiver's frequencies in MHz
// and steps in kHz as messages, channel lists and the band scope write and
// read them, readings in tenths (of a dBm, of a second) as the activity
// log and the band scope write them; the band plan in words, and values
// quoted in messages. Pure text: nothing is allocated, and decimal points
// are always '.'.
#pragma once

#include <cstdint>
#include <string_view>

namespace qvx {

// `value` units of 10^-`scale` as a decimal number with at most `most`
// decimals (those beyond are cut off, not rounded) and at least `least`,
// without trailing zeros beyond those: decimal(162551000, 6, 3, 6) is
// "162.551", decimal(146512500, 6, 0, 0) is "146".
struct Decimal {
  char text[32];
  int length;
};
Decimal decimal(int64_t value, int scale, int least, int most);
// MHz with as many decimals as it takes, or `least` to `most`.
inline Decimal mhz(int64_t hz, int least = 0, int most = 6) { return decimal(hz, 6, least, most); }
inline Decimal khz(int64_t hz) { return decimal(hz, 3, 0, 3); }

// The band plan in words, for messages: the tuning ranges ("25-520 and
// 760-1300 MHz") and the raster ("5/12.5 kHz"), from commands/band_plan.h.
struct BandWords {
  char bands[136];
  char raster[72];
};
BandWords band_words();

// A value as a message shows it: in quotes, at most 24 characters, with
// control and non-ASCII bytes as '?', so that a message stays one short
// line of plain text whatever the value holds.
struct Shown {
  char text[32];
};
Shown shown(std::string_view value);

// A decimal number without sign as units of 10^-`scale` ("146.52" at
// scale 6: 146520000), with at most `whole_digits` digits before the point.
// False when the text is no such number. Digits beyond `scale` decimals are
// passed by; `exact` says whether they were all 0.
bool parse_scaled(std::string_view text, int scale, int whole_digits, int64_t* units, bool* exact);
// "146.520000", "146.52", "1296" MHz in hertz: below a million MHz, and
// `whole` false when digits beyond the hertz are not 0 (off every raster).
inline bool parse_mhz(std::string_view text, int64_t* hz, bool* whole) {
  return parse_scaled(text, 6, 6, hz, whole);
}
// A step in kHz ("12.5") in hertz, below a million kHz.
inline bool parse_khz(std::string_view text, int64_t* hz, bool* whole) {
  return parse_scaled(text, 3, 6, hz, whole);
}

}  // namespace qvx
