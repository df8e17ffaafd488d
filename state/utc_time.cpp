/*
 * Splits the time into days and a second of the day, turns the days into a date by integer
 * arithmetic, then prints date and time first and the ending after them.
 */
#include "state/utc_time.h"

#include <cstdio>

namespace qvx {

void format_utc(int64_t ms, UtcDigits digits, char* out, size_t size) {
  // Rounds down, not toward zero, so times before 1970 keep a non-negative remainder: -1 ms gives
  // second -1 and 999 ms.
  int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  int millis = static_cast<int>(ms - seconds * 1000);
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  int second_of_day = static_cast<int>(seconds - days * 86400);
  // Days since 1970-01-01 to the civil date, after Howard Hinnant's
  // days_from_civil inverse (eras of 400 years, years starting in March).
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February end a year counted from March, so they take the next year's number.
  long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  int n = std::snprintf(out, size, "%04lld-%02d-%02dT%02d:%02d:%02d", year, month, day, second_of_day / 3600,
                        second_of_day / 60 % 60, second_of_day % 60);
  // snprintf returns the uncut length, so after a cut out + n would point outside the buffer.
  if (n < 0 || static_cast<size_t>(n) >= size) return;
  if (digits == UtcDigits::milliseconds)
    std::snprintf(out + n, size - static_cast<size_t>(n), ".%03dZ", millis);
  else
    std::snprintf(out + n, size - static_cast<size_t>(n), "Z");
}

}  // namespace qvx
