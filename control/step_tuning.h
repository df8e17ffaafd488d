// Step tuning: the frequency one tuning step down or up, and the step
// cycled through the values the receiver's raster allows. The panel's keys
// (< and >, also , and .; K) and the network server's step commands use it.
#pragma once

#include <cstdint>

namespace qvx {

// The steps, in hertz: each a multiple of a raster step (5 or 12.5 kHz).
constexpr int32_t TUNING_STEPS[] = {5'000, 10'000, 12'500, 25'000, 50'000, 100'000};
constexpr int TUNING_STEP_COUNT = sizeof TUNING_STEPS / sizeof TUNING_STEPS[0];

// The frequency one step from `from`, in `direction` (+1 up, -1 down), on
// the step's grid: the next multiple of `step` above (or below) `from`, so
// that a frequency off the grid comes onto it and every result lies on the
// raster. Past the gap between the tuning ranges, and past the cellular
// bands on a unit without them, to the first multiple beyond; 0 when there
// is none before the end of the tuning range.
int32_t stepped_frequency(int64_t from, int32_t step, int direction, bool cellular);
// Whether `hz` is one of TUNING_STEPS.
bool tuning_step_valid(int64_t hz);
// Sets the step (one of TUNING_STEPS): false, and nothing changed, when
// it is none.
bool set_tuning_step(int64_t hz);

// The panel's keys: step down (-1) or up (+1) from the frequency read last,
// and the next step. Ignored while the receiver scans by itself; a step
// ends the program's own scan first (services_operator_tunes()).
int step_key(int direction);
int step_size_key(int);
// The step below the frequency, once used: after the panel's refresh.
// While the frequency editor is open its messages have the place.
void show_tuning_step();

}  // namespace qvx
