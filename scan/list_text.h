// The list reader's small texts: its messages and the checks of a row's
// bytes as text; values quoted in them and frequencies in MHz come from
// commands/decimal_text.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "commands/decimal_text.h"
#include "scan/channel_list.h"

namespace qvx {

// Puts a reason about `line` (0: the whole file) into `message`. Returns
// false, so that a check that fails can end with it.
bool list_say(ListMessage* message, int32_t line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

std::string_view trimmed(std::string_view text);
// Equal but for the case of ASCII letters.
bool same_word(std::string_view a, std::string_view b);
// The offset of the first byte that is not part of well-formed UTF-8
// (overlong forms and surrogates included), or -1 when all is well formed.
int64_t bad_utf8_at(std::string_view text);

}  // namespace qvx
