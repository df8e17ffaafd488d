/*
 * Writes a sweep as comma-separated text into a file named after the time. scope_export_set_up
 * must come first: it allocates one buffer for the largest sweep, which each export then reuses
 * without allocating. scope_export builds the name, has format_export fill the buffer and hands
 * the text to file_replace.
 */
#include "scope/scope_export.h"

#include <cstdio>
#include <memory>
#include <new>

#include "commands/decimal_text.h"
#include "platform/platform.h"
#include "state/utc_time.h"

namespace qvx::scope {
namespace {

constexpr char HEADER[] = "frequency_hz,dbm,peak_dbm,average_dbm\n";
// "1300000000,-199.9,-199.9,-199.9\n" and room to spare.
constexpr int ROW_MAX = 40;

std::unique_ptr<char[]> text;
int64_t text_size = 0;

// Tenths of a dBm as the sweep file writes them: whole dBm or with the
// tenth; "" for none.
Decimal level(int16_t v) {
  if (v == NO_LEVEL) return Decimal{{}, 0};
  return decimal(v, 1, 0, 1);
}

}  // namespace

bool scope_export_set_up(int max_points) {
  // sizeof HEADER counts the terminating zero, which leaves room for the one snprintf adds after
  // the last row.
  text_size = static_cast<int64_t>(max_points) * ROW_MAX + static_cast<int64_t>(sizeof HEADER);
  text.reset(new (std::nothrow) char[static_cast<size_t>(text_size)]);
  if (!text) text_size = 0;
  return text != nullptr;
}

int format_export(const Sweep& sweep, char* out, int64_t size) {
  int64_t used = std::snprintf(out, static_cast<size_t>(size), "%s", HEADER);
  for (int i = 0; i < sweep.points() && used < size; ++i) {
    Decimal now = level(sweep.current()[i]), peak = level(sweep.peak()[i]),
            average = level(sweep.average()[i]);
    // snprintf returns the length wanted even when it cuts, so `used` can reach `size`; the loop
    // then stops and the result is -1, not a shortened table.
    used += std::snprintf(out + used, static_cast<size_t>(size - used), "%d,%s,%s,%s\n",
                          sweep.range().point(i), now.text, peak.text, average.text);
  }
  return used < size ? static_cast<int>(used) : -1;
}

bool scope_export(const Sweep& sweep, int64_t wall_ms, char* name, int name_size, const char** why) {
  char stamp[32], compact[32];
  format_utc(wall_ms, UtcDigits::seconds, stamp, sizeof stamp);
  int n = 0;
  // n + 1 keeps a place for the terminator.
  for (const char* c = stamp; *c && n + 1 < static_cast<int>(sizeof compact); ++c)
    if (*c != '-' && *c != ':') compact[n++] = *c;
  compact[n] = '\0';
  std::snprintf(name, static_cast<size_t>(name_size), "quorvix-scope-%s.csv", compact);
  int length = text ? format_export(sweep, text.get(), text_size) : -1;
  if (length < 0) {
    *why = "no room for the export's text";
    return false;
  }
  return file_replace(name, text.get(), length, why);
}

}  // namespace qvx::scope
