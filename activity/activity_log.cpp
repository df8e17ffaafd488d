#include "activity/activity_log.h"

#include <cstdio>
#include <cstring>

#include "activity/alert.h"
#include "activity/tracker.h"
#include "control/services.h"
#include "link/notice_line.h"
#include "platform/platform.h"
#include "screen/notice_place.h"
#include "state/receiver.h"

namespace qvx {
namespace {

constexpr double ALERT_SECONDS = 5.0;
// On the notice line, below the serial device's trouble and above the
// network server's and the search's messages.
constexpr int ALERT_URGENCY = 10;
constexpr int LOG_URGENCY = 20;
constexpr double RETRY_SECONDS = 5.0;  // between attempts to say what was lost

struct Log {
  const char* path = nullptr;  // null: alerts only
  int handle = -1;
  LogFormat format = LogFormat::csv;
  int lost = 0;           // records that could not be written
  int32_t failed_at = 0;  // ticks of the last failure to write
  Tracker tracker;
  bool found_due = false;  // link-found waits for the first pass's frequency
  bool alert_shown = false;
  int32_t alert_at = 0;  // ticks when the alert went up
  bool finished = false;
  void (*listener)(const Record&) = nullptr;
  // Header, the records-lost record and one record: one write.
  char text[3 * RECORD_TEXT];
};
Log book;

bool open_file(const char** why) {
  book.handle = file_open_append(book.path, why);
  return book.handle >= 0;
}

// The file as its path names it now: opened again after a removal or a
// rotation, and after an earlier failure to open it.
bool reach_file(const char** why) {
  if (book.handle >= 0 && !file_moved(book.handle, book.path)) return true;
  file_close(book.handle);
  book.handle = -1;
  return open_file(why);
}

void show_failure(const char* why) {
  char text[NOTICE_WIDTH + 1];
  std::snprintf(text, sizeof text, "Activity log: %s; %d record%s lost", why, book.lost,
                book.lost == 1 ? "" : "s");
  notice_set(activity_log_notices(), text);
}

bool put(const Record& record, int& used) {
  int n = format_record(record, book.format, book.text + used, static_cast<int>(sizeof book.text) - used);
  if (n < 0) return false;
  used += n;
  return true;
}

// Writes what is owed (a record of what was lost) and `record`, if any, in
// one write, after the CSV header, which the platform puts in only when the
// file is empty at that moment: new, emptied in place by a rotation
// (copytruncate), and not yet written to by another program logging there.
// On failure all of it stays owed and `record` counts as lost.
void write_out(const Record* record) {
  if (!book.path) return;
  int used = 0;
  const char* why = "";
  bool ok = reach_file(&why);
  if (ok && book.format == LogFormat::csv) used = format_header(book.text, sizeof book.text);
  int header = used;
  if (ok && book.lost) {
    Record lost;
    lost.event = Event::records_lost;
    lost.time_ms = wall_time_ms();
    lost.lost = book.lost;
    put(lost, used);
  }
  if (ok && record) ok = put(*record, used);
  if (ok && used > header) ok = file_append(book.handle, book.text, used, header, &why);
  if (ok) {
    book.lost = 0;
    notice_set(activity_log_notices(), nullptr);
    return;
  }
  if (record) ++book.lost;
  book.failed_at = clock();
  show_failure(why);
}

// An event of the program's life, stamped now, with the receiver as the
// shared state has it.
Record event_record(Event event, bool tuned) {
  Record r;
  r.event = event;
  r.time_ms = wall_time_ms();
  r.tuned = tuned;
  r.hz = n_frequency;
  r.mode = mode;
  r.device = tuned ? device : 0;
  return r;
}

// The link found, as the first pass read the receiver.
Record found_record(const PassReading& pass) {
  Record r;
  r.event = Event::link_found;
  r.time_ms = pass.time_ms;
  r.tuned = true;
  r.hz = pass.frequency;
  r.mode = pass.mode;
  r.device = pass.device;
  return r;
}

void raise_alert(const Record& r) {
  char findings[RECORD_TEXT];
  format_findings(r, findings, sizeof findings);
  if (!*findings || !alert_matches(findings)) return;
  char text[NOTICE_WIDTH + 1] = "Alert: ";
  int label = static_cast<int>(std::strlen(text));
  format_summary(r, text + label, static_cast<int>(sizeof text) - label);
  notice_set(activity_alert_notices(), text);
  bell();
  book.alert_shown = true;
  book.alert_at = clock();
}

void transmission_ended(const Record& r) {
  write_out(&r);
  raise_alert(r);
  if (book.listener) book.listener(r);
}

void take_alert_down() {
  notice_set(activity_alert_notices(), nullptr);
  book.alert_shown = false;
}

void on_link_found(const PassReading&) { book.found_due = true; }

ScanWhat scan_what(ScanScope scope) {
  switch (scope) {
    case ScanScope::search:
      return ScanWhat::search;
    case ScanScope::priority:
      return ScanWhat::priority;
    case ScanScope::list:
      break;
  }
  return ScanWhat::list;
}

// A scan started or stopped, a frequency a search found.
void on_note(const PartNote& note) {
  Record r;
  r.time_ms = note.time_ms;
  r.scan = scan_what(note.scope);
  if (note.kind == NoteKind::found) {
    r.event = Event::found;
    r.tuned = true;
    r.hz = note.hz;
    r.mode = note.mode;
    r.channel = note.channel;
  } else {
    r.event = Event::scan;
    r.scan_stop = note.kind == NoteKind::scan_stopped;
    copy_utf8(r.detail, RECORD_DETAIL, note.detail ? note.detail : "");
  }
  write_out(&r);
}

void on_pass_done(const PassReading& pass) {
  if (book.found_due) {
    book.found_due = false;
    Record found = found_record(pass);
    write_out(&found);
  }
  Record done;
  if (tracker_pass(book.tracker, pass, done)) transmission_ended(done);
  if (book.alert_shown && seconds_between(book.alert_at, pass.ticks) >= ALERT_SECONDS) take_alert_down();
  if (book.lost && seconds_between(book.failed_at, pass.ticks) >= RETRY_SECONDS) write_out(nullptr);
}

// A transmission under way ends with the last pass that heard it.
void on_link_lost() {
  Record done;
  if (tracker_end(book.tracker, book.tracker.last_ticks, done)) transmission_ended(done);
  book.found_due = false;
  Record lost = event_record(Event::link_lost, true);
  write_out(&lost);
}

}  // namespace

bool activity_open(const char* path, LogFormat format, const char** why) {
  book.path = path;
  book.format = format;
  if (open_file(why)) return true;
  book.path = nullptr;
  return false;
}

void activity_start() {
  add_service({.link_found = on_link_found,
               .pass_done = on_pass_done,
               .link_lost = on_link_lost,
               .at_exit = activity_finish,
               .note = on_note});
  Record start = event_record(Event::start, false);
  write_out(&start);
}

void activity_listen(void (*listener)(const Record& transmission)) { book.listener = listener; }

void activity_finish() {
  if (book.finished) return;
  book.finished = true;
  Record done;
  if (tracker_end(book.tracker, clock(), done)) transmission_ended(done);
  Record bye = event_record(Event::exit, false);
  write_out(&bye);
  file_close(book.handle);
  book.handle = -1;
}

NoticeSource activity_alert_notices() {
  static const NoticeSource alerts = notice_source(ALERT_URGENCY);
  return alerts;
}

NoticeSource activity_log_notices() {
  static const NoticeSource trouble = notice_source(LOG_URGENCY);
  return trouble;
}

void activity_reset() {
  file_close(book.handle);
  book = Log{};
}

}  // namespace qvx
