// The PC's tick clock (18.2 Hz) and the wall clock, from the monotonic and
// the real-time clocks of the system.
#include <time.h>

#include "platform/platform.h"
#include "platform/real/real.h"

namespace qvx {
namespace real {
namespace {

int64_t raw_mono_us() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace

int64_t mono_us() {
  static const int64_t origin = raw_mono_us();
  return raw_mono_us() - origin;
}

// Tick k begins at the first microsecond u with u * 91 / 5000000 >= k.
int64_t tick_start_us(int32_t tick) { return (static_cast<int64_t>(tick) * 5000000 + 90) / 91; }

int64_t next_tick_us(int64_t now_us) {
  int64_t tick = now_us * 91 / 5000000;
  return tick_start_us(static_cast<int32_t>(tick + 1));
}

}  // namespace real

// 18.2 ticks a second is 91 ticks in 5 seconds. The monotonic clock never
// goes back, and the count reaches the int32_t limit only after 3.7 years.
int32_t clock() { return static_cast<int32_t>(real::mono_us() * 91 / 5000000); }

int64_t monotonic_ms() { return real::mono_ms(); }

std::time_t wall_time() { return std::time(nullptr); }

int64_t wall_time_ms() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace qvx
