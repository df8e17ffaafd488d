// Where the web panel meets the rest of the program.
//
// The hooks: each turn of the exchange loop takes the browsers' events;
// the page's values are published as they are read: at each boundary
// between two reads (the reading so far) and when the pass is done, so
// that a reply's value reaches the browsers within a turn of its last
// byte, and each value goes once a pass; a link found or lost is said on
// the page. The band scope's chart, the hits and the notice line go after
// each pass's keys, also while the sweep takes the passes. The page's
// changes go on the change queue the panel's keys and the network server
// share (control/change_queue.h): the same checks, the same words for a
// refusal.
#include "web/web_part.h"

#include <cstdio>
#include <cstring>

#include "control/change_queue.h"
#include "control/control.h"
#include "control/services.h"
#include "link/notice_line.h"
#include "platform/platform.h"
#include "web/channel_rows.h"
#include "web/page_assets.h"
#include "web/panel.h"
#include "web/reading.h"

namespace qvx::web {
namespace {

constexpr char WHY_SEARCHING[] = "no receiver yet: the program is searching for it";

PanelState state{};  // static: no heap, no big stack frame
WebLinks links{};

// The notice line's message goes after the pass's keys (between_passes,
// which every pass has, a sweep's too), not with its reads: once a pass,
// as every value.
void publish(bool with_notice = true) {
  if (with_notice) std::snprintf(state.notice, sizeof state.notice, "%s", notice_shown());
  panel_publish(state);
}

// The page's command as a change of the queue's; false for those the
// queue does not run.
bool as_change(const Command& c, Change& out) {
  switch (c.action) {
    case Action::tune:
      out = {ChangeKind::SET_FREQUENCY, c.value};
      return true;
    case Action::step:
      out = {ChangeKind::STEP, c.value};
      return true;
    case Action::mode:
      out = {ChangeKind::SET_MODE, c.value};
      return true;
    case Action::volume:
      out = {ChangeKind::SET_VOLUME, c.value};
      return true;
    case Action::squelch:
      out = {ChangeKind::SET_SQUELCH, c.value};
      return true;
    case Action::levels:
      out = {ChangeKind::SET_LEVEL_CONTROL, c.value};
      return true;
    case Action::relay:
      out = {ChangeKind::SET_TAPE, c.value};
      return true;
    case Action::speaker:
      out = {ChangeKind::SET_MUTE, c.value ? 0 : 1};
      return true;
    case Action::decoder:
      out = {ChangeKind::SET_DECODER, c.value};
      return true;
    case Action::scan:
      out = {ChangeKind::SCAN, static_cast<int64_t>(c.value ? ScanAsk::lists : ScanAsk::stop)};
      return true;
    case Action::search:
      out = {ChangeKind::SCAN, static_cast<int64_t>(c.value ? ScanAsk::search : ScanAsk::stop)};
      return true;
    case Action::lockout:
      out = {ChangeKind::LOCKOUT, 0};
      return true;
    case Action::channel:
      out = {ChangeKind::SET_MEMORY, c.value};
      return true;
    case Action::channels:
      break;
  }
  return false;
}

void change_done(uint32_t ticket, const Change&, const ChangeResult& result) {
  panel_change_done(static_cast<int>(ticket), result.outcome == ChangeOutcome::done ? nullptr : result.why);
}

// Only while a control phase runs: the queue runs at its boundaries.
const char* ask(const Command& c, int ticket) {
  if (state.link == Link::searching) return WHY_SEARCHING;
  if (state.link == Link::lost) return WHY_LOST;
  Change change;
  if (!as_change(c, change)) return "not a change";
  return change_queue_put(change, change_done, static_cast<uint32_t>(ticket)) ? nullptr : WHY_BUSY;
}

bool cancel(int ticket) { return change_queue_cancel(static_cast<uint32_t>(ticket), change_done); }

// The program's scan as the scanner says it (the services' notes), the
// channel it holds from the reading.
void note(const PartNote& n) {
  if (n.kind == NoteKind::scan_started)
    state.program_scan = n.scope == ScanScope::search ? ProgramScan::search : ProgramScan::scan;
  if (n.kind == NoteKind::scan_stopped) state.program_scan = ProgramScan::off;
}

void fill_channel(const PassReading& r) {
  state.channel = r.channel > 0 ? r.channel : 0;
  std::snprintf(state.channel_name, sizeof state.channel_name, "%s", r.channel >= 0 ? r.name : "");
}

void link_found(const PassReading& reading) {
  state.link = Link::connected;
  fill_reading(state, reading);
  fill_channel(reading);
  publish();
}

int between_reads() {
  fill_reading(state, reading_so_far());
  publish(false);
  return 0;
}

void pass_done(const PassReading& reading) {
  fill_reading(state, reading);
  fill_channel(reading);
  publish(false);
}

// After the keys of every pass, a sweep's too.
int between_passes() {
  fill_transmissions(state);
  state.sweep.running = links.sweep && links.sweep(state.sweep);
  if (!state.sweep.running) state.sweep.points = 0;
  int hits = links.hits ? links.hits(state.hits, WEB_HITS) : 0;
  if (hits >= 0) state.hit_count = hits;
  publish();
  return 0;
}

// While searching there are no passes, and the notice line says what the
// line hears: it goes to the page when it changes.
void turn() {
  panel_turn();
  if (state.link == Link::connected) return;
  char now[sizeof state.notice];
  std::snprintf(now, sizeof now, "%s", notice_shown());
  if (std::strcmp(now, state.notice) != 0) publish();
}

void link_lost() {
  state.link = Link::lost;
  fill_transmissions(state);
  publish();
}

}  // namespace

int web_part_start(const WebOptions& options, char* why, size_t why_size) {
  WebSetup setup{options.address,  options.port,  options.cert_file, options.key_file,
                 options.password, page_assets(), page_asset_count()};
  int port = web_listen(setup, why, why_size);
  if (port < 0) return -1;
  state = PanelState{};
  transmissions_reset();
  panel_start({ask, cancel, channel_count, channel_row});
  add_service({.exchange_turn = turn,
               .link_found = link_found,
               .between_reads = between_reads,
               .pass_done = pass_done,
               .between_passes = between_passes,
               .link_lost = link_lost,
               .at_exit = web_part_stop,
               .note = note});
  return port;
}

void web_part_links(const WebLinks& l) { links = l; }

void web_part_transmission(const Record& record) { transmissions_take(record); }

void web_part_stop() {
  panel_stop();
  web_stop();
}

}  // namespace qvx::web
