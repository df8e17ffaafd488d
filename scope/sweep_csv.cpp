/*
 * Formats sweeps as CSV text in the caller's buffer, header and rows by separate calls; a long
 * sweep takes several calls, each going on from the point the last one returned.
 */
#include "scope/sweep_csv.h"

#include <cstdio>

#include "commands/decimal_text.h"
#include "scope/chart.h"

namespace qvx::scope {
namespace {

constexpr char HEADER[] = "time,frequency_hz,dbm\n";

// A reading in dBm: whole ("-85") or with its tenth ("-85.5"); "" for none.
const char* dbm_text(int16_t v, Decimal& text) {
  if (v == NO_LEVEL) return "";
  text = decimal(v, 1, 0, 1);
  return text.text;
}

}  // namespace

int format_sweep_header(char* out, int size) {
  int n = std::snprintf(out, static_cast<size_t>(size), "%s", HEADER);
  // snprintf's count leaves out the terminating zero, so a length equal to `size` was already cut.
  return n < size ? n : -1;
}

int format_sweep_rows(const char* time, const FrequencyRange& range, const int16_t* levels, int from,
                      char* out, int size, int& length) {
  length = 0;
  if (size > 0) out[0] = '\0';
  int points = range.points(), i = from;
  for (; i < points; ++i) {
    Decimal reading;
    const char* dbm = dbm_text(levels[i], reading);
    int room = size - length;
    int n = std::snprintf(out + length, static_cast<size_t>(room > 0 ? room : 0), "%s,%d,%s\n", time,
                          range.point(i), dbm);
    // If not even one row fits, the result is `from` with length 0, so a caller's loop needs room
    // for at least one.
    if (n >= room) break;
    length += n;
  }
  if (length < size) out[length] = '\0';  // a row cut short is no row
  return i;
}

}  // namespace qvx::scope
