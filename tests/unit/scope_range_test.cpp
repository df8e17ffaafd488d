// The ranges the band scope's zoom and step keys make around the cursor,
// within the cursor's band of the band plan (25-520 MHz and 760-1300 MHz).
#include <gtest/gtest.h>

#include "scope/sweep_range.h"

namespace qvx::scope {
namespace {

// One call of range_around and the range it must give. Both low and high are points of that range,
// so a span of nothing has them equal.
struct Around {
  const char* name;
  int32_t centre;
  int64_t span;
  int32_t step;
  int32_t low, high;
};

// An uneven split: 15,000 Hz is three 5,000 Hz steps, one below the centre and two above. Off the
// grid: one 25,000 Hz step below 25,012,500 would leave the band, so the range starts at the
// centre itself.
const Around AROUND[] = {
    {"centred", 146'520'000, 1'000'000, 5'000, 146'020'000, 147'020'000},
    {"an odd number of steps puts the extra one above", 146'520'000, 15'000, 5'000, 146'515'000, 146'530'000},
    {"cut to whole steps", 146'520'000, 1'004'000, 5'000, 146'020'000, 147'020'000},
    {"moved up off the band's bottom", 25'100'000, 1'000'000, 5'000, 25'000'000, 26'000'000},
    {"moved down off the band's top", 519'900'000, 1'000'000, 5'000, 519'000'000, 520'000'000},
    {"the high band's bottom", 760'250'000, 2'000'000, 12'500, 760'000'000, 762'000'000},
    {"cut to the band when wider", 300'000'000, 1'000'000'000, 5'000, 25'000'000, 520'000'000},
    {"moved by whole steps from a centre off the band's grid", 25'012'500, 100'000, 25'000, 25'012'500,
     25'112'500},
    {"no wider than the most points", 1'000'000'000, 600'000'000, 5'000, 760'000'000, 1'259'995'000},
    {"a span of nothing is the one point", 146'520'000, 0, 5'000, 146'520'000, 146'520'000},
};

TEST(SweepRange, AroundTheCursorWithinItsBand) {
  for (const Around& a : AROUND) {
    SCOPED_TRACE(a.name);
    FrequencyRange r = range_around(a.centre, a.span, a.step);
    EXPECT_EQ(r.low_hz, a.low);
    EXPECT_EQ(r.high_hz, a.high);
    EXPECT_EQ(r.step_hz, a.step);
    // Measured from low_hz, not from zero, because low_hz itself may be no multiple of the step.
    EXPECT_EQ((a.centre - r.low_hz) % a.step, 0) << "the centre is a point";
    // Both ends count: 760,000,000 to 1,259,995,000 is 99,999 steps, so 100,000 points.
    EXPECT_LE(r.points(), RANGE_MAX_POINTS);
  }
}

}  // namespace
}  // namespace qvx::scope
