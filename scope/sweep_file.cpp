/*
 * Appends finished sweeps to one CSV file, whose path, handle, loss count and text buffer sit in a
 * single static record. Each append first makes sure the handle still belongs to the path, then
 * formats and writes piece by piece, and ends by clearing or showing the notice. Without a path
 * from an earlier successful open, an append does nothing and returns false.
 */
#include "scope/sweep_file.h"

#include <cstdio>

#include "platform/platform.h"
#include "scope/sweep_csv.h"
#include "screen/notice_place.h"
#include "state/utc_time.h"

namespace qvx::scope {
namespace {

// Below the activity log's alerts and write trouble (10, 20), above the
// network server's notes (30).
constexpr int FILE_URGENCY = 25;

struct File {
  const char* path = nullptr;
  int handle = -1;
  int lost = 0;  // sweeps not written whole since the last that was
  char text[SWEEP_FILE_PIECE];
};
File out;

bool reach_file(const char** why) {
  // Checked once a sweep, before its first piece; a failed reopening leaves the handle negative,
  // so the next sweep tries again.
  if (out.handle >= 0 && !file_moved(out.handle, out.path)) return true;
  file_close(out.handle);
  out.handle = file_open_append(out.path, why);
  return out.handle >= 0;
}

void show_failure(const char* why) {
  char text[NOTICE_WIDTH + 1];
  std::snprintf(text, sizeof text, "Sweep file: %s; %d sweep%s lost", why, out.lost,
                out.lost == 1 ? "" : "s");
  notice_set(sweep_file_notices(), text);
}

}  // namespace

bool sweep_file_open(const char* path, const char** why) {
  out.handle = file_open_append(path, why);
  // Only the pointer is kept, so the caller's string must outlive the file's use.
  out.path = out.handle >= 0 ? path : nullptr;
  return out.path != nullptr;
}

bool sweep_file_wanted() { return out.path != nullptr; }

bool sweep_file_append(int64_t start_ms, const FrequencyRange& range, const int16_t* levels) {
  if (!out.path) return false;
  char time[32];
  format_utc(start_ms, UtcDigits::milliseconds, time, sizeof time);
  const char* why = "";
  bool ok = reach_file(&why);
  int head = ok ? format_sweep_header(out.text, static_cast<int>(sizeof out.text)) : 0;
  for (int from = 0; ok && from < range.points();) {
    int length = 0;
    from = format_sweep_rows(time, range, levels, from, out.text + head,
                             static_cast<int>(sizeof out.text) - head, length);
    // The header's length is passed apart from the total, since the header belongs only in an
    // empty file.
    ok = file_append(out.handle, out.text, head + length, head, &why);
    head = 0;  // the header goes with the first piece only
  }
  if (ok) {
    out.lost = 0;
    notice_set(sweep_file_notices(), nullptr);
    return true;
  }
  ++out.lost;
  show_failure(why);
  return false;
}

// The path stays, so a later append would try to open the file again; sweep_file_reset() clears it
// too.
void sweep_file_close() {
  file_close(out.handle);
  out.handle = -1;
}

NoticeSource sweep_file_notices() {
  static const NoticeSource source = notice_source(FILE_URGENCY);
  return source;
}

void sweep_file_reset() {
  sweep_file_close();
  out.path = nullptr;
  out.lost = 0;
}

}  // namespace qvx::scope
