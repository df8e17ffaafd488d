/*
 * Turns the LOW:HIGH[:STEP] text of a search into a first point, a step and a count of points, or
 * into a message saying which value was refused. The text is cut at its colons, the fields are
 * read into whole hertz, and the checks then go from single values to the range as a whole, so
 * later ones rely on earlier ones. Arithmetic stays in 64 bits until the result is stored.
 */
#include "scan/search_range.h"

#include <cstdarg>
#include <cstdio>
#include <numeric>
#include <string_view>

#include "commands/band_plan.h"
#include "scan/list_text.h"

namespace qvx {
namespace {

// The points' places on the raster repeat every lcm of the raster steps
// (25 kHz), so that many points tell whether all of them are on it.
constexpr int64_t RASTER_PERIOD = std::lcm(RASTER_STEPS[0], RASTER_STEPS[1]);

// Returns false whatever the message, so a refusal is written and returned in one statement. Text
// too long for the buffer is cut short but still terminated.
bool say(RangeMessage* why, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool say(RangeMessage* why, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(why->text, sizeof why->text, format, args);
  va_end(args);
  return false;
}

// The three fields of LOW:HIGH[:STEP]; false for fewer than two or more
// than three.
bool split(std::string_view text, std::string_view part[3], int* parts) {
  int n = 0;
  for (;;) {
    size_t colon = text.find(':');
    // Must come before the store below: part has room for three fields. An empty field counts as
    // one, so "144:" gives two and its empty HIGH is left to the number parser.
    if (n == 3) return false;
    part[n++] = text.substr(0, colon);
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
  }
  *parts = n;
  return n >= 2;
}

bool range_end(std::string_view t, const char* name, int64_t* hz, RangeMessage* why) {
  bool whole = true;
  if (!parse_mhz(t, hz, &whole)) return say(why, "%s %s is not a frequency in MHz", name, shown(t).text);
  if (!whole)
    return say(why, "%s %s is no whole number of hertz, off the receiver's %s raster", name, shown(t).text,
               band_words().raster);
  if (!in_tuning_range(*hz))
    return say(why, "%s %s MHz is outside the receiver's bands (%s)", name, mhz(*hz).text,
               band_words().bands);
  return true;
}

bool step_size(std::string_view t, int64_t* hz, RangeMessage* why) {
  bool whole = true;
  // Below a million kHz: no step reaches further than across a band anyway.
  if (!parse_decimal(t, 3, 6, hz, &whole)) return say(why, "STEP %s is not a step in kHz", shown(t).text);
  if (!whole) return say(why, "STEP %s kHz is no whole number of hertz", shown(t).text);
  // The point count is a division by the step, so zero has to stop here.
  if (*hz == 0) return say(why, "STEP 0 kHz: the step must be above 0");
  return true;
}

bool same_band(int64_t low, int64_t high) {
  // Two tunable ends can still lie in different bands. With both in one band, the points between
  // them are in it too.
  return (within(LOW_BAND, low) && within(LOW_BAND, high)) ||
         (within(HIGH_BAND, low) && within(HIGH_BAND, high));
}

// The raster LOW is on, the finer first: 5 kHz, else 12.5 kHz.
int64_t default_step(int64_t low) { return low % RASTER_STEPS[0] == 0 ? RASTER_STEPS[0] : RASTER_STEPS[1]; }

// The first point off the raster, or -1.
int64_t off_raster(int64_t low, int64_t step, int64_t points) {
  // A 7.5 kHz step shares a gcd of 2.5 kHz with the 25 kHz period, so places on the raster repeat
  // after ten points and later ones need no test.
  int64_t period = RASTER_PERIOD / std::gcd(step, RASTER_PERIOD);
  for (int64_t k = 0; k < points && k < period; ++k)
    if (!on_raster(low + k * step)) return low + k * step;
  return -1;
}

}  // namespace

bool parse_search_range(const char* text, SearchRange* range, RangeMessage* why) {
  std::string_view part[3];
  int parts = 0;
  if (!split(text, part, &parts))
    return say(why, "%s is not LOW:HIGH or LOW:HIGH:STEP (MHz, the step in kHz), as 144:148 or 118:137:25",
               shown(text).text);
  int64_t low = 0, high = 0, step = 0;
  if (!range_end(part[0], "LOW", &low, why) || !range_end(part[1], "HIGH", &high, why)) return false;
  if (parts == 3 && !step_size(part[2], &step, why)) return false;
  if (low > high) return say(why, "LOW %s MHz is above HIGH %s MHz", mhz(low).text, mhz(high).text);
  if (!same_band(low, high))
    return say(why, "%s-%s MHz runs across the gap between the receiver's bands (%s): search each on its own",
               mhz(low).text, mhz(high).text, band_words().bands);
  // Comes before default_step, which takes any LOW that is no multiple of 5 kHz to be on the 12.5
  // kHz raster.
  if (!on_raster(low))
    return say(why, "LOW %s MHz is off the receiver's %s raster", mhz(low).text, band_words().raster);
  if (parts == 2) step = default_step(low);
  // The division drops a remainder, so HIGH need not be a point: 118:118.06:25 gives 60000 / 25000
  // + 1 = 3 points, the last at 118.05 MHz. LOW equal to HIGH gives one.
  int64_t points = (high - low) / step + 1;
  if (points > SEARCH_MAX_POINTS)
    return say(why,
               "%s-%s MHz in %s kHz steps is %lld points; a search takes at most %d: a narrower range or a "
               "coarser step",
               mhz(low).text, mhz(high).text, khz(step).text, static_cast<long long>(points),
               SEARCH_MAX_POINTS);
  int64_t off = off_raster(low, step, points);
  if (off >= 0)
    return say(why, "a STEP of %s kHz from %s MHz reaches %s MHz, off the receiver's %s raster",
               khz(step).text, mhz(low).text, mhz(off).text, band_words().raster);
  // Stored only after the last check, which keeps the caller's range unchanged on a refusal.
  range->low = static_cast<int32_t>(low);
  range->step = static_cast<int32_t>(step);
  range->points = static_cast<int32_t>(points);
  return true;
}

}  // namespace qvx
