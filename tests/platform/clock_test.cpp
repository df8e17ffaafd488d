// The real face's clocks: the millisecond clock is the tick clock's own
// monotonic time at a finer grain, so that spans shorter than a tick (a
// receiver's settle time) can be counted.
#include <gtest/gtest.h>
#include <time.h>

#include "platform/platform.h"
#include "platform/real/real.h"

namespace qvx {
namespace {

void sleep_ms(int ms) {
  timespec ts{0, ms * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

TEST(Clock, MillisecondsLieWithinTheTicksReadAroundThem) {
  for (int i = 0; i < 200; ++i) {
    int32_t before = clock();
    int64_t ms = monotonic_ms();
    int32_t after = clock();
    // Tick `before` had begun when the milliseconds were read, and tick
    // `after + 1` had not.
    EXPECT_GE(ms, real::tick_start_us(before) / 1000) << i;
    EXPECT_LT(ms, real::tick_start_us(after + 1) / 1000 + 1) << i;
    if (i % 20 == 0) sleep_ms(3);
  }
}

TEST(Clock, MillisecondsCountSpansShorterThanATickAndNeverGoBack) {
  int64_t last = monotonic_ms();
  for (int i = 0; i < 10; ++i) {
    sleep_ms(5);  // a tenth of a tick
    int64_t now = monotonic_ms();
    EXPECT_GE(now - last, 5) << "a sleep of 5 ms shows as at least 5 ms";
    last = now;
  }
}

}  // namespace
}  // namespace qvx
