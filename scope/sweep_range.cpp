/*
 * Splits the sweep's steps between the two sides of the cursor, handing to one side what the other
 * has no room for.
 */
#include "scope/sweep_range.h"

namespace qvx::scope {

FrequencyRange range_around(int32_t centre, int64_t span, int32_t step) {
  Band band{centre, centre};
  band_of(centre, band);
  int64_t bottom = band.bottom, top = band.top;
  int64_t steps = span / step;
  if (steps > RANGE_MAX_POINTS - 1) steps = RANGE_MAX_POINTS - 1;
  if (steps < 0) steps = 0;
  // Whole steps from the centre to each end of the band.
  int64_t room_below = (centre - bottom) / step, room_above = (top - centre) / step;
  if (steps > room_below + room_above) steps = room_below + room_above;
  int64_t below = steps / 2;
  if (below > room_below) below = room_below;
  // With 10 steps and room for 2 above, the even split of 5 becomes 8 below.
  if (steps - below > room_above) below = steps - room_above;
  int64_t low = centre - below * step;
  return {static_cast<int32_t>(low), static_cast<int32_t>(low + steps * step), step};
}

}  // namespace qvx::scope
