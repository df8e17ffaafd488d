// Step tuning from the panel and the network: a tuning step down or up, on
// the step's grid, and the step itself.
#include "control/step_tuning.h"

#include <cstdio>

#include "commands/band_plan.h"
#include "commands/commands.h"
#include "commands/decimal_text.h"
#include "control/control.h"
#include "platform/platform.h"
#include "screen/console_text.h"
#include "screen/fields.h"
#include "state/receiver.h"
#include "state/session.h"

namespace qvx {
namespace {

// Under the frequency, where the frequency editor's messages go while it
// is open (control/frequency_entry.cpp): "Step 12.5 kHz".
constexpr int STEP_COL = 8;
constexpr int STEP_ROW = 14;
constexpr int STEP_WIDTH = 13;

bool step_drawn = false;

// The multiple of `step` at or beyond `hz` in `direction`.
int64_t onto_grid(int64_t hz, int64_t step, int direction) {
  int64_t below = hz / step * step;
  if (below == hz) return hz;
  return direction > 0 ? below + step : below;
}

// Where the frequency would land, when it is in a place the receiver does
// not tune: the end of that place, beyond which the search goes on.
bool untunable_at(int64_t hz, bool cellular, int direction, int64_t* beyond) {
  if (hz > LOW_BAND.top && hz < HIGH_BAND.bottom) {
    *beyond = direction > 0 ? HIGH_BAND.bottom : LOW_BAND.top;
    return true;
  }
  if (cellular) return false;
  for (const Band& b : CELLULAR_BANDS)
    if (hz > b.bottom && hz < b.top) {
      *beyond = direction > 0 ? b.top : b.bottom;  // the ends tune on every unit
      return true;
    }
  return false;
}

int next_step_index() {
  for (int i = 0; i < TUNING_STEP_COUNT; ++i)
    if (TUNING_STEPS[i] == tuning_step) return (i + 1) % TUNING_STEP_COUNT;
  return 0;
}

}  // namespace

int32_t stepped_frequency(int64_t from, int32_t step, int direction, bool cellular) {
  if (step <= 0 || from <= 0) return 0;
  int64_t hz = direction > 0 ? onto_grid(from + 1, step, +1) : onto_grid(from - 1, step, -1);
  // Each turn passes one place the receiver does not tune: a few at most.
  for (int turn = 0; turn < 4; ++turn) {
    if (hz < LOW_BAND.bottom || hz > HIGH_BAND.top) return 0;
    int64_t beyond;
    if (!untunable_at(hz, cellular, direction, &beyond)) return static_cast<int32_t>(hz);
    hz = onto_grid(beyond, step, direction);
  }
  return 0;
}

bool tuning_step_valid(int64_t hz) {
  for (int32_t s : TUNING_STEPS)
    if (s == hz) return true;
  return false;
}

bool set_tuning_step(int64_t hz) {
  if (!tuning_step_valid(hz)) return false;
  tuning_step = static_cast<int32_t>(hz);
  tuning_step_shown = true;
  return true;
}

int step_key(int direction) {
  if (scanning()) return 0;
  tuning_step_shown = true;
  int32_t to = stepped_frequency(n_frequency, tuning_step, direction, cellular_capable != 0);
  if (!to) return 0;
  services_operator_tunes();
  return Write_frequency(to) == RC_TIMEOUT ? RC_TIMEOUT : 0;
}

int step_size_key(int) {
  tuning_step = TUNING_STEPS[next_step_index()];
  tuning_step_shown = true;
  return 0;
}

void show_tuning_step() {
  if (!tuning_step_shown) return;
  if (entry) {
    if (step_drawn) put_blanks(STEP_COL, STEP_ROW, STEP_WIDTH);
    step_drawn = false;
    return;
  }
  char text[48];  // "Step 12.5 kHz": STEP_WIDTH for every step of TUNING_STEPS
  std::snprintf(text, sizeof text, "Step %s kHz", khz(tuning_step).text);
  put_blanks(STEP_COL, STEP_ROW, STEP_WIDTH);
  put_text(STEP_COL, STEP_ROW, LIGHT_CYAN, text);
  textcolor(WHITE);
  step_drawn = true;
}

}  // namespace qvx
