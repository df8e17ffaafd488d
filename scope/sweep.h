// The sweep engine: steps the receiver through a range, point by point
// (tune, let it settle, read the signal strength), and keeps what the band
// scope shows: the current sweep, a peak hold and the average of the last
// AVERAGE_SWEEPS sweeps, with a cursor on one point.
//
// The contract with the loop that drives it (the control phase's hook, in
// place of the polling pass while drives_receiver()):
// - set_up() once, before the loop: it allocates every array a sweep needs;
//   nothing is allocated after it.
// - step() as often as the loop turns. Each call makes at most one exchange
//   with the receiver (one tune or one signal read, through SweepRadio), so
//   the loop takes keys and redraws between any two; a point costs exactly
//   one tune and one read. While the receiver settles step() makes none and
//   says `waiting`; due_ms() tells when it next has something to do.
// - When step() says `sweep_done`, current() holds the whole sweep just
//   finished and sweep_start_ms() its start, until the next step().
// - The keys act at once and make no exchange: the next step() does what
//   they ask. Zoom and step changes start the sweep afresh on the new range
//   (the traces cleared, the cursor on the same frequency). tune_to_cursor()
//   and back() end the sweep: the next step() tunes the receiver to the
//   cursor or back to the frequency it had before, and says `finished`.
// - `lost` (the receiver no longer answers) ends it at once, as a lost link
//   ends the control phase.
#pragma once

#include <cstdint>
#include <memory>

#include "scope/chart.h"
#include "scope/sweep_range.h"

namespace qvx::scope {

// Sweeps in the average.
constexpr int AVERAGE_SWEEPS = 8;
// Time for the synthesizer and the signal detector to settle after a tune:
// a few milliseconds, and the read request itself takes about 8 ms on the line.
constexpr int DEFAULT_SETTLE_MS = 10;

enum class RadioResult : uint8_t { ok, refused, lost };

// What the engine asks of the receiver and the clock. The program's face
// runs Write_frequency and Read_signal_strength (RC_ACK and RC_FRAME_OK:
// ok; RC_TIMEOUT: lost; anything else: refused); the tests script it.
class SweepRadio {
 public:
  virtual RadioResult tune(int32_t hz) = 0;
  virtual RadioResult read_signal(int& dbm) = 0;  // -85 for -85 dBm
  // Never runs backwards; the settle time is counted on it, so its
  // resolution is the settle's: the tick clock (1/18.2 s) would stretch a
  // 10 ms settle to a tick.
  virtual int64_t now_ms() = 0;
  virtual int64_t wall_ms() = 0;  // UTC: the sweeps' start times

 protected:
  ~SweepRadio() = default;
};

// The receiver's signal text (state/receiver.h `signal`: "85" for -85 dBm,
// "120", "05") in dBm; false when the text is no reading.
bool signal_dbm(const char* text, int& dbm);

enum class SweepState : uint8_t { idle, sweeping, paused, finishing, finished, lost };
// What one step() did.
enum class StepResult : uint8_t { nothing, waiting, tuned, read, sweep_done, finished, lost };

class Sweep {
 public:
  // Arrays for sweeps of up to `max_points` points. False when the memory
  // is not there.
  bool set_up(int max_points = RANGE_MAX_POINTS);
  int capacity() const { return capacity_; }
  // Starts sweeping `range` (at most capacity() points). `home_hz` is where
  // back() returns the receiver; 0: nowhere.
  bool start(const FrequencyRange& range, int32_t home_hz, int settle_ms = DEFAULT_SETTLE_MS);
  StepResult step(SweepRadio& radio);
  // When step() next has something to do, on SweepRadio's now_ms clock: 0
  // at once, INT64_MAX not before a key.
  int64_t due_ms() const;
  // Whether the engine drives the receiver (sweeping or finishing): while it
  // does, the loop runs step() instead of the polling pass.
  bool drives_receiver() const { return state_ == SweepState::sweeping || state_ == SweepState::finishing; }

  // The keys.
  void move_cursor(int points);
  // Left and right on the chart: to the next column of `columns` (the
  // chart's width in points, ChartLayout::columns), onto the strongest
  // point it shows.
  void move_cursor_columns(int delta, int columns);
  void cursor_to_strongest();
  bool zoom_in();  // half the span around the cursor; false when it cannot narrow
  // Twice the span, within the cursor's band; false when it cannot widen,
  // or the wider range would be more points than capacity().
  bool zoom_out();
  // The next finer (direction < 0) or coarser step of SWEEP_STEPS that the
  // cursor's raster allows; false when there is none, or the finer step
  // would make more points than capacity().
  bool change_step(int direction);
  void clear_peak();  // the peak hold starts again from the current sweep
  void toggle_pause();
  void tune_to_cursor();
  void back();
  // Ends the sweep at once with no exchange, the receiver where the sweep
  // left it (the link lost, the program ending).
  void stop();

  SweepState state() const { return state_; }
  const FrequencyRange& range() const { return range_; }
  int points() const { return points_; }
  int cursor() const { return cursor_; }
  int32_t cursor_hz() const { return range_.point(cursor_); }
  int front() const { return front_; }    // the point being measured
  int sweeps() const { return sweeps_; }  // completed since the range was set
  int64_t sweep_start_ms() const { return sweep_start_ms_; }
  int32_t final_hz() const { return final_hz_; }  // where finishing tunes
  // Per point, tenths of a dBm or NO_LEVEL.
  const int16_t* current() const { return current_.get(); }
  const int16_t* peak() const { return peak_.get(); }
  const int16_t* average() const { return average_.get(); }

  ChartInput chart_input(const ChannelList* channels, ChartScale scale = {}) const;

 private:
  enum class Phase : uint8_t { tune, settle };
  static constexpr uint8_t NO_READING = 0xFF;  // in the history

  void restart(const FrequencyRange& range, int32_t keep_hz);
  StepResult take(int dbm, bool valid);
  StepResult finish(SweepRadio& radio);
  bool retune(const FrequencyRange& range);

  int capacity_ = 0;
  std::unique_ptr<int16_t[]> current_, peak_, average_;
  // The last AVERAGE_SWEEPS readings of each point, as the receiver reports
  // them (85 for -85 dBm), sweep by sweep, with their sum and count.
  std::unique_ptr<uint8_t[]> history_;
  std::unique_ptr<uint16_t[]> sum_;
  std::unique_ptr<uint8_t[]> count_;

  SweepState state_ = SweepState::idle;
  Phase phase_ = Phase::tune;
  FrequencyRange range_;
  int points_ = 0;
  int front_ = 0;
  int cursor_ = 0;
  int sweeps_ = 0;
  int slot_ = 0;  // the history's sweep being written
  int settle_ms_ = DEFAULT_SETTLE_MS;
  int64_t read_at_ = 0;
  int64_t sweep_start_ms_ = 0;
  int32_t home_hz_ = 0;
  int32_t final_hz_ = 0;
};

// The steps the step key goes through.
constexpr int32_t SWEEP_STEPS[] = {5'000,   10'000,  12'500,    25'000,    50'000,    100'000,
                                   250'000, 500'000, 1'000'000, 2'500'000, 5'000'000, 10'000'000};

}  // namespace qvx::scope
