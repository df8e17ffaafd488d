// The list reader's small texts: its messages, the file's values quoted in
// them, frequencies in MHz, and the checks of a row's bytes as text.
#pragma once

#include <cstdint>
#include <string_view>

#include "scan/channel_list.h"

namespace qvx {

// Puts a reason about `line` (0: the whole file) into `message`. Returns
// false, so that a check that fails can end with it.
bool list_say(ListMessage* message, int32_t line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// A value of the file as a message shows it: in quotes, at most 24
// characters, with control and non-ASCII bytes as '?', so that a message
// stays one short line of plain text whatever the file holds.
struct Shown {
  char text[32];
};
Shown shown(std::string_view value);

// `value` (>= 0) units of 10^-`scale` as a decimal number with at least
// `decimals` decimals and no trailing zeros beyond them: decimal(162551000,
// 6, 3) is "162.551", decimal(12500, 3, 0) is "12.5".
struct Decimal {
  char text[32];
};
Decimal decimal(int64_t value, int scale, int decimals);
inline Decimal mhz(int64_t hz) { return decimal(hz, 6, 3); }
inline Decimal whole_mhz(int64_t hz) { return decimal(hz, 6, 0); }
inline Decimal khz(int64_t hz) { return decimal(hz, 3, 0); }

// The band plan in words, for messages: the tuning ranges ("25-520 and
// 760-1300 MHz") and the raster ("5/12.5 kHz"), from commands/band_plan.h.
struct BandWords {
  char bands[136];
  char raster[72];
};
BandWords band_words();

// A decimal number without sign as units of 10^-`scale` ("146.52" at scale
// 6: 146520000), with at most `whole_digits` digits before the point. False
// when the text is no such number. Digits beyond `scale` decimals are
// passed by; `exact` says whether they were all 0.
bool parse_decimal(std::string_view text, int scale, int whole_digits, int64_t* units, bool* exact);
// "146.520000", "146.52", "1296" MHz in hertz: below a million MHz, and
// `whole` false when digits beyond the hertz are not 0 (off every raster).
inline bool parse_mhz(std::string_view text, int64_t* hz, bool* whole) {
  return parse_decimal(text, 6, 6, hz, whole);
}

std::string_view trimmed(std::string_view text);
// Equal but for the case of ASCII letters.
bool same_word(std::string_view a, std::string_view b);
// The offset of the first byte that is not part of well-formed UTF-8
// (overlong forms and surrogates included), or -1 when all is well formed.
int64_t bad_utf8_at(std::string_view text);

}  // namespace qvx
