/*
 * Turns words into numbers and numbers into answer text, without relying on the locale or on
 * terminated input. The decimal reader works in integers only, as a mantissa and a power of ten
 * that saturate rather than overflow; the floating-point reader leans on it when a value is out of
 * a double's range. The writers format into small local buffers and pass through one bounded
 * append, so the limit on an answer's size is kept in a single place.
 */
#include "rigctl/text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace qvx::rigctl {

namespace {

// A value below this can take one more digit and still be under 10^16, far inside int64_t, so the
// check before each multiplication is enough to prevent overflow.
constexpr int64_t LIMIT = 1000000000000000;  // 10^15
constexpr int MAX_EXPONENT = 40;             // beyond it every mantissa but 0 saturates

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits into a value that stops growing at LIMIT; counts the digits read.
int64_t digits(const char*& p, const char* end, int* count, bool* saturated) {
  int64_t value = 0;
  *count = 0;
  for (; p < end && is_digit(*p); ++p, ++*count) {
    if (value >= LIMIT) {
      *saturated = true;
      // Goes on consuming digits, so the caller's pointer still ends up behind the whole number.
      continue;
    }
    value = value * 10 + (*p - '0');
  }
  return value;
}

// mantissa * 10^shift, saturating; false when `exact` and a remainder is lost.
bool scale_by(int64_t mantissa, int shift, bool exact, int64_t* value) {
  for (; shift > 0; --shift) mantissa = mantissa >= LIMIT ? LIMIT : mantissa * 10;
  int64_t remainder = 0;
  for (; shift < 0 && mantissa != 0; ++shift) {
    remainder = mantissa % 10;
    mantissa /= 10;
    // With `exact`, 15 shifted by -1 fails on the remainder 5, while 150 gives 15.
    if (exact && remainder != 0) return false;
  }
  // Rounds on the highest digit dropped, the last one taken off.
  if (!exact && remainder >= 5) ++mantissa;
  *value = mantissa > LIMIT ? LIMIT : mantissa;
  return true;
}

}  // namespace

// The lengths are compared first because a token has no terminator; case matters.
bool same(Token token, const char* word) {
  int n = static_cast<int>(std::strlen(word));
  return n == token.length && std::memcmp(token.text, word, n) == 0;
}

// Gives the number times 10^scale: "145.5" with scale 6 is mantissa 1455 with one fraction digit,
// so the shift is 0 - 1 + 6 = 5 and the result 145500000. `value` is written only on success.
bool parse_decimal(Token token, int scale, bool exact, int64_t* value) {
  const char* p = token.text;
  const char* end = p + token.length;
  bool negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) ++p;
  bool saturated = false;
  int whole_digits = 0;
  int64_t mantissa = digits(p, end, &whole_digits, &saturated);
  int fraction_digits = 0;
  if (p < end && *p == '.') {
    ++p;
    const char* start = p;
    for (; p < end && is_digit(*p); ++p) {
      if (mantissa >= LIMIT) {
        if (*p != '0') saturated = true;
        continue;
      }
      mantissa = mantissa * 10 + (*p - '0');
      ++fraction_digits;
    }
    // ".5" and "5." pass; a lone "." does not.
    if (whole_digits == 0 && p == start) return false;
  } else if (whole_digits == 0) {
    return false;
  }
  int exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool down = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;
    int count = 0;
    bool huge = false;
    int64_t e = digits(p, end, &count, &huge);
    if (count == 0) return false;
    if (huge || e > MAX_EXPONENT) e = MAX_EXPONENT;
    exponent = static_cast<int>(down ? -e : e);
  }
  // Anything left over, such as a unit or a blank, rejects the whole word.
  if (p != end) return false;
  int64_t result;
  if (saturated) {
    result = LIMIT;
  } else if (!scale_by(mantissa, exponent - fraction_digits + scale, exact, &result)) {
    return false;
  }
  *value = negative ? -result : result;
  return true;
}

bool parse_double(Token token, double* value) {
  const char* p = token.text;
  int n = token.length;
  // "+-5" keeps its plus and is then refused by the first-character check.
  if (n > 1 && *p == '+' && p[1] != '-') ++p, --n;  // from_chars takes a minus only
  if (n <= 0 || n > MAX_LINE) return false;
  char text[MAX_LINE];
  // A decimal comma is accepted as a point.
  for (int i = 0; i < n; ++i) text[i] = p[i] == ',' ? '.' : p[i];
  const char* first = text + (text[0] == '-' ? 1 : 0);
  // Keeps out "inf" and "nan", which from_chars would accept.
  if (first == text + n || !(is_digit(*first) || *first == '.')) return false;
  auto [end, error] = std::from_chars(text, text + n, *value);
  if (end != text + n) return false;
  if (error == std::errc::result_out_of_range) {
    // Which way it is out of range, from the saturating decimal reader.
    int64_t whole = 0;
    // For "1e400" the exponent is capped at 40 and the result saturates at 10^15, which becomes
    // infinity with the sign kept.
    parse_decimal({text, n}, 0, false, &whole);
    *value = whole == 0 ? 0.0 : std::copysign(HUGE_VAL, static_cast<double>(whole));
    return true;
  }
  return error == std::errc();
}

// Text that would fill the last byte is cut and ended with a newline. A length of ANSWER_BYTES
// therefore marks a full answer, and later calls add nothing.
void put(Answer& out, const char* text, int length) {
  if (out.length >= ANSWER_BYTES) return;
  int room = ANSWER_BYTES - out.length;
  if (length < room) {
    std::memcpy(out.text + out.length, text, length);
    out.length += length;
    return;
  }
  std::memcpy(out.text + out.length, text, room - 1);
  out.text[ANSWER_BYTES - 1] = '\n';
  out.length = ANSWER_BYTES;
}

void put(Answer& out, const char* text) { put(out, text, static_cast<int>(std::strlen(text))); }

void put_char(Answer& out, char c) { put(out, &c, 1); }

void put_int(Answer& out, int64_t value) {
  char buffer[24];
  int at = sizeof buffer;
  // Negating as unsigned also covers the lowest int64_t, whose magnitude has no signed form.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    buffer[--at] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) buffer[--at] = '-';
  put(out, buffer + at, static_cast<int>(sizeof buffer) - at);
}

void put_hex(Answer& out, uint64_t value) {
  static const char DIGITS[] = "0123456789abcdef";
  // Room for "0x" and 16 digits, with no terminator.
  char buffer[18];
  int at = sizeof buffer;
  do {
    buffer[--at] = DIGITS[value & 0xF];
    value >>= 4;
  } while (value != 0);
  buffer[--at] = 'x';
  buffer[--at] = '0';
  put(out, buffer + at, static_cast<int>(sizeof buffer) - at);
}

void put_micro(Answer& out, int64_t micro) {
  if (micro < 0) {
    // The sign is written apart because the whole part may be 0: -500000 becomes "-0.500000".
    put_char(out, '-');
    micro = -micro;
  }
  put_int(out, micro / 1000000);
  char fraction[8] = {'.'};
  int64_t rest = micro % 1000000;
  // Filled from the right, so leading zeros stay: 1000050 gives "1.000050".
  for (int i = 6; i >= 1; --i, rest /= 10) fraction[i] = static_cast<char>('0' + rest % 10);
  put(out, fraction, 7);
}

// The common reflected CRC-32, bit by bit without a table; empty data gives 0.
uint32_t crc32(const char* data, int length) {
  uint32_t crc = 0xFFFFFFFFu;
  for (int i = 0; i < length; ++i) {
    crc ^= static_cast<uint8_t>(data[i]);
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

}  // namespace qvx::rigctl
