// The scanner: which channel or frequency to tune next, and when the scan
// stops, holds and goes on. It is a decision engine only: it sends nothing
// and reads no clock. A calling loop asks it for the next step, performs
// that step with the receiver commands and tells it what the receiver
// answered, with the time in monotonic milliseconds:
//
//   for (;;) {
//     Step s = scanner.next(now_ms);
//     switch (s.action) {
//       case Action::tune:        rc = Write_frequency(s.hz); break;
//       case Action::set_mode:    rc = the mode command for s.mode; break;
//       case Action::select_dcs:  rc = Enable_DCS_mode(); break;
//       case Action::read_status: rc = Read_status(); break;
//       case Action::read_ctcss:  rc = Read_CTCSS(); break;
//       case Action::read_dcs:    rc = Read_DCS(); break;
//       case Action::normal_pass: rc = reads(); break;     // the panel's own pass
//       case Action::wait_settle: ...                      // keys, screen; next() again at s.until_ms
//       case Action::stopped:     ...                      // not scanning: why()
//     }
//     if (rc == RC_TIMEOUT) { scanner.link_lost(); leave; }
//     scanner.observe(receiver_observation(rc is RC_ACK/RC_FRAME_OK/0), now_ms);
//     while (scanner.take_event(&e)) log and show e;
//   }
//
// The contract the loop keeps:
// - Every step but wait_settle and stopped wants exactly one observe()
//   before the next next(); until then next() gives the same step again.
// - wait_settle sends nothing: the loop does whatever else it has to (keys,
//   the screen, the network) and calls next() again; the engine never makes
//   it wait for anything else. With the settle time 0 there is no such step.
// - Observation.ok: for tune, set_mode and select_dcs the receiver's FB
//   (RC_ACK); for the reads a decoded reply. A lost link (RC_TIMEOUT) is
//   not observed: the loop calls link_lost() and ends with the control
//   phase; the scan is kept, and the next control phase calls link_found()
//   and goes on from the same channel.
// - Events (take_event) are drained after each next() and observe().
// - The lists stay loaded and the same size while the scan runs (a reload:
//   end() and begin() again). Their marks may change: a lockout takes effect
//   at once, a new or removed priority mark after marks_changed().
//
// What it costs: allocation only in begin() (and in marks_changed() when
// there are more priority channels than before); next() and observe() do
// no more than a few comparisons, and ask for the fewest exchanges: a quiet
// channel takes one tune (and the mode command only when the mode differs
// from the receiver's) and one status read; a second status read only when
// the first shows the squelch open, since a status right after a tune may
// still be the last channel's; a decoder read only once the squelch read
// open twice and the status shows a tone or code detected.
//
// docs/channel-lists.md describes how the scanner decides, for operators.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "commands/frequency_range.h"
#include "scan/channel_list.h"
#include "scan/tones.h"

