/*
 * Writes a frequency in Hz as decimal text in MHz or kHz, using integer arithmetic only, so no
 * digit comes from floating-point rounding.
 */
#include "scope/frequency_text.h"

#include <cstdio>

namespace qvx::scope {
namespace {

// `value` / 10^`scale` with `decimals` decimals (-1: those it needs).
int scaled_text(int64_t value, int scale, int decimals, char* out, int size) {
  int64_t unit = 1;
  for (int i = 0; i < scale; ++i) unit *= 10;
  int64_t magnitude = value < 0 ? -value : value;
  int64_t whole = magnitude / unit, fraction = magnitude % unit;
  int shown = decimals;
  if (shown < 0) {
    shown = scale;
    while (shown > 0 && fraction % 10 == 0) {
      fraction /= 10;
      --shown;
    }
  } else {
    // Extra digits are cut, not rounded: 146525000 Hz with 2 decimals gives "146.52".
    for (int i = scale; i > shown; --i) fraction /= 10;
  }
  const char* sign = value < 0 ? "-" : "";
  int n = shown > 0
              ? std::snprintf(out, static_cast<size_t>(size), "%s%lld.%0*lld", sign,
                              static_cast<long long>(whole), shown, static_cast<long long>(fraction))
              : std::snprintf(out, static_cast<size_t>(size), "%s%lld", sign, static_cast<long long>(whole));
  // snprintf returns the length the whole text would have had; a cut text reports what was stored.
  return n < size ? n : size - 1;
}

}  // namespace

int mhz_text(int64_t hz, int decimals, char* out, int size) {
  // The fraction has six digits; more decimals would pad it on the left and change its value.
  return scaled_text(hz, 6, decimals > 6 ? 6 : decimals, out, size);
}

int khz_text(int64_t hz, char* out, int size) { return scaled_text(hz, 3, -1, out, size); }

}  // namespace qvx::scope
