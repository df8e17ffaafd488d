#include "scope/band_scope.h"

#include "commands/commands.h"
#include "control/panel_keys.h"
#include "control/services.h"
#include "control/views.h"
#include "link/codes.h"
#include "platform/platform.h"
#include "scope/scope_export.h"
#include "scope/scope_notice.h"
#include "scope/scope_view.h"
#include "scope/sweep_file.h"
#include "state/receiver.h"

namespace qvx::scope {
namespace {

// The receiver as the engine asks it: a tune and a signal read, one
// exchange each, with the program's clocks.
class ReceiverRadio final : public SweepRadio {
 public:
  RadioResult tune(int32_t hz) override {
    int rc = Write_frequency(hz);
    return rc == RC_TIMEOUT ? RadioResult::lost : rc == RC_ACK ? RadioResult::ok : RadioResult::refused;
  }
  RadioResult read_signal(int& dbm) override {
    int rc = Read_signal_strength();
    if (rc == RC_TIMEOUT) return RadioResult::lost;
    return rc == RC_FRAME_OK && signal_dbm(signal, dbm) ? RadioResult::ok : RadioResult::refused;
  }
  int64_t now_ms() override { return monotonic_ms(); }
  int64_t wall_ms() override { return wall_time_ms(); }
};

// No wait between a tune's reply and the signal read: the line's time
// covers the receiver's settling (band_scope.h).
constexpr int SETTLE_AFTER_REPLY_MS = 0;

struct Part {
  Sweep sweep;
  ReceiverRadio radio;
  ScopeSetup setup;
  const ChannelList* (*channels)() = nullptr;
  ViewId view = -1;           // none headless
  int32_t tuned_hz = 0;       // as the last pass (or the start-up) read it
  bool start_due = false;     // at the next reading that finds the receiver not scanning
  bool waiting_said = false;  // that the sweep waits for the receiver's scan to stop
};
Part part;

void begin(const FrequencyRange& range) {
  part.sweep.start(range, part.tuned_hz, SETTLE_AFTER_REPLY_MS);
  view_open(part.view);
}

void hide() {
  if (scope_view_shown()) view_close();
}

const ChannelList* channels() { return part.channels ? part.channels() : nullptr; }

// The view's hooks.
void draw(bool whole) { draw_scope_view(part.sweep, channels(), whole); }
int key(int code) { return scope_act(scope_action(code), part.sweep) ? VIEW_CLOSE : VIEW_KEPT; }
// Escape, the link lost or the program ending: a sweep under way ends with
// the receiver back where it was; a tune to the cursor already asked for
// is made.
void closed() {
  SweepState state = part.sweep.state();
  if (state == SweepState::sweeping || state == SweepState::paused) part.sweep.back();
}

View scope_view() {
  View v;
  v.draw = draw;
  v.key = key;
  v.closed = closed;
  v.keys = SCOPE_KEYS;
  v.key_count = SCOPE_KEY_LINES;
  v.title = "Band scope";
  // Over the channel markers: the readout and the traces stay in sight.
  v.notice_row = 2;
  return v;
}

void take_reading(const PassReading& reading) {
  part.tuned_hz = reading.frequency;
  scope_notice_age(reading.ticks);
  if (!part.start_due) return;
  if (reading.scanning) {
    if (!part.waiting_said) scope_notice("Band scope: waiting for the receiver's scan to stop (O)");
    part.waiting_said = true;
    return;
  }
  part.start_due = false;
  if (part.waiting_said) scope_notice(nullptr);
  part.waiting_said = false;
  FrequencyRange range;
  if (scope_range_for(reading.frequency, range)) begin(range);
}

int take_pass() {
  Sweep& s = part.sweep;
  if (!s.drives_receiver()) return PASS_NOT_TAKEN;
  scope_notice_age(clock());
  switch (s.step(part.radio)) {
    case StepResult::sweep_done:
      if (sweep_file_wanted()) sweep_file_append(s.sweep_start_ms(), s.range(), s.current());
      break;
    case StepResult::finished:
      hide();
      return PASS_TAKEN_LAST;
    case StepResult::lost:
      return RC_TIMEOUT;
    default:
      break;
  }
  return PASS_TAKEN;
}

// A --sweep run sweeps again once the link is back, unless the operator
// had left the scope: an unattended survey goes on after a lost link.
void link_lost() {
  SweepState state = part.sweep.state();
  if (part.setup.range_given && state != SweepState::idle && state != SweepState::finished)
    part.start_due = true;
  part.sweep.stop();
}

void at_exit() { sweep_file_close(); }

}  // namespace

bool scope_add_key() {
  return add_panel_key_row(
      {{{'B', "B", scope_open, 0}}, "band scope: signal over --sweep's range or 1 MHz around", "band scope"});
}

bool scope_start(const ScopeSetup& setup, const ChannelList* (*loaded)()) {
  if (!part.sweep.set_up() || !scope_export_set_up(part.sweep.capacity())) return false;
  part.setup = setup;
  part.channels = loaded;
  part.view = setup.headless ? -1 : add_view(scope_view());
  part.start_due = setup.range_given;
  add_service({.link_found = take_reading,
               .take_pass = take_pass,
               .pass_done = take_reading,
               .link_lost = link_lost,
               .at_exit = at_exit});
  return true;
}

bool scope_range_for(int32_t tuned_hz, FrequencyRange& range) {
  if (part.setup.range_given) {
    range = part.setup.range;
    return true;
  }
  Band band{};
  int32_t step = raster_step(tuned_hz);
  if (!band_of(tuned_hz, band) || step == 0) return false;
  range = range_around(tuned_hz, SCOPE_SPAN_HZ, step);
  return range.points() > 1;
}

int scope_open(int) {
  if (scanning()) {
    scope_notice("Band scope: the receiver is scanning; stop its scan (O) first");
    return 0;
  }
  FrequencyRange range;
  if (!scope_range_for(part.tuned_hz, range)) return 0;
  services_operator_tunes();  // the sweep takes the receiver: the program's own scan ends
  begin(range);
  return 0;
}

Sweep& scope_sweep() { return part.sweep; }

bool scope_view_shown() { return part.view >= 0 && view_current() == part.view; }

void scope_reset() {
  part.sweep.stop();
  part.setup = ScopeSetup{};
  part.channels = nullptr;
  part.view = -1;
  part.tuned_hz = 0;
  part.start_due = part.waiting_said = false;
  sweep_file_reset();
  scope_notice_reset();
}

}  // namespace qvx::scope
