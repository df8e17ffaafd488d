#include "scope/sweep_csv.h"

#include <cstdio>

#include "scope/chart.h"

namespace qvx::scope {
namespace {

constexpr char HEADER[] = "time,frequency_hz,dbm\n";

// A reading in dBm: whole ("-85") or with its tenth ("-85.5").
int dbm_text(int16_t v, char* out, int size) {
  if (v == NO_LEVEL) {
    out[0] = '\0';
    return 0;
  }
  int magnitude = v < 0 ? -v : v;
  const char* sign = v < 0 ? "-" : "";
  return magnitude % 10
             ? std::snprintf(out, static_cast<size_t>(size), "%s%d.%d", sign, magnitude / 10, magnitude % 10)
             : std::snprintf(out, static_cast<size_t>(size), "%s%d", sign, magnitude / 10);
}

}  // namespace

int format_sweep_header(char* out, int size) {
  int n = std::snprintf(out, static_cast<size_t>(size), "%s", HEADER);
  return n < size ? n : -1;
}

int format_sweep_rows(const char* time, const FrequencyRange& range, const int16_t* levels, int from,
                      char* out, int size, int& length) {
  length = 0;
  if (size > 0) out[0] = '\0';
  int points = range.points(), i = from;
  for (; i < points; ++i) {
    char dbm[16];
    dbm_text(levels[i], dbm, sizeof dbm);
    int room = size - length;
    int n = std::snprintf(out + length, static_cast<size_t>(room > 0 ? room : 0), "%s,%d,%s\n", time,
                          range.point(i), dbm);
    if (n >= room) break;
    length += n;
  }
  if (length < size) out[length] = '\0';  // a row cut short is no row
  return i;
}

}  // namespace qvx::scope
