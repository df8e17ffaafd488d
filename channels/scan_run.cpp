#include "channels/scan_run.h"

#include <cstdio>

#include "channels/autostore.h"
#include "channels/banks.h"
#include "commands/band_plan.h"
#include "commands/commands.h"
#include "commands/decimal_text.h"
#include "control/change_queue.h"
#include "control/control.h"
#include "control/services.h"
#include "link/link.h"
#include "platform/platform.h"
#include "state/channel_tag.h"
#include "state/receiver.h"

namespace qvx::channels {
namespace {

// Below the activity log's trouble, above the network server's notes.
constexpr int NOTICE_URGENCY = 25;
// A refusal or the end of a scan stays on the notice line this long.
constexpr int64_t NOTICE_MS = 5000;

struct Run {
  Scanner engine;
  ScanSetup setup;
  ScanKind kind = ScanKind::list;
  int bank = ALL_BANKS;
  bool link_up = false;
  bool begin_at_link = false;  // --scan, until the receiver is found
  // A control phase's first pass is the panel's own, scan or not: the
  // activity log's link-found record has its reading.
  bool first_pass_due = false;
  ScanTarget tuned;           // what the scan last tuned the receiver to; hz 0: nothing yet
  int64_t notice_until = -1;  // ms; -1: no notice of ours to take down
  char detail[160] = {};      // what a note names
};
Run run;

void say(const char* text) {
  notice_set(scan_notices(), text);
  run.notice_until = monotonic_ms() + NOTICE_MS;
}

ScanScope scope_of(ScanKind kind) {
  return kind == ScanKind::search     ? ScanScope::search
         : kind == ScanKind::priority ? ScanScope::priority
                                      : ScanScope::list;
}

void note(NoteKind kind, const char* detail) {
  PartNote n;
  n.kind = kind;
  n.scope = scope_of(run.kind);
  n.time_ms = wall_time_ms();
  n.detail = detail;
  services_note(n);
}

// What a scan takes, in words, for the log.
const char* scanned_words() {
  if (run.kind == ScanKind::search) {
    const FrequencyRange& r = run.setup.range;
    std::snprintf(run.detail, sizeof run.detail, "%s-%s MHz by %s kHz", mhz(r.low_hz, 3).text,
                  mhz(r.high_hz, 3).text, khz(r.step_hz).text);
  } else if (run.kind == ScanKind::priority) {
    std::snprintf(run.detail, sizeof run.detail, "the priority channels");
  } else if (run.bank != ALL_BANKS || bank_count() == 1) {
    std::snprintf(run.detail, sizeof run.detail, "%s", bank(run.bank == ALL_BANKS ? 0 : run.bank).path());
  } else {
    std::snprintf(run.detail, sizeof run.detail, "%d lists", bank_count());
  }
  return run.detail;
}

// ---- What the scan reports ----

void on_stopped(const ScanTarget& t) {
  int64_t now = wall_time_ms();
  if (t.bank < 0) {
    autostore_heard(t.hz, now);
    return;
  }
  const Channel& c = bank(t.bank)[t.index];
  channel_tag_set(c.location, c.hz, c.name);
  ChannelStats& s = stats(t.bank, t.index);
  ++s.hits;
  s.last_heard_ms = now;
}

void on_found(const ScanTarget& t) {
  PartNote n;
  n.kind = NoteKind::found;
  n.scope = ScanScope::search;
  n.time_ms = wall_time_ms();
  n.hz = t.hz;
  n.mode = t.mode;
  n.channel = autostore_add(t.hz, t.mode, n.time_ms);
  services_note(n);
}

void on_skipped(const ScanEvent& e) {
  char text[NOTICE_TEXT + 1];
  if (e.target.bank >= 0)
    std::snprintf(text, sizeof text, "Scan: channel %ld (%s MHz) passed by: the receiver refused %s",
                  static_cast<long>(bank(e.target.bank)[e.target.index].location),
                  mhz(e.target.hz, 4, 4).text, e.why);
  else
    std::snprintf(text, sizeof text, "Search: %s MHz passed by: the receiver refused %s",
                  mhz(e.target.hz, 4, 4).text, e.why);
  say(text);
}

void on_ended(const char* why) {
  char text[NOTICE_TEXT + 1];
  std::snprintf(text, sizeof text, "Scan stopped: %s", why ? why : "");
  say(text);
  channel_tag_clear();
  note(NoteKind::scan_stopped, why ? why : "");
}

void take_events() {
  ScanEvent e;
  while (run.engine.take_event(&e)) {
    switch (e.kind) {
      case ScanEventKind::stopped_on:
        on_stopped(e.target);
        break;
      case ScanEventKind::found:
        on_found(e.target);
        break;
      case ScanEventKind::resumed:
        channel_tag_clear();
        break;
      case ScanEventKind::skipped:
        on_skipped(e);
        break;
      case ScanEventKind::ended:
        on_ended(e.why);
        break;
    }
  }
}

// ---- Driving the receiver ----

// The step's command; `ok` as the engine takes it: an acknowledgement, or
// a reply decoded (Read_status gives 0 then).
int perform(const Step& s, bool* ok) {
  int rc = 0;
  switch (s.action) {
    case Action::tune:
      rc = Write_frequency(s.hz);
      *ok = rc == RC_ACK;
      if (*ok) tuned_to(s.hz);  // the panel follows the scan
      break;
    case Action::set_mode:
      rc = switch_mode(s.mode);
      *ok = rc == RC_ACK;
      break;
    case Action::select_dcs:
      rc = Enable_DCS_mode();
      *ok = rc == RC_ACK;
      break;
    case Action::read_status:
      rc = Read_status();
      *ok = rc == 0;
      break;
    case Action::read_ctcss:
      rc = Read_CTCSS();
      *ok = rc == RC_FRAME_OK;
      break;
    case Action::read_dcs:
      rc = Read_DCS();
      *ok = rc == RC_FRAME_OK;
      break;
    default:
      break;
  }
  return rc;
}

bool key_waiting() { return kbhp != kbtp; }

// One visit a pass: the exchanges of a channel (or of a priority look),
// then the refresh and the keys. Stopped on a channel, the normal pass.
int take_pass() {
  if (!run.engine.scanning() || run.first_pass_due) return PASS_NOT_TAKEN;
  bool exchanged = false, tuned = false;
  for (;;) {
    Step s = run.engine.next(monotonic_ms());
    take_events();
    switch (s.action) {
      case Action::stopped:  // ended by itself: the panel's pass again
      case Action::normal_pass:
        return PASS_NOT_TAKEN;
      case Action::wait_settle:
        if (exchanged) return PASS_TAKEN;
        idle_until(s.until_ms);
        if (key_waiting()) return PASS_TAKEN;
        continue;
      case Action::tune:
        if (tuned) return PASS_TAKEN;
        tuned = true;
        break;
      default:
        break;
    }
    bool ok = false;
    if (perform(s, &ok) == RC_TIMEOUT) {
      run.engine.link_lost();
      return RC_TIMEOUT;
    }
    exchanged = true;
    run.engine.observe(receiver_observation(ok), monotonic_ms());
    take_events();
    // The new channel drawn as soon as the receiver took it: the terminal
    // then gets it in the frame of the status request's wait, with the
    // spinner's turn, one write a channel instead of two.
    if (s.action == Action::tune && ok) {
      run.tuned = *run.engine.current();
      screen_refresh();
    }
  }
}

void take_notice_down(int64_t now) {
  if (run.notice_until >= 0 && now >= run.notice_until) {
    notice_set(scan_notices(), nullptr);
    run.notice_until = -1;
  }
}

// --scan: the lists, or the search when there are none.
void begin_at_start() {
  run.begin_at_link = false;
  ScanKind kind = bank_count() > 0 ? ScanKind::list : ScanKind::search;
  const char* why = nullptr;
  if (!scan_begin(kind, ALL_BANKS, &why)) {
    char text[NOTICE_TEXT + 1];
    std::snprintf(text, sizeof text, "Scan not started: %s", why);
    say(text);
  }
}

// Stopped on a channel, the normal pass is the scan's status read; a
// receiver tuned away leaves the channel it was on.
void pass_done(const PassReading& r) {
  int64_t now = monotonic_ms();
  if (run.first_pass_due) {
    run.first_pass_due = false;
    if (run.begin_at_link) begin_at_start();
  } else if (run.engine.scanning()) {
    Observation seen;
    seen.ok = true;
    seen.squelch_open = r.squelch_open;
    run.engine.observe(seen, now);
    take_events();
  }
  if (channel_tag.number >= 0 && !channel_tag_on(r.frequency)) channel_tag_clear();
  take_notice_down(now);
}

void link_found(const PassReading& r) {
  run.link_up = true;
  run.first_pass_due = true;
  if (run.engine.scanning()) run.engine.link_found(r.mode, monotonic_ms());
}

void link_lost() {
  run.link_up = false;
  run.engine.link_lost();
}

void operator_tunes() { scan_end("the operator"); }

}  // namespace

void scan_part_start(const ScanSetup& setup) {
  run.setup = setup;
  run.begin_at_link = setup.scan_at_start;
  add_service({.link_found = link_found,
               .take_pass = take_pass,
               .pass_done = pass_done,
               .link_lost = link_lost,
               .operator_tunes = operator_tunes});
}

bool scan_begin(ScanKind kind, int b, const char** why) {
  if (!run.link_up) {
    *why = "the receiver is not found yet";
    return false;
  }
  if (scanning()) {
    *why = "the receiver scans by itself (Store and Scan): stop that with O first";
    return false;
  }
  // A part other than the scan (the band scope's sweep) makes the passes'
  // exchanges: a scan begun now would take every pass from it and leave its
  // chart frozen. The operator ends the sweep first (B ends a scan).
  if (services_pass_taken() && !scan_active()) {
    *why = WHY_DRIVEN;
    return false;
  }
  if (kind == ScanKind::search && !run.setup.has_range) {
    *why = "no range to search: start the program with --search LOW:HIGH[:STEP]";
    return false;
  }
  scan_end("another scan");
  ScanPlan plan;
  plan.kind = kind;
  plan.lists = bank_lists();
  plan.list_count = bank_count();
  plan.bank = kind == ScanKind::list ? b : ALL_BANKS;
  plan.range = run.setup.range;
  ScanReceiver receiver{mode, cellular_capable != 0};
  services_operator_tunes();  // another part that drives the receiver stops
  if (!run.engine.begin(plan, run.setup.settings, receiver, monotonic_ms())) {
    *why = run.engine.why();
    return false;
  }
  run.kind = kind;
  run.bank = plan.bank;
  run.tuned = {};
  channel_tag_clear();
  notice_set(scan_notices(), nullptr);
  note(NoteKind::scan_started, scanned_words());
  return true;
}

void scan_end(const char* by) {
  if (!run.engine.scanning()) return;
  run.engine.end();
  note(NoteKind::scan_stopped, by);
}

bool scan_active() { return run.engine.scanning(); }
ScanKind scan_kind() { return run.kind; }
int scan_bank() { return run.bank; }
const ScanTarget* scan_tuned() { return run.engine.scanning() && run.tuned.hz ? &run.tuned : nullptr; }

const Scanner& scan_engine() { return run.engine; }
bool scan_has_range() { return run.setup.has_range; }
const FrequencyRange& scan_range() { return run.setup.range; }

int tune_to(int32_t hz, int wanted_mode, const char** why) {
  if (scanning()) {
    *why = "the receiver scans by itself (Store and Scan)";
    return RC_REJECTED;
  }
  if (!cellular_capable && in_cellular_band(hz)) {
    *why = "a cellular frequency, which this unit does not tune";
    return RC_REJECTED;
  }
  services_operator_tunes();
  if (mode != wanted_mode) {
    int rc = switch_mode(wanted_mode);
    if (rc == RC_TIMEOUT) return rc;
    if (rc != RC_ACK) {
      *why = "the receiver refused the mode";
      return RC_REJECTED;
    }
  }
  int rc = Write_frequency(hz);
  if (rc == RC_TIMEOUT) return rc;
  if (rc != RC_ACK) {
    *why = "the receiver refused the frequency";
    return RC_REJECTED;
  }
  tuned_to(hz);
  channel_tag_clear();
  return 0;
}

int tune_channel(int b, int32_t index, const char** why) {
  const Channel& c = bank(b)[index];
  int rc = tune_to(c.hz, c.mode, why);
  if (rc == 0) channel_tag_set(c.location, c.hz, c.name);
  return rc;
}

void scan_marks_changed() {
  if (!run.engine.marks_changed())
    say("Scan: not enough memory for the new priority channels; the old ones stay");
}

NoticeSource scan_notices() {
  static const NoticeSource source = notice_source(NOTICE_URGENCY);
  return source;
}

void scan_part_reset() { run = Run{}; }

}  // namespace qvx::channels
