/*
 * Runs a band sweep as a state machine that the caller's loop advances one step() at a time. While
 * sweeping, the phase alternates between tuning the front point and, once the settle time is over,
 * reading it; take() files the reading into the current, peak and average traces and moves the
 * front on. Keys change the cursor, range or state without touching the radio, and a tune that
 * ends the sweep is left to the next step(). set_up() must succeed before start(), as the traces
 * live in arrays of that fixed capacity.
 */
#include "scope/sweep.h"

#include <climits>
#include <new>

namespace qvx::scope {
namespace {

template <typename T>
bool allocate(std::unique_ptr<T[]>& array, int64_t n) {
  array.reset(new (std::nothrow) T[n]);
  return array != nullptr;
}

int16_t tenths(int reported) { return static_cast<int16_t>(-reported * 10); }

}  // namespace

// Takes one to three digits and nothing else: "05" gives -5, while "1234" stops after three digits
// at the 4 and is refused. `dbm` is written only on success.
bool signal_dbm(const char* text, int& dbm) {
  int value = 0, digits = 0;
  for (; text[digits] >= '0' && text[digits] <= '9' && digits < 3; ++digits)
    value = value * 10 + (text[digits] - '0');
  if (digits == 0 || text[digits] != '\0') return false;
  dbm = -value;
  return true;
}

bool Sweep::set_up(int max_points) {
  // Capacity stays 0 until all the arrays are there, so after a failure start() refuses any range.
  capacity_ = 0;
  state_ = SweepState::idle;
  if (max_points <= 0) return false;
  bool ok = allocate(current_, max_points) && allocate(peak_, max_points) && allocate(average_, max_points) &&
            allocate(history_, static_cast<int64_t>(max_points) * AVERAGE_SWEEPS) &&
            allocate(sum_, max_points) && allocate(count_, max_points);
  if (ok) capacity_ = max_points;
  return ok;
}

bool Sweep::start(const FrequencyRange& range, int32_t home_hz, int settle_ms) {
  int points = range.points();
  if (points <= 0 || points > capacity_) return false;
  home_hz_ = home_hz;
  settle_ms_ = settle_ms < 0 ? 0 : settle_ms;
  // The cursor starts where the receiver was, when that is in the range.
  restart(range, home_hz >= range.low_hz && home_hz <= range.high_hz ? home_hz : range.low_hz);
  state_ = SweepState::sweeping;
  return true;
}

// A new range: the traces start empty, the cursor goes to the point nearest
// `keep_hz`, and the sweep begins at the range's start.
void Sweep::restart(const FrequencyRange& range, int32_t keep_hz) {
  range_ = range;
  points_ = range.points();
  for (int i = 0; i < points_; ++i) {
    current_[i] = peak_[i] = average_[i] = NO_LEVEL;
    sum_[i] = 0;
    count_[i] = 0;
  }
  for (int s = 0; s < AVERAGE_SWEEPS; ++s)
    for (int i = 0; i < points_; ++i) history_[static_cast<int64_t>(s) * capacity_ + i] = NO_READING;
  // Half a step is added to round to the nearest point: 13,000 Hz above the start with a step of
  // 5,000 gives 15,500 / 5,000 = 3. The next line clamps a frequency outside the range to one of
  // its ends.
  int64_t nearest = (static_cast<int64_t>(keep_hz) - range.low_hz + range.step_hz / 2) / range.step_hz;
  cursor_ = nearest < 0 ? 0 : nearest >= points_ ? points_ - 1 : static_cast<int>(nearest);
  front_ = 0;
  sweeps_ = 0;
  slot_ = 0;
  // Drops a settle under way, so that a reading of the old range's frequency is not filed under
  // the new first point.
  phase_ = Phase::tune;
}

StepResult Sweep::step(SweepRadio& radio) {
  if (state_ == SweepState::finishing) return finish(radio);
  if (state_ != SweepState::sweeping) return StepResult::nothing;
  if (phase_ == Phase::tune) {
    if (front_ == 0) sweep_start_ms_ = radio.wall_ms();
    RadioResult r = radio.tune(range_.point(front_));
    if (r == RadioResult::lost) {
      state_ = SweepState::lost;
      return StepResult::lost;
    }
    // A frequency the unit refuses (a cellular one) is a point without a reading.
    if (r == RadioResult::refused) return take(0, false);
    read_at_ = radio.now_ms() + settle_ms_;
    phase_ = Phase::settle;
    return StepResult::tuned;
  }
  if (radio.now_ms() < read_at_) return StepResult::waiting;
  int dbm = 0;
  RadioResult r = radio.read_signal(dbm);
  if (r == RadioResult::lost) {
    state_ = SweepState::lost;
    return StepResult::lost;
  }
  phase_ = Phase::tune;
  return take(dbm, r == RadioResult::ok);
}

// The reading of the point at the front, then on to the next point (and,
// after the last, the next sweep).
StepResult Sweep::take(int dbm, bool valid) {
  int i = front_;
  uint8_t reported = NO_READING;
  // Clamped to 0 to 254, since 255 marks a missing reading: -300 is kept as 254 and +3 as 0.
  if (valid) reported = static_cast<uint8_t>(dbm > 0 ? 0 : dbm < -(NO_READING - 1) ? NO_READING - 1 : -dbm);
  uint8_t& slot = history_[static_cast<int64_t>(slot_) * capacity_ + i];
  // The slot still holds the point's reading from AVERAGE_SWEEPS sweeps ago; it leaves the sum
  // before being overwritten, so the average needs no pass over the history.
  if (slot != NO_READING) {
    sum_[i] = static_cast<uint16_t>(sum_[i] - slot);
    --count_[i];
  }
  slot = reported;
  if (valid) {
    // The sum is in whole dB, at most 8 * 254 = 2032. The mean below scales it to tenths: 85, 86
    // and 86 sum to 257, and (2570 + 1) / 3 = 857 stands for -85.7 dBm.
    sum_[i] = static_cast<uint16_t>(sum_[i] + reported);
    ++count_[i];
  }
  current_[i] = valid ? tenths(reported) : NO_LEVEL;
  if (valid && (peak_[i] == NO_LEVEL || current_[i] > peak_[i])) peak_[i] = current_[i];
  // The mean of the readings, to the nearest tenth of a dB.
  average_[i] = count_[i] ? static_cast<int16_t>(-((sum_[i] * 10 + count_[i] / 2) / count_[i])) : NO_LEVEL;
  phase_ = Phase::tune;
  if (++front_ < points_) return StepResult::read;
  // The front returns to 0 but the traces stay, so the caller can use the finished sweep before
  // the next step().
  front_ = 0;
  ++sweeps_;
  slot_ = (slot_ + 1) % AVERAGE_SWEEPS;
  return StepResult::sweep_done;
}

StepResult Sweep::finish(SweepRadio& radio) {
  // A refused tune still ends as finished; only a lost link is told apart.
  if (radio.tune(final_hz_) == RadioResult::lost) {
    state_ = SweepState::lost;
    return StepResult::lost;
  }
  state_ = SweepState::finished;
  return StepResult::finished;
}

int64_t Sweep::due_ms() const {
  if (state_ == SweepState::finishing) return 0;
  if (state_ != SweepState::sweeping) return INT64_MAX;
  return phase_ == Phase::settle ? read_at_ : 0;
}

void Sweep::move_cursor(int points) {
  if (points_ <= 0) return;
  int64_t c = static_cast<int64_t>(cursor_) + points;
  cursor_ = c < 0 ? 0 : c >= points_ ? points_ - 1 : static_cast<int>(c);
}

void Sweep::move_cursor_columns(int delta, int columns) {
  if (points_ <= 0 || columns <= 0) return;
  if (points_ <= columns) {
    move_cursor(delta);
    return;
  }
  int column = column_of(cursor_, points_, columns) + delta;
  column = column < 0 ? 0 : column >= columns ? columns - 1 : column;
  int first = 0, end = 0;
  column_points(column, points_, columns, first, end);
  // The first point stands if the column has no readings; equal levels keep the earlier point.
  cursor_ = first;
  for (int i = first; i < end; ++i)
    if (current_[i] != NO_LEVEL && (current_[cursor_] == NO_LEVEL || current_[i] > current_[cursor_]))
      cursor_ = i;
}

void Sweep::cursor_to_strongest() {
  int best = -1;
  for (int i = 0; i < points_; ++i)
    if (current_[i] != NO_LEVEL && (best < 0 || current_[i] > current_[best])) best = i;
  if (best >= 0) cursor_ = best;
}

// A range of more points than the arrays hold (a finer step, a wider span
// than the sweep was set up for) is refused, as start() refuses it.
bool Sweep::retune(const FrequencyRange& range) {
  if (range.low_hz == range_.low_hz && range.high_hz == range_.high_hz && range.step_hz == range_.step_hz)
    return false;
  if (range.points() > capacity_) return false;
  // cursor_hz() is worked out before restart() replaces the range. The state is left alone, so a
  // paused sweep stays paused, with empty traces.
  restart(range, cursor_hz());
  return true;
}

bool Sweep::zoom_in() {
  if (state_ != SweepState::sweeping && state_ != SweepState::paused) return false;
  int64_t span = range_.high_hz - range_.low_hz;
  // Half the span must still hold a step: at 25,000 Hz a span of 50,000 may halve, one of 40,000
  // may not.
  if (span / 2 < range_.step_hz) return false;
  return retune(range_around(cursor_hz(), span / 2, range_.step_hz));
}

bool Sweep::zoom_out() {
  if (state_ != SweepState::sweeping && state_ != SweepState::paused) return false;
  int64_t span = range_.high_hz - range_.low_hz;
  int64_t wider = span > 0 ? 2 * span : range_.step_hz;
  return retune(range_around(cursor_hz(), wider, range_.step_hz));
}

bool Sweep::change_step(int direction) {
  if (state_ != SweepState::sweeping && state_ != SweepState::paused) return false;
  int32_t centre = cursor_hz();
  int64_t span = range_.high_hz - range_.low_hz;
  int32_t chosen = 0;
  // Relies on SWEEP_STEPS rising: going finer runs through the list and keeps the last match,
  // going coarser stops at the first. `chosen` left at 0 means no step fits.
  for (int32_t step : SWEEP_STEPS) {
    if (!step_on_raster(centre, step)) continue;
    if (direction < 0 && step < range_.step_hz) chosen = step;  // the largest below
    if (direction > 0 && step > range_.step_hz && step <= span) {
      chosen = step;  // the smallest above
      break;
    }
  }
  return chosen && retune(range_around(centre, span, chosen));
}

void Sweep::clear_peak() {
  // A point without a current reading gets NO_LEVEL, and take() sets its peak from the next valid
  // one.
  for (int i = 0; i < points_; ++i) peak_[i] = current_[i];
}

void Sweep::toggle_pause() {
  if (state_ == SweepState::sweeping)
    state_ = SweepState::paused;
  else if (state_ == SweepState::paused)
    state_ = SweepState::sweeping;
}

void Sweep::tune_to_cursor() {
  if (state_ != SweepState::sweeping && state_ != SweepState::paused) return;
  final_hz_ = cursor_hz();
  state_ = SweepState::finishing;
}

void Sweep::back() {
  if (state_ != SweepState::sweeping && state_ != SweepState::paused) return;
  final_hz_ = home_hz_;
  // Without a home frequency there is nothing to tune to, so the sweep ends here with no further
  // step().
  state_ = home_hz_ ? SweepState::finishing : SweepState::finished;
}

void Sweep::stop() {
  if (state_ != SweepState::idle) state_ = SweepState::finished;
}

ChartInput Sweep::chart_input(const ChannelList* channels, ChartScale scale) const {
  // The chart gets pointers into the sweep's own arrays, not copies: they show later readings and
  // last until set_up() replaces the arrays.
  ChartInput in;
  in.first_hz = range_.low_hz;
  in.step_hz = range_.step_hz;
  in.points = points_;
  in.current = current_.get();
  in.peak = peak_.get();
  in.average = average_.get();
  in.cursor = cursor_;
  bool on = state_ == SweepState::sweeping || state_ == SweepState::paused;
  in.front = on ? front_ : -1;
  in.sweeps = sweeps_;
  in.activity = state_ == SweepState::sweeping ? ChartActivity::sweeping
                : state_ == SweepState::paused ? ChartActivity::paused
                                               : ChartActivity::stopped;
  in.channels = channels;
  in.scale = scale;
  return in;
}

}  // namespace qvx::scope
