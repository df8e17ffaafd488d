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

std::string_view trimmed(std::string_view text);
// Equal but for the case of ASCII letters.
bool same_word(std::string_view a, std::string_view b);
// The offset of the first byte that is not part of well-formed UTF-8
// (overlong forms and surrogates included), or -1 when all is well formed.
int64_t bad_utf8_at(std::string_view text);

}  // namespace qvx
