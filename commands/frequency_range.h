// A range of frequencies to step through, as the command line gives it for
// a search (--search) or a band sweep (--sweep): LOW:HIGH[:STEP], LOW and
// HIGH in MHz ("144", "146.5125"), STEP in kHz ("5", "12.5", "25"). The
// points are LOW, LOW + STEP, ... up to HIGH; when HIGH is not a whole
// number of steps from LOW, the last point is the one below it.
//
// Every point is one the receiver tunes (commands/band_plan.h): LOW and
// HIGH lie within one of its two tuning ranges (a range across the gap
// between them is refused, not stepped around), LOW lies on the raster, a
// multiple of 5 or of 12.5 kHz, and the step is a multiple of a raster step
// LOW lies on. Without a STEP the step is the finest raster step LOW lies
// on: 5 kHz, or 12.5 kHz when LOW is a multiple of 12.5 kHz but not of
// 5 kHz (146.0125: a 12.5 kHz channel plan, whose channels a 5 kHz step
// would miss). A 12.5 kHz plan starting at a multiple of 25 kHz needs
// ":12.5". Cellular frequencies are taken: whether the unit tunes them is
// known only once it answers, and a unit without refuses those points.
#pragma once

#include <cstddef>
#include <cstdint>

#include "commands/band_plan.h"

namespace qvx {

// More points than this and the range is refused: the whole low band at
// 5 kHz is 99 001 points; a search of 100 000 points takes over an hour a
// pass, and a sweep's arrays are sized for this many once.
constexpr int32_t RANGE_MAX_POINTS = 100'000;

struct FrequencyRange {
  int32_t low_hz = 0;   // the first point
  int32_t high_hz = 0;  // the last point: low_hz + (points() - 1) * step_hz
  int32_t step_hz = 0;
  int32_t points() const { return step_hz > 0 ? (high_hz - low_hz) / step_hz + 1 : 0; }
  int32_t point(int32_t k) const { return low_hz + k * step_hz; }
};

// Room for any message of the parser.
constexpr size_t RANGE_MESSAGE = 200;

// Parses "LOW:HIGH[:STEP]" into `range`. False, with `why` saying what is
// wrong and what is allowed, when it is no such range or one the receiver
// cannot step through; `range` is then unchanged.
bool parse_frequency_range(const char* text, FrequencyRange* range, char* why, size_t size);

// The band of the band plan holding `hz` into `band`; false for none.
bool band_of(int64_t hz, Band& band);
// The finest raster step that `hz` lies on, or 0 when it lies on none.
int32_t raster_step(int64_t hz);
// Whether points from `hz` on by `step` all lie on the raster.
bool step_on_raster(int64_t hz, int64_t step);

}  // namespace qvx
