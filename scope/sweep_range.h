// The frequencies a sweep steps through: from LOW to HIGH by STEP, as
// `--sweep LOW:HIGH[:STEP]` gives them (MHz, MHz, kHz), and the ranges the
// zoom and step keys make around the cursor.
//
// A range lies within one band of the band plan (commands/band_plan.h),
// LOW and HIGH on its raster, and its step is a multiple of a raster step
// that LOW lies on, so that every point is a frequency the receiver tunes.
// Without a STEP the step is the finest raster step LOW lies on. When HIGH
// is not a whole number of steps from LOW the last point is the one below
// it. A range crossing a cellular allocation is taken: a unit without
// cellular coverage refuses those points, and the sweep shows them empty.
#pragma once

#include <cstdint>

#include "commands/band_plan.h"

namespace qvx::scope {

// The most points a sweep has; its arrays are sized for this once. The whole
// low band at the finest raster step is 99 001 points.
constexpr int SWEEP_MAX_POINTS = 100'000;

struct SweepRange {
  int32_t low_hz = 0;
  int32_t high_hz = 0;  // the last point: low_hz + (points - 1) * step_hz
  int32_t step_hz = 0;
};

inline int sweep_points(const SweepRange& r) {
  return r.step_hz > 0 ? (r.high_hz - r.low_hz) / r.step_hz + 1 : 0;
}
inline int32_t point_hz(const SweepRange& r, int point) { return r.low_hz + point * r.step_hz; }

// Room for any message of the parser.
constexpr int RANGE_MESSAGE = 160;

// Parses "LOW:HIGH[:STEP]" into `range`. False, with `why` saying what is
// wrong and what is allowed, when it is no such range or one the receiver
// cannot sweep; `range` is then unchanged.
bool parse_sweep_range(const char* text, SweepRange& range, char* why, int why_size);

// The band of the band plan holding `hz` into `band`; false for none.
bool band_of(int64_t hz, Band& band);
// The finest raster step that `hz` lies on, or 0 when it lies on none.
int32_t raster_step(int64_t hz);
// Whether points from `hz` on by `step` all lie on the raster.
bool step_on_raster(int64_t hz, int64_t step);

// A range of `span` hertz (cut to whole steps and to SWEEP_MAX_POINTS)
// around `centre`, which stays one of its points: moved, by whole steps, to
// lie within centre's band, and cut to the band when the band is narrower.
// `centre` is a tunable frequency and `step` on the raster from it.
SweepRange range_around(int32_t centre, int64_t span, int32_t step);

}  // namespace qvx::scope
