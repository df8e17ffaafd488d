// The receiver's band plan, in hertz: the two tuning ranges (ends
// included), the raster, the cellular telephone allocations that a unit
// sold without cellular coverage refuses, and the bands whose usual
// demodulation the frequency entry picks.
#pragma once

#include <cstdint>

#include "state/receiver.h"

namespace qvx {

struct Band {
  int64_t bottom;
  int64_t top;
};

constexpr Band LOW_BAND{25'000'000, 520'000'000};
constexpr Band HIGH_BAND{760'000'000, 1'300'000'000};
// A tunable frequency is a multiple of one of the two channel steps.
constexpr int64_t RASTER_STEPS[] = {5'000, 12'500};
// Ends excluded: 823.995, 849, 868.995 and 894 MHz tune on every unit.
constexpr Band CELLULAR_BANDS[] = {{823'995'000, 849'000'000}, {868'995'000, 894'000'000}};
// Wide FM for the FM broadcast band, AM for the airband, narrow FM elsewhere.
constexpr Band BROADCAST_FM{88'000'000, 108'000'000};
constexpr Band AIRBAND{109'000'000, 130'000'000};
// A cellular frequency the start-up tunes to learn whether the unit may.
constexpr int32_t CELLULAR_PROBE = 870'000'000;

constexpr bool within(const Band& b, int64_t hz) { return hz >= b.bottom && hz <= b.top; }

constexpr bool in_tuning_range(int64_t hz) { return within(LOW_BAND, hz) || within(HIGH_BAND, hz); }

constexpr bool on_raster(int64_t hz) {
  for (int64_t step : RASTER_STEPS)
    if (hz % step == 0) return true;
  return false;
}

constexpr bool in_cellular_band(int64_t hz) {
  for (const Band& b : CELLULAR_BANDS)
    if (hz > b.bottom && hz < b.top) return true;
  return false;
}

// MODE_NFM, MODE_WFM or MODE_AM.
constexpr int band_mode(int64_t hz) {
  if (within(BROADCAST_FM, hz)) return MODE_WFM;
  if (within(AIRBAND, hz)) return MODE_AM;
  return MODE_NFM;
}

}  // namespace qvx