namespace qvx {

// The command line's defaults: --scan-settle MS, --scan-hold SECONDS,
// --priority-interval SECONDS.
constexpr int SCAN_SETTLE_MS = 0;
constexpr double SCAN_HOLD_S = 2.0;
constexpr double PRIORITY_INTERVAL_S = 2.0;
// A CTCSS or DCS decoder names a tone within a few hundred milliseconds of
// the carrier; a channel whose code has not matched by then is passed by.
constexpr double TONE_TIMEOUT_S = 0.3;

struct ScanSettings {
  int settle_ms = SCAN_SETTLE_MS;  // after a tune, before the status is read
  double hold_s = SCAN_HOLD_S;     // squelch closed this long: the scan goes on
  double priority_interval_s = PRIORITY_INTERVAL_S;
  double tone_timeout_s = TONE_TIMEOUT_S;
};

// list: the channels of one list, or of every list in order. search: a
// range (commands/frequency_range.h), with the lists' priority channels looked at as
// in a list scan. priority: a priority watch, only the channels marked P,
// in turn (Hamlib's `g PRIO 0`).
enum class ScanKind : uint8_t { list, search, priority };

// Which of the loaded lists (banks) a scan takes.
constexpr int ALL_BANKS = -1;

struct ScanPlan {
  ScanKind kind = ScanKind::list;
  ChannelList* const* lists = nullptr;  // every loaded list, in order; copied by begin()
  int list_count = 0;
  int bank = ALL_BANKS;  // the list to scan (0 .. list_count-1), or ALL_BANKS
  FrequencyRange range;  // ScanKind::search
};

// The receiver as the control phase found it.
struct ScanReceiver {
  int mode;               // MODE_NFM, MODE_WFM or MODE_AM (state/receiver.h)
  bool cellular_capable;  // false: cellular frequencies are passed by unsent
};

enum class Action : uint8_t {
  tune,         // Write_frequency(hz)
  set_mode,     // Enable_NFM_mode, Enable_WFM_mode or Enable_AM_mode for `mode`
  select_dcs,   // Enable_DCS_mode: a DCS channel is open and the NRZ decoder is on LTR
  wait_settle,  // nothing to send until until_ms
  read_status,  // Read_status
  read_ctcss,   // Read_CTCSS
  read_dcs,     // Read_DCS
  normal_pass,  // the control phase's polling pass: stopped on a channel
  stopped,      // not scanning; why() says why when the scan stopped by itself
};

struct Step {
  Action action = Action::stopped;
  int32_t hz = 0;        // tune
  int mode = 0;          // set_mode
  int64_t until_ms = 0;  // wait_settle
};

// What the receiver answered to the last step. Only the fields of that
// step are read: receiver_observation() fills them all from the state.
struct Observation {
  bool ok = true;              // acknowledged (FB), or a reply decoded
  bool squelch_open = false;   // read_status, normal_pass
  bool ctcss_active = false;   // read_status: a CTCSS tone detected
  bool nrz_active = false;     // read_status: NRZ data (DCS or LTR) detected
  bool dcs_decoder = true;     // read_status: the NRZ decoder is on DCS (nrz_mode)
  int ctcss_tenths = NO_TONE;  // read_ctcss: the tone read
  int dcs_code = NO_CODE;      // read_dcs: the code read
};

// The state's values after a command (state/receiver.h): the status flags,
// the decoder selection and the tone and code texts parsed.
Observation receiver_observation(bool ok);

// A channel of a list, or a point of the searched range.
struct ScanTarget {
  int32_t hz = 0;
  int mode = 0;
  int16_t ctcss = NO_TONE;
  int16_t dcs = NO_CODE;
  int bank = -1;          // the channel's list; -1: a point of the range
  int32_t index = -1;     // the channel's index in its list, or the point's number
  bool priority = false;  // a channel marked P
};

enum class ScanEventKind : uint8_t {
  stopped_on,  // active: the scan holds on `target`; the loop logs the transmission with it
  found,       // a search found `target` active for the first time this run: autostore it
  resumed,     // the scan left `target`, held on: the hold ran out, or a priority channel took over
  skipped,     // the receiver refused `target`'s frequency or mode: passed by for this pass
  ended,       // the scan stopped by itself: `why`
};

struct ScanEvent {
  ScanEventKind kind = ScanEventKind::ended;
  ScanTarget target;
  const char* why = nullptr;  // ended: the reason; skipped: which command was refused
};

class Scanner {
 public:
  // Sets the scan up (the only allocation) and starts it. False, with
  // why(), when there is nothing it could tune: no channel, all locked
  // out, all cellular on a unit without, no priority channel for a watch.
  bool begin(const ScanPlan& plan, const ScanSettings& settings, const ScanReceiver& receiver,
             int64_t now_ms);
  Step next(int64_t now_ms);
  void observe(const Observation& seen, int64_t now_ms);
  bool take_event(ScanEvent* event);
  // The operator's end (a tune, step or F key): no event.
  void end();
  // The exchange was lost: the step is forgotten and the receiver's mode is
  // unknown. After link_found() (or at the next next()) the scan tunes the
  // same channel again; stopped on one, it holds there again, without a
  // second stopped_on.
  void link_lost();
  void link_found(int receiver_mode, int64_t now_ms);
  // A priority mark was set or cleared: the priority channels are found
  // again. False when there was no memory for more; the old ones stay.
  bool marks_changed();

  bool scanning() const { return phase_ != Phase::idle; }
  // The channel or frequency the scan is stopped on (the normal pass runs,
  // but for a priority look away), or nullptr.
  const ScanTarget* held() const { return held_ ? &held_target_ : nullptr; }
  // The target being tuned, looked at or held on; nullptr when not scanning.
  const ScanTarget* current() const { return scanning() ? &target_ : nullptr; }
  // Its channel, or nullptr for a point of the range.
  const Channel* current_channel() const;
  // Why the scan stopped by itself or could not begin; nullptr otherwise.
  const char* why() const { return why_; }

