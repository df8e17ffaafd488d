/*
 * Converts squelch tones and codes between text and the small integers the scanner compares, and
 * looks them up in the standard tables. Parsing checks only the form of the number; whether it is
 * a standard tone or code is a separate lookup.
 */
#include "scan/tones.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "scan/list_text.h"

namespace qvx {

// The EIA/TIA-603 tones.
const int16_t CTCSS_TONES[50] = {
    670,  693,  719,  744,  770,  797,  825,  854,  885,  915,  948,  974,  1000, 1035, 1072, 1109, 1148,
    1188, 1230, 1273, 1318, 1365, 1413, 1462, 1514, 1567, 1598, 1622, 1655, 1679, 1713, 1738, 1773, 1799,
    1835, 1862, 1899, 1928, 1966, 1995, 2035, 2065, 2107, 2181, 2257, 2291, 2336, 2418, 2503, 2541,
};

// The codes radios commonly offer, each written as its three octal digits.
const int16_t DCS_CODES[104] = {
    23,  25,  26,  31,  32,  36,  43,  47,  51,  53,  54,  65,  71,  72,  73,  74,  114, 115, 116, 122, 125,
    131, 132, 134, 143, 145, 152, 155, 156, 162, 165, 172, 174, 205, 212, 223, 225, 226, 243, 244, 245, 246,
    251, 252, 255, 261, 263, 265, 266, 271, 274, 306, 311, 315, 325, 331, 332, 343, 346, 351, 356, 364, 365,
    371, 411, 412, 413, 423, 431, 432, 445, 446, 452, 454, 455, 462, 464, 465, 466, 503, 506, 516, 523, 526,
    532, 546, 565, 606, 612, 624, 627, 631, 632, 654, 662, 664, 703, 712, 723, 731, 732, 734, 743, 754,
};

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// The leading run of at most `most` digits; -1 when there is none.
int digits(std::string_view& t, int most) {
  // The cap on digits keeps the value small. Digits beyond it stay in the text, where the callers'
  // test for an empty rest refuses them.
  int value = 0, n = 0;
  while (!t.empty() && digit(t.front()) && n < most) {
    value = value * 10 + (t.front() - '0');
    t.remove_prefix(1);
    ++n;
  }
  // Tells "0", which is the value 0, from no digit at all.
  return n ? value : -1;
}

}  // namespace

// The binary search needs the table kept in ascending order. NO_TONE is not in it, so 0 gives
// false.
bool standard_ctcss(int tenths) {
  return std::binary_search(std::begin(CTCSS_TONES), std::end(CTCSS_TONES), tenths);
}

bool standard_dcs(int code) { return std::binary_search(std::begin(DCS_CODES), std::end(DCS_CODES), code); }

int parse_ctcss(std::string_view text) {
  std::string_view t = trimmed(text);
  int hertz = digits(t, 3);
  if (hertz < 0) return -1;
  int tenths = 0;
  if (!t.empty() && t.front() == '.') {
    t.remove_prefix(1);
    std::string_view fraction = t;
    int decimals = digits(t, 2);
    if (decimals < 0) return -1;
    // "114.8" or "114.80": tenths; hundredths other than 0 are no tone.
    bool two = fraction.size() - t.size() == 2;
    // "114.80" reads 80 and becomes 8 tenths, giving 1148; "114.85" is refused.
    if (two && decimals % 10 != 0) return -1;
    tenths = two ? decimals / 10 : decimals;
  }
  return t.empty() ? hertz * 10 + tenths : -1;
}

// "089" passes as 89 though it is not octal, and "000" gives 0, the same as NO_CODE.
int parse_dcs(std::string_view text) {
  std::string_view t = trimmed(text);
  int code = digits(t, 3);
  return t.empty() ? code : -1;
}

void ctcss_text(int tenths, char* out) {
  // The modulus holds the text to "999.9", five characters and the terminator, whatever the
  // argument.
  unsigned t = static_cast<unsigned>(tenths) % 10000;
  std::snprintf(out, 6, "%u.%u", t / 10, t % 10);
}

// Pads to three digits, so 23 becomes "023"; the modulus keeps it within four bytes.
void dcs_text(int code, char* out) { std::snprintf(out, 4, "%03u", static_cast<unsigned>(code) % 1000); }

}  // namespace qvx
