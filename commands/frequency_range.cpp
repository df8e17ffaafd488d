/*
 * Checks a LOW:HIGH[:STEP] argument in stages that rely on the ones before: the text is split,
 * each field is parsed and bounded, then the three values are judged together. A failing stage
 * writes its reason through Why and returns false, which ends the parse, so the caller sees the
 * first reason found. band_of(), raster_step() and step_on_raster() hold the band plan's
 * arithmetic for these checks.
 */
#include "commands/frequency_range.h"

#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "commands/decimal_text.h"

namespace qvx {
namespace {

// Where a refusal's reason goes; saying it returns false.
struct Why {
  char* out;
  size_t size;
  __attribute__((format(printf, 2, 3))) bool operator()(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    std::vsnprintf(out, size, format, args);
    va_end(args);
    // Lets a check end with `return why(...)`, which reports and refuses in one step.
    return false;
  }
};

// The three fields of LOW:HIGH[:STEP]; false for fewer than two or more
// than three.
bool split(std::string_view text, std::string_view part[3], int* parts) {
  int n = 0;
  for (;;) {
    size_t colon = text.find(':');
    // Tested before the store, so a fourth field is refused instead of written past `part`. Empty
    // fields pass here and fail when parsed as numbers.
    if (n == 3) return false;
    part[n++] = text.substr(0, colon);
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
  }
  *parts = n;
  return n >= 2;
}

bool range_end(std::string_view t, const char* name, int64_t* hz, const Why& why) {
  bool whole = true;
  if (!parse_mhz(t, hz, &whole)) return why("%s %s is not a frequency in MHz", name, shown(t).text);
  if (!whole)
    return why("%s %s is no whole number of hertz, off the receiver's %s raster", name, shown(t).text,
               band_words().raster);
  Band band;
  if (!band_of(*hz, band))
    return why("%s %s MHz is outside the receiver's bands (%s)", name, mhz(*hz).text, band_words().bands);
  return true;
}

bool step_size(std::string_view t, int64_t* hz, const Why& why) {
  bool whole = true;
  if (!parse_khz(t, hz, &whole)) return why("STEP %s is not a step in kHz", shown(t).text);
  if (!whole) return why("STEP %s kHz is no whole number of hertz", shown(t).text);
  if (*hz == 0) return why("STEP 0 kHz: the step must be above 0");
  return true;
}

// "5 kHz or 12.5 kHz": the raster steps `hz` lies on.
void rasters_of(int64_t hz, char* out, size_t size) {
  // snprintf returns the length wanted, so `len` may pass `size`; the test in the loop then keeps
  // `size - len` from wrapping round.
  size_t len = 0;
  out[0] = '\0';
  for (int64_t step : RASTER_STEPS) {
    if (hz % step || len >= size) continue;
    len += static_cast<size_t>(
        std::snprintf(out + len, size - len, "%s%s kHz", len ? " or " : "", khz(step).text));
  }
}

bool check_range(int64_t low, int64_t high, int64_t step, const Why& why) {
  if (low > high) return why("LOW %s MHz is above HIGH %s MHz", mhz(low).text, mhz(high).text);
  Band low_band{}, high_band{};
  // range_end() has already found a band for both ends, so the results are not tested. Bands are
  // told apart by their bottom.
  band_of(low, low_band);
  band_of(high, high_band);
  if (low_band.bottom != high_band.bottom)
    return why("%s-%s MHz runs across the gap between the receiver's bands (%s)", mhz(low).text,
               mhz(high).text, band_words().bands);
  if (!raster_step(low))
    return why("LOW %s MHz is off the receiver's %s raster", mhz(low).text, band_words().raster);
  if (!step_on_raster(low, step)) {
    char allowed[48];
    rasters_of(low, allowed, sizeof allowed);
    return why(
        "a STEP of %s kHz from %s MHz is off the receiver's raster: from there the step is a "
        "multiple of %s",
        khz(step).text, mhz(low).text, allowed);
  }
  // step_on_raster() has refused a step of 0 or less, so the division is defined. Both ends count:
  // 144 to 148 MHz by 5 kHz is 4000000 / 5000 + 1 = 801 points.
  int64_t points = (high - low) / step + 1;
  if (points > RANGE_MAX_POINTS)
    return why("%s-%s MHz in %s kHz steps is %lld points; at most %d: a narrower range or a coarser step",
               mhz(low).text, mhz(high).text, khz(step).text, static_cast<long long>(points),
               RANGE_MAX_POINTS);
  return true;
}

}  // namespace

bool band_of(int64_t hz, Band& band) {
  for (const Band& b : {LOW_BAND, HIGH_BAND})
    if (within(b, hz)) {
      band = b;
      return true;
    }
  return false;
}

int32_t raster_step(int64_t hz) {
  int64_t finest = 0;
  for (int64_t step : RASTER_STEPS)
    if (hz % step == 0 && (finest == 0 || step < finest)) finest = step;
  return static_cast<int32_t>(finest);
}

bool step_on_raster(int64_t hz, int64_t step) {
  if (step <= 0) return false;
  // The same raster step must divide both. From 146.0125 MHz, which lies on 12.5 kHz but not on 5
  // kHz, a step of 25 kHz stays on the raster and one of 5 kHz does not.
  for (int64_t raster : RASTER_STEPS)
    if (hz % raster == 0 && step % raster == 0) return true;
  return false;
}

bool parse_frequency_range(const char* text, FrequencyRange* range, char* why_out, size_t size) {
  Why why{why_out, size};
  std::string_view part[3];
  int parts = 0;
  if (!split(text, part, &parts))
    return why("%s is not LOW:HIGH[:STEP] (MHz, MHz, kHz), as 144:148 or 118:137:25", shown(text).text);
  int64_t low = 0, high = 0, step = 0;
  if (!range_end(part[0], "LOW", &low, why) || !range_end(part[1], "HIGH", &high, why)) return false;
  if (parts == 3 && !step_size(part[2], &step, why)) return false;
  // This is 0 when LOW is off the raster; check_range() refuses such a LOW before it divides by
  // the step.
  if (parts == 2) step = raster_step(low);
  if (!check_range(low, high, step, why)) return false;
  if (step <= 0) return why("the step must be more than 0 kHz");  // check_range has seen to it
  range->low_hz = static_cast<int32_t>(low);
  range->step_hz = static_cast<int32_t>(step);
  // Integer division brings HIGH down to the last point: 118 to 118.06 MHz by 25 kHz holds two
  // whole steps and ends at 118.05 MHz. `range` is written only after the last refusal.
  range->high_hz = static_cast<int32_t>(low + (high - low) / step * step);
  return true;
}

}  // namespace qvx