 private:
  enum class Phase : uint8_t {
    idle,
    choose,  // between targets
    tune,
    set_mode,
    settle,
    first_status,
    second_status,
    tone_status,  // open twice, a tone or code to match: until the tone timeout
    tone_read,
    dcs_select,
    hold,  // stopped: normal passes until the squelch has been closed for the hold time
  };
  // Why the target is tuned: a step of the scan, a priority look, or back
  // to the target held on (after a look or a lost link).
  enum class Visit : uint8_t { scan, look, back };
  struct Place {
    int32_t bank;
    int32_t index;
  };
  struct Free {
    void operator()(void* p) const { std::free(p); }
  };
  template <typename T>
  using Block = std::unique_ptr<T[], Free>;
  static constexpr int EVENTS = 8;

  // Choosing (scan/scan_targets.cpp)
  bool choose(int64_t now);
  bool advance();
  int32_t positions() const;
  bool step_cursor();
  bool cursor_target(ScanTarget* t) const;
  bool pass_ended();
  bool eligible(const Channel& c, int bank, int32_t index) const;
  bool point_eligible(int32_t k) const;
  const char* nothing_to_tune() const;
  ScanTarget channel_target(int bank, int32_t index) const;
  ScanTarget point_target(int32_t k) const;
  bool look_due(int64_t now) const;
  bool start_look(int64_t now);
  bool next_look_target();
  void end_look(int64_t now);
  bool build_priority();
  int32_t priority_after(Place p) const;
  bool skipped(int bank, int32_t index) const;
  void mark_skipped(const ScanTarget& t);
  void clear_skipped();
  bool first_find(int32_t k);
  bool allocate(const ScanPlan& plan);

  // Deciding (scan/scanner.cpp)
  Step ask(Action action);
  Step emit(int64_t now);
  void visit(const ScanTarget& t, Visit why);
  void tuned();
  void visit_done(int64_t now);
  void refused(const char* what, int64_t now);
  void open_twice(const Observation& seen, int64_t now);
  void tone_next(const Observation& seen);
  bool code_matches(const Observation& seen) const;
  void stop_on(int64_t now);
  bool hold_over(int64_t now) const;
  void resume(int64_t now);
  void hold_seen(const Observation& seen, int64_t now);
  void push(ScanEventKind kind, const ScanTarget& t, const char* why = nullptr);
  void stop_scan(const char* why);

  // The plan
  ScanKind kind_ = ScanKind::list;
  Block<ChannelList*> lists_;
  int first_bank_ = 0, banks_ = 0;  // the banks scanned (or watched): first_bank_ .. +banks_
  Block<int32_t> offset_;           // each scanned bank's first bit in skipped_
  int32_t channels_ = 0;            // in the banks scanned
  FrequencyRange range_;
  int64_t settle_ms_ = 0, hold_ms_ = 0, interval_ms_ = 0, tone_ms_ = 0;
  bool cellular_capable_ = false;

  // Per pass
  Block<uint8_t> skipped_;  // a bit a channel: refused this pass
  bool any_skipped_ = false;
  int32_t pass_candidates_ = 0, pass_tuned_ = 0;
  // Per run: the search points found once (found events)
  Block<uint8_t> found_;

  // The priority channels, in list order
  Block<Place> priority_;
  int32_t priority_count_ = 0, priority_capacity_ = 0;
  int32_t look_at_ = -1;  // in priority_ during a look
  int64_t next_look_ms_ = 0;

  // Where the scan is: a bank and channel, a point, or (a watch) a place in
  // priority_. revisit_: the next choice takes the cursor itself again.
  int cursor_bank_ = 0;
  int32_t cursor_ = -1;
  bool revisit_ = false;

  // The step under way
  Phase phase_ = Phase::idle;
  Visit visit_ = Visit::scan;
  ScanTarget target_;
  ScanTarget held_target_;  // while held_
  bool held_ = false;
  bool pending_ = false;  // step_ awaits its observation
  Step step_;
  int receiver_mode_ = -1;  // -1: unknown
  int64_t settle_until_ = 0, tone_until_ = 0, closed_since_ = -1;
  bool dcs_selected_ = false;
  const char* why_ = nullptr;

  ScanEvent events_[EVENTS];
  int event_head_ = 0, event_count_ = 0;
};

}  // namespace qvx
