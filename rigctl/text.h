// Words and numbers of the protocol: the tokens of a command line, numbers
// as clients write them, and bounded appends to an answer. Decimal points
// are always '.', whatever locale the program runs in.
#pragma once

#include <cstdint>

#include "rigctl/protocol.h"

namespace qvx::rigctl {

struct Token {
  const char* text;
  int length;
};

bool same(Token token, const char* word);

// A decimal number ("145800000", "162550000.000000", "1.4652e8", "-1",
// "0.5") times 10^scale. `exact`: false when that is not a whole number;
// otherwise rounded half away from zero. Values beyond +-10^15 saturate
// there, which every caller refuses. False for anything but a number.
bool parse_decimal(Token token, int scale, bool exact, int64_t* value);

// A number as rigctld reads a level: a C double, from any number of digits
// ("0.30000000000000004"), with an exponent, a sign, and '.' or ',' as the
// decimal point (a client in a comma locale writes one). Too small for a
// double is 0, too large is infinite. False for anything but a number
// (hexadecimal, "inf" and "nan" included).
bool parse_double(Token token, double* value);

// Appends cut at the end of the answer; the last byte stays a newline so a
// cut answer is still a line.
void put(Answer& out, const char* text);
void put(Answer& out, const char* text, int length);
void put_char(Answer& out, char c);
void put_int(Answer& out, int64_t value);
void put_hex(Answer& out, uint64_t value);   // 0x1f
void put_micro(Answer& out, int64_t micro);  // millionths as "0.505051"

// CRC-32 (the IEEE polynomial, as zip and Ethernet use it) of `length` bytes.
uint32_t crc32(const char* data, int length);

}  // namespace qvx::rigctl
