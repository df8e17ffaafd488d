/*
 * Plays the traffic on one channel with four timers: squelch toggle, decoder lock, signal step and
 * next digit, each at infinity when nothing is due. advance runs the due events in time order, and
 * each handler updates the heard state or the digit list and sets its timers again. All random
 * choices come from one generator, so adding, removing or reordering a draw changes the rest of
 * the schedule for a given seed. In the quiet scenario the timers stay at infinity and no event
 * runs.
 */
#include "sim/activity.h"

#include <algorithm>
#include <limits>

namespace qvx::sim {

namespace {

constexpr double NEVER = std::numeric_limits<double>::infinity();
constexpr double SIGNAL_STEP_S = 0.25;
constexpr int KEY_UP_PERCENT = 15;  // short transmissions: a key-up, no digits

constexpr int TONES[] = {670, 719, 885, 1000, 1035, 1230, 1235, 1318, 1514, 1862, 2035, 2503};
// Written without the leading zero, which C++ would read as octal: 023 would be 19, not 23.
constexpr int DCS_CODES[] = {23, 25, 31, 65, 131, 245, 411, 503, 606, 754};

}  // namespace

Activity::Activity(Scenario scenario, uint32_t seed)
    : scenario_(scenario), rng_(seed), toggle_at_(NEVER), lock_at_(NEVER), step_at_(NEVER), digit_at_(NEVER) {
  if (scenario_ != Scenario::lively) return;
  // A third of the stations send a tone, a third NRZ data, a third nothing.
  for (int i = 0; i < STATIONS; ++i) stations_[i] = make_station(i % 3);
  // Something happens soon after start, so a demo does not begin in silence.
  toggle_at_ = uniform(0.5, 2.0);
}

Station Activity::make_station(int kind) {
  Station s;
  s.signal = pick(45, 105);
  if (pick(0, 1)) {
    s.ani.resize(static_cast<size_t>(pick(3, 4)));
    for (uint8_t& d : s.ani) d = static_cast<uint8_t>(pick(0, 9));
  }
  if (kind == 0) {
    s.ctcss_tenths = TONES[pick(0, std::size(TONES) - 1)];
  } else if (kind == 1) {
    s.nrz = true;
    s.dcs_code = DCS_CODES[pick(0, std::size(DCS_CODES) - 1)];
    s.ltr = {pick(0, 9), pick(1, 20), pick(1, 20), pick(1, 254), pick(1, 20)};
  }
  return s;
}

double Activity::uniform(double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(rng_);
}
// Both ends are included, so the last index of an array is its size minus one.
int Activity::pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

void Activity::advance(double now, std::vector<DtmfTone>& digits) {
  for (;;) {
    double t = std::min({toggle_at_, lock_at_, step_at_, digit_at_});
    // An event due exactly at now still runs. Handlers receive the event's own time t rather than
    // now, so a late call catches up without shifting the schedule.
    if (t > now) return;
    // On a tie the toggle goes first, and end_transmission then cancels the other timers, so
    // nothing more comes from a transmission that has ended.
    if (t == toggle_at_) {
      if (heard_.squelch_open)
        end_transmission(t);
      else
        begin_transmission(t);
    } else if (t == lock_at_) {
      lock_decoders();
    } else if (t == step_at_) {
      step_signal(t);
    } else {
      send_digit(t, digits);
    }
  }
}

void Activity::begin_transmission(double t) {
  talking_ = &stations_[pick(0, STATIONS - 1)];
  heard_ = Heard{};
  heard_.squelch_open = true;
  heard_.audio = true;
  // A station at 45 with a draw of -6 would give 39 and is held at 40.
  heard_.signal = std::clamp(talking_->signal + pick(-6, 6), 40, NOISE_FLOOR);
  bool key_up = pick(0, 99) < KEY_UP_PERCENT;
  toggle_at_ = t + (key_up ? uniform(0.6, 1.5) : uniform(3.0, 12.0));
  // The decoders need a moment on the carrier before they report.
  lock_at_ = t + uniform(0.2, 0.7);
  step_at_ = t + SIGNAL_STEP_S;
  group_.clear();
  // digit_at_ is still NEVER here, from the constructor or end_transmission, so a transmission
  // that takes neither branch sends no digits.
  if (!key_up && !talking_->ani.empty() && pick(0, 99) < 70) {
    group_.assign(talking_->ani.rbegin(), talking_->ani.rend());  // sent from the back
    digits_left_ = static_cast<int>(group_.size());
    digit_at_ = t + uniform(0.3, 0.8);
  } else if (!key_up && pick(0, 1)) {
    digits_left_ = pick(2, 6);
    digit_at_ = t + uniform(0.6, 1.5);
  }
}

void Activity::lock_decoders() {
  heard_.ctcss_tenths = talking_->ctcss_tenths;
  heard_.nrz = talking_->nrz;
  heard_.dcs_code = talking_->dcs_code;
  heard_.ltr = talking_->ltr;
  lock_at_ = NEVER;
}

void Activity::end_transmission(double t) {
  heard_ = Heard{};
  toggle_at_ = t + uniform(1.5, 6.0);
  lock_at_ = NEVER;
  step_at_ = NEVER;
  digit_at_ = NEVER;
}

void Activity::step_signal(double t) {
  heard_.signal = std::clamp(heard_.signal + pick(-4, 4), 40, NOISE_FLOOR);
  if (pick(0, 99) < 8) heard_.audio = !heard_.audio;  // pauses in speech
  step_at_ = t + SIGNAL_STEP_S;
}

void Activity::send_digit(double t, std::vector<DtmfTone>& digits) {
  // Mostly the twelve keys of a telephone pad; A to D now and then.
  static constexpr uint8_t PAD[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 14, 15, 10, 11, 12, 13};
  if (!group_.empty()) {
    digits.push_back({t, group_.back()});
    group_.pop_back();
  } else {
    digits.push_back({t, PAD[pick(0, 99) < 90 ? pick(0, 11) : pick(12, 15)]});
  }
  if (--digits_left_ > 0) {
    digit_at_ = t + uniform(0.35, 0.6);
  } else {
    // A fixed group is used up by now, so the next one is drawn from PAD.
    digits_left_ = pick(2, 6);
    digit_at_ = t + uniform(2.3, 4.0);
  }
}

}  // namespace qvx::sim
