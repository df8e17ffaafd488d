#include "scope/sweep_range.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "scope/frequency_text.h"

namespace qvx::scope {
namespace {

constexpr int MHZ_DECIMALS = 6;  // to the hertz
constexpr int KHZ_DECIMALS = 3;
constexpr int MAX_WHOLE_DIGITS = 7;

// A decimal number of [begin, end) with at most `decimals` decimals, scaled
// to whole units of 10^-decimals: "146.52" at 6 is 146 520 000.
bool parse_decimal(const char* begin, const char* end, int decimals, int64_t& value) {
  int64_t whole = 0, fraction = 0;
  int whole_digits = 0, fraction_digits = 0;
  const char* p = begin;
  for (; p < end && *p >= '0' && *p <= '9'; ++p, ++whole_digits) whole = whole * 10 + (*p - '0');
  if (p < end && *p == '.') {
    for (++p; p < end && *p >= '0' && *p <= '9'; ++p, ++fraction_digits) {
      if (fraction_digits >= decimals) return false;
      fraction = fraction * 10 + (*p - '0');
    }
  }
  if (p != end || whole_digits + fraction_digits == 0 || whole_digits > MAX_WHOLE_DIGITS) return false;
  for (int i = fraction_digits; i < decimals; ++i) fraction *= 10;
  int64_t unit = 1;
  for (int i = 0; i < decimals; ++i) unit *= 10;
  value = whole * unit + fraction;
  return true;
}

// "25-520 MHz or 760-1300 MHz".
void bands_text(char* out, int size) {
  char bottom[2][16], top[2][16];
  const Band* bands[2] = {&LOW_BAND, &HIGH_BAND};
  for (int i = 0; i < 2; ++i) {
    mhz_text(bands[i]->bottom, -1, bottom[i], sizeof bottom[i]);
    mhz_text(bands[i]->top, -1, top[i], sizeof top[i]);
  }
  std::snprintf(out, static_cast<size_t>(size), "%s-%s MHz or %s-%s MHz", bottom[0], top[0], bottom[1],
                top[1]);
}

// "5 kHz or 12.5 kHz": the raster steps, or those `hz` lies on.
void raster_text(int64_t hz, char* out, int size) {
  int len = 0;
  out[0] = '\0';
  for (int64_t step : RASTER_STEPS) {
    if (hz && hz % step) continue;
    char khz[16];
    khz_text(step, khz, sizeof khz);
    len += std::snprintf(out + len, static_cast<size_t>(size - len), "%s%s kHz", len ? " or " : "", khz);
    if (len >= size) return;
  }
}

// Where a refusal's reason goes; saying it returns false.
struct Why {
  char* out;
  int size;
  __attribute__((format(printf, 2, 3))) bool operator()(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    std::vsnprintf(out, static_cast<size_t>(size), format, args);
    va_end(args);
    return false;
  }
};

bool check_end(const char* name, int64_t hz, const Why& why) {
  char mhz[24], allowed[96];
  mhz_text(hz, -1, mhz, sizeof mhz);
  Band band{};
  if (!band_of(hz, band)) {
    bands_text(allowed, sizeof allowed);
    return why("%s %s MHz is outside the band plan: a sweep lies within %s", name, mhz, allowed);
  }
  if (!raster_step(hz)) {
    raster_text(0, allowed, sizeof allowed);
    return why("%s %s MHz is off the raster: frequencies are multiples of %s", name, mhz, allowed);
  }
  return true;
}

bool check_range(int64_t low, int64_t high, int64_t step, const Why& why) {
  char low_mhz[24], high_mhz[24], step_khz[24], allowed[96];
  mhz_text(low, -1, low_mhz, sizeof low_mhz);
  mhz_text(high, -1, high_mhz, sizeof high_mhz);
  khz_text(step, step_khz, sizeof step_khz);
  if (low > high) return why("LOW %s MHz is above HIGH %s MHz", low_mhz, high_mhz);
  if (!check_end("LOW", low, why) || !check_end("HIGH", high, why)) return false;
  Band low_band{}, high_band{};
  band_of(low, low_band);
  band_of(high, high_band);
  if (low_band.bottom != high_band.bottom) {
    bands_text(allowed, sizeof allowed);
    return why("%s-%s MHz spans the gap between the bands: a sweep lies within %s", low_mhz, high_mhz,
               allowed);
  }
  if (step <= 0) return why("a step of %s kHz: the step is more than 0", step_khz);
  if (!step_on_raster(low, step)) {
    raster_text(low, allowed, sizeof allowed);
    return why("a step of %s kHz is off the raster: from %s MHz the step is a multiple of %s", step_khz,
               low_mhz, allowed);
  }
  int64_t points = (high - low) / step + 1;
  if (points > SWEEP_MAX_POINTS)
    return why("%s-%s MHz by %s kHz is %lld points; at most %d: a larger step or a narrower range", low_mhz,
               high_mhz, step_khz, static_cast<long long>(points), SWEEP_MAX_POINTS);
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
  for (int64_t raster : RASTER_STEPS)
    if (hz % raster == 0 && step % raster == 0) return true;
  return false;
}

bool parse_sweep_range(const char* text, SweepRange& range, char* why_out, int why_size) {
  Why why{why_out, why_size};
  const char* end = text + std::strlen(text);
  const char* first = std::strchr(text, ':');
  const char* second = first ? std::strchr(first + 1, ':') : nullptr;
  if (!first || (second && std::strchr(second + 1, ':')))
    return why("'%s' is not LOW:HIGH[:STEP] (MHz, MHz, kHz), e.g. 144:148 or 144:148:12.5", text);
  const char* high_end = second ? second : end;
  int64_t low = 0, high = 0, step = 0;
  if (!parse_decimal(text, first, MHZ_DECIMALS, low))
    return why("'%.*s' is not a frequency in MHz (e.g. 146.52)", static_cast<int>(first - text), text);
  if (!parse_decimal(first + 1, high_end, MHZ_DECIMALS, high))
    return why("'%.*s' is not a frequency in MHz (e.g. 146.52)", static_cast<int>(high_end - first - 1),
               first + 1);
  if (second && !parse_decimal(second + 1, end, KHZ_DECIMALS, step))
    return why("'%s' is not a step in kHz (e.g. 12.5)", second + 1);
  if (!second) step = raster_step(low);
  if (!check_range(low, high, step, why)) return false;
  range.low_hz = static_cast<int32_t>(low);
  range.step_hz = static_cast<int32_t>(step);
  range.high_hz = static_cast<int32_t>(low + (high - low) / step * step);
  return true;
}

SweepRange range_around(int32_t centre, int64_t span, int32_t step) {
  Band band{centre, centre};
  band_of(centre, band);
  int64_t bottom = band.bottom, top = band.top;
  int64_t steps = span / step;
  if (steps > SWEEP_MAX_POINTS - 1) steps = SWEEP_MAX_POINTS - 1;
  if (steps < 0) steps = 0;
  // Whole steps from the centre to each end of the band.
  int64_t room_below = (centre - bottom) / step, room_above = (top - centre) / step;
  if (steps > room_below + room_above) steps = room_below + room_above;
  int64_t below = steps / 2;
  if (below > room_below) below = room_below;
  if (steps - below > room_above) below = steps - room_above;
  int64_t low = centre - below * step;
  return {static_cast<int32_t>(low), static_cast<int32_t>(low + steps * step), step};
}

}  // namespace qvx::scope
