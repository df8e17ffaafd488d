// A frequency range to search, as the command line gives it:
// LOW:HIGH[:STEP], LOW and HIGH in MHz ("144", "146.5125"), STEP in kHz
// ("5", "12.5", "25"). The search tunes LOW, LOW + STEP, ... up to HIGH.
//
// Every point must be one the receiver tunes (commands/band_plan.h): inside
// one of its two tuning ranges (a range across the gap between them is
// refused, not stepped around) and on its raster, a multiple of 5 or of
// 12.5 kHz. Without a STEP the search steps by the raster LOW is on: 5 kHz,
// or 12.5 kHz when LOW is a multiple of 12.5 kHz but not of 5 kHz
// (146.0125: a 12.5 kHz channel plan, whose channels a 5 kHz step would
// miss). A 12.5 kHz plan starting at a multiple of 25 kHz needs ":12.5".
// Cellular frequencies are accepted here: whether the unit tunes them is
// known only once it answers, and the scanner passes them by when it does
// not.
#pragma once

#include <cstdint>

namespace qvx {

// More points than this and the range is refused: 144 to 148 MHz in 5 kHz
// steps is 801 points; a search of 100 000 points takes over an hour a pass.
constexpr int32_t SEARCH_MAX_POINTS = 100'000;

struct SearchRange {
  int32_t low = 0;     // hertz, the first point
  int32_t step = 0;    // hertz
  int32_t points = 0;  // 1 to SEARCH_MAX_POINTS; the last is at most the HIGH given
  int32_t point(int32_t k) const { return low + k * step; }
};

// A reason with the values in it: "146.0025 MHz is off ...".
struct RangeMessage {
  char text[200] = {};
};

// Parses `text` into `range`. False, with `why` saying what is allowed,
// when it is not LOW:HIGH[:STEP], LOW is above HIGH, a point is outside
// the tuning ranges or off the raster, the step is not a positive whole
// number of hertz, or there are more than SEARCH_MAX_POINTS points;
// `range` is then unchanged.
bool parse_search_range(const char* text, SearchRange* range, RangeMessage* why);

}  // namespace qvx
