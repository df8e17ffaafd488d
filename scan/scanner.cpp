// The scanner's decisions on one target: tune it, let the squelch settle,
// judge it active or not, hold on it. scan/scan_targets.cpp chooses the
// targets.
#include "scan/scanner.h"

namespace qvx {

Step Scanner::ask(Action action) {
  step_ = Step{};
  step_.action = action;
  if (action == Action::tune) step_.hz = target_.hz;
  if (action == Action::set_mode) step_.mode = target_.mode;
  pending_ = true;
  return step_;
}

Step Scanner::next(int64_t now) {
  if (pending_) return step_;
  for (;;) {
    switch (phase_) {
      case Phase::idle:
        return Step{};
      case Phase::choose:
        if (!choose(now)) return Step{};
        break;
      case Phase::tune:
        return ask(Action::tune);
      case Phase::set_mode:
        if (target_.mode != receiver_mode_) return ask(Action::set_mode);
        tuned();
        break;
      case Phase::settle:
        // The status the receiver gives within the settle time may still be
        // the last channel's.
        if (now < settle_until_) return Step{Action::wait_settle, 0, 0, settle_until_};
        phase_ = visit_ == Visit::back ? Phase::hold : Phase::first_status;
        break;
      case Phase::first_status:
      case Phase::second_status:
        return ask(Action::read_status);
      case Phase::tone_status:
      case Phase::tone_read:
      case Phase::dcs_select:
        if (now >= tone_until_) {
          visit_done(now);
          break;
        }
        if (phase_ == Phase::tone_status) return ask(Action::read_status);
        if (phase_ == Phase::dcs_select) return ask(Action::select_dcs);
        return ask(target_.ctcss != NO_TONE ? Action::read_ctcss : Action::read_dcs);
      case Phase::hold:
        if (hold_over(now)) {
          resume(now);
          break;
        }
        if (!held_target_.priority && look_due(now) && start_look(now)) break;
        return ask(Action::normal_pass);
    }
  }
}

void Scanner::observe(const Observation& seen, int64_t now) {
  if (!pending_) return;
  pending_ = false;
  switch (phase_) {
    case Phase::tune:
      if (!seen.ok) return refused("the frequency", now);
      settle_until_ = now + settle_ms_;
      phase_ = Phase::set_mode;
      return;
    case Phase::set_mode:
      if (!seen.ok) return refused("the mode", now);
      receiver_mode_ = target_.mode;
      settle_until_ = now + settle_ms_;
      return tuned();
    case Phase::first_status:
      // One open status right after a tune may be the last channel's.
      if (seen.ok && seen.squelch_open)
        phase_ = Phase::second_status;
      else
        visit_done(now);
      return;
    case Phase::second_status:
      if (seen.ok && seen.squelch_open) return open_twice(seen, now);
      return visit_done(now);
    case Phase::tone_status:
      if (!seen.ok) return;  // no reading: ask again, within the tone time
      if (!seen.squelch_open) return visit_done(now);
      return tone_next(seen);
    case Phase::tone_read:
      if (code_matches(seen)) return stop_on(now);
      phase_ = Phase::tone_status;
      return;
    case Phase::dcs_select:
      if (!seen.ok) return visit_done(now);  // no DCS decoder: the code cannot match
      dcs_selected_ = true;
      phase_ = Phase::tone_status;
      return;
    case Phase::hold:
      return hold_seen(seen, now);
    case Phase::idle:
    case Phase::choose:
    case Phase::settle:
      return;
  }
}

void Scanner::visit(const ScanTarget& t, Visit why) {
  target_ = t;
  visit_ = why;
  dcs_selected_ = false;
  phase_ = Phase::tune;
}

void Scanner::tuned() {
  if (visit_ == Visit::scan) ++pass_tuned_;
  phase_ = Phase::settle;
}

void Scanner::visit_done(int64_t now) {
  if (visit_ != Visit::look) {
    phase_ = Phase::choose;
    return;
  }
  if (!next_look_target()) end_look(now);
}

// Reported and passed by for this pass: never asked again and again.
void Scanner::refused(const char* what, int64_t now) {
  push(ScanEventKind::skipped, target_, what);
  mark_skipped(target_);
  if (visit_ == Visit::back)
    resume(now);  // the channel held on can no longer be tuned: the scan goes on
  else
    visit_done(now);
}

void Scanner::open_twice(const Observation& seen, int64_t now) {
  if (target_.ctcss == NO_TONE && target_.dcs == NO_CODE) return stop_on(now);
  tone_until_ = now + tone_ms_;
  tone_next(seen);
}

// The decoder is read only while the status shows it has something; a DCS
// code needs the NRZ decoder on DCS, selected once a visit.
void Scanner::tone_next(const Observation& seen) {
  if (target_.ctcss != NO_TONE)
    phase_ = seen.ctcss_active ? Phase::tone_read : Phase::tone_status;
  else if (!seen.dcs_decoder && !dcs_selected_)
    phase_ = Phase::dcs_select;
  else
    phase_ = seen.nrz_active ? Phase::tone_read : Phase::tone_status;
}

bool Scanner::code_matches(const Observation& seen) const {
  if (!seen.ok) return false;
  return target_.ctcss != NO_TONE ? seen.ctcss_tenths == target_.ctcss : seen.dcs_code == target_.dcs;
}

void Scanner::stop_on(int64_t now) {
  if (visit_ == Visit::look) {
    look_at_ = -1;
    next_look_ms_ = now + interval_ms_;
  }
  if (held_) {
    // A priority channel takes over: the scan comes back to the channel it
    // interrupted before it goes on.
    push(ScanEventKind::resumed, held_target_);
    revisit_ = true;
  }
  if (target_.bank < 0 && first_find(target_.index)) push(ScanEventKind::found, target_);
  held_target_ = target_;
  held_ = true;
  closed_since_ = -1;
  phase_ = Phase::hold;
  push(ScanEventKind::stopped_on, target_);
}

bool Scanner::hold_over(int64_t now) const {
  if (held_target_.bank >= 0 && locked_out((*lists_[held_target_.bank])[held_target_.index])) return true;
  return closed_since_ >= 0 && now - closed_since_ >= hold_ms_;
}

// Off a priority channel, just listened to: the next look comes an
// interval later.
void Scanner::resume(int64_t now) {
  if (held_target_.priority) next_look_ms_ = now + interval_ms_;
  push(ScanEventKind::resumed, held_target_);
  held_ = false;
  phase_ = Phase::choose;
}

// The hold runs from the first closed squelch the normal pass reads; an
// open one starts it again.
void Scanner::hold_seen(const Observation& seen, int64_t now) {
  if (!seen.ok) return;
  if (seen.squelch_open)
    closed_since_ = -1;
  else if (closed_since_ < 0)
    closed_since_ = now;
}

void Scanner::push(ScanEventKind kind, const ScanTarget& t, const char* why) {
  if (event_count_ == EVENTS) {  // not drained: the oldest goes
    event_head_ = (event_head_ + 1) % EVENTS;
    --event_count_;
  }
  ScanEvent& e = events_[(event_head_ + event_count_) % EVENTS];
  e.kind = kind;
  e.target = t;
  e.why = why;
  ++event_count_;
}

bool Scanner::take_event(ScanEvent* event) {
  if (event_count_ == 0) return false;
  *event = events_[event_head_];
  event_head_ = (event_head_ + 1) % EVENTS;
  --event_count_;
  return true;
}

void Scanner::stop_scan(const char* why) {
  phase_ = Phase::idle;
  pending_ = false;
  held_ = false;
  why_ = why;
  push(ScanEventKind::ended, ScanTarget{}, why);
}

void Scanner::end() {
  phase_ = Phase::idle;
  pending_ = false;
  held_ = false;
  why_ = nullptr;
  event_count_ = 0;
}

void Scanner::link_lost() {
  pending_ = false;
  receiver_mode_ = -1;
  if (phase_ == Phase::idle) return;
  look_at_ = -1;
  if (held_) {
    closed_since_ = -1;
    visit(held_target_, Visit::back);
  } else if (visit_ == Visit::scan && phase_ != Phase::choose) {
    visit(target_, Visit::scan);
  } else {
    phase_ = Phase::choose;  // a look while scanning is given up; the next one comes in time
  }
}

void Scanner::link_found(int receiver_mode, int64_t now) {
  receiver_mode_ = receiver_mode;
  next_look_ms_ = now + interval_ms_;
}

const Channel* Scanner::current_channel() const {
  if (!scanning() || target_.bank < 0) return nullptr;
  return &(*lists_[target_.bank])[target_.index];
}

}  // namespace qvx
