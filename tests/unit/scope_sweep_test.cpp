// The sweep engine against a scripted receiver and an injected clock: the
// order of tunes and reads, the settle time, one tune and one read a point,
// the wrap to the next sweep, the peak hold and the average, pause, the
// zoom and step keys, and how a sweep ends.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "scope/sweep.h"

namespace qvx::scope {
namespace {

constexpr int64_t WALL_START = 1'766'405'000'000;  // 2025-12-22, UTC

// The receiver on the line: every exchange takes the line time of its
// request and reply at 9600 baud.
struct Radio : SweepRadio {
  static constexpr int TUNE_MS = 13;  // 12 bytes out, 6 back
  static constexpr int READ_MS = 16;  // 7 out, 8 back

  struct Op {
    char what;  // 'T' tune, 'R' read
    int32_t hz;
    int64_t sent_ms;
  };
  int64_t now = 0;
  int32_t tuned = 0;
  int64_t tuned_ms = 0;  // when the last tune was acknowledged
  std::vector<Op> ops;
  std::vector<int64_t> settled;  // for each read, the time since its tune
  std::set<int32_t> refuse_tune, refuse_read;
  bool lose = false;
  int sweep = 0;  // how many times the range's first point was tuned, less one
  int32_t first_hz = 0;
  std::function<int(int32_t hz, int sweep)> level = [](int32_t, int) { return -120; };

  RadioResult tune(int32_t hz) override {
    ops.push_back({'T', hz, now});
    now += TUNE_MS;
    if (lose) return RadioResult::lost;
    if (refuse_tune.count(hz)) return RadioResult::refused;
    if (hz == first_hz && ops.size() > 1) ++sweep;
    tuned = hz;
    tuned_ms = now;
    return RadioResult::ok;
  }
  RadioResult read_signal(int& dbm) override {
    ops.push_back({'R', tuned, now});
    settled.push_back(now - tuned_ms);
    now += READ_MS;
    if (lose) return RadioResult::lost;
    if (refuse_read.count(tuned)) return RadioResult::refused;
    dbm = level(tuned, sweep);
    return RadioResult::ok;
  }
  int64_t now_ms() override { return now; }
  int64_t wall_ms() override { return WALL_START + now; }
};

// The loop: steps, and while the engine waits, the clock runs on a
// millisecond at a time as the line's wait would let it. Returns the
// results other than `waiting`.
std::vector<StepResult> run(Sweep& sweep, Radio& radio, int steps) {
  std::vector<StepResult> results;
  for (int i = 0; i < steps; ++i) {
    StepResult r = sweep.step(radio);
    if (r == StepResult::waiting) {
      EXPECT_GT(sweep.due_ms(), radio.now);
      ++radio.now;
      --i;
      continue;
    }
    results.push_back(r);
  }
  return results;
}

// Steps until a sweep is done, `sweeps` times.
void run_sweeps(Sweep& sweep, Radio& radio, int sweeps) {
  for (int done = 0, guard = 0; done < sweeps && guard < 1'000'000; ++guard) {
    StepResult r = sweep.step(radio);
    if (r == StepResult::waiting) ++radio.now;
    if (r == StepResult::sweep_done) ++done;
    ASSERT_NE(r, StepResult::lost);
    ASSERT_NE(r, StepResult::nothing);
  }
}

FrequencyRange range(int32_t low, int32_t high, int32_t step) { return {low, high, step}; }

struct SweepTest : ::testing::Test {
  Sweep sweep;
  Radio radio;
  void SetUp() override { ASSERT_TRUE(sweep.set_up(RANGE_MAX_POINTS)); }
  void begin(const FrequencyRange& r, int32_t home = 0, int settle = DEFAULT_SETTLE_MS) {
    radio.first_hz = r.low_hz;
    ASSERT_TRUE(sweep.start(r, home, settle));
  }
};

TEST_F(SweepTest, StepsThroughTheRangeWithOneTuneAndOneReadAPoint) {
  begin(range(146'500'000, 146'520'000, 5'000));
  std::vector<StepResult> results = run(sweep, radio, 12);
  using S = StepResult;
  std::vector<S> expected = {S::tuned, S::read, S::tuned, S::read,       S::tuned, S::read,
                             S::tuned, S::read, S::tuned, S::sweep_done, S::tuned, S::read};
  EXPECT_EQ(results, expected);
  std::string order;
  for (const Radio::Op& op : radio.ops) order += op.what + std::to_string(op.hz % 100'000 / 1'000) + " ";
  EXPECT_EQ(order, "T0 R0 T5 R5 T10 R10 T15 R15 T20 R20 T0 R0 ");
  EXPECT_EQ(sweep.sweeps(), 1);
  EXPECT_EQ(sweep.front(), 1);
}

TEST_F(SweepTest, ReadsOnceTheSettleTimeHasPassed) {
  for (int settle : {0, 10, 45}) {
    SCOPED_TRACE(settle);
    radio = Radio{};
    begin(range(146'500'000, 146'520'000, 5'000), 0, settle);
    EXPECT_EQ(sweep.due_ms(), 0);
    EXPECT_EQ(sweep.step(radio), StepResult::tuned);
    EXPECT_EQ(sweep.due_ms(), radio.tuned_ms + settle);
    // While it settles the engine sends nothing.
    for (int64_t t = radio.now; t < radio.tuned_ms + settle; ++t) {
      radio.now = t;
      ASSERT_EQ(sweep.step(radio), StepResult::waiting);
    }
    EXPECT_EQ(radio.ops.size(), 1u);
    run_sweeps(sweep, radio, 2);
    for (int64_t waited : radio.settled) ASSERT_EQ(waited, settle);  // no sooner, and no later
  }
}

TEST_F(SweepTest, SweepDoneHoldsTheWholeSweepAndItsStart) {
  begin(range(146'500'000, 146'520'000, 5'000));
  radio.level = [](int32_t hz, int sweep) { return -100 + hz % 100'000 / 5'000 - 10 * sweep; };
  run_sweeps(sweep, radio, 1);
  EXPECT_EQ(sweep.sweep_start_ms(), WALL_START);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sweep.current()[i], (-100 + i) * 10) << i;
  int64_t second_start = WALL_START + radio.now;
  run_sweeps(sweep, radio, 1);
  EXPECT_EQ(sweep.sweep_start_ms(), second_start);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sweep.current()[i], (-110 + i) * 10) << i;
}

TEST_F(SweepTest, PeakHoldAndAverageOverTheLastSweeps) {
  begin(range(146'500'000, 146'510'000, 5'000));  // three points
  // Point 0: -80, -60, -70; point 1: -85, -86 then nothing; point 2: -100 + sweep.
  radio.level = [](int32_t hz, int sweep) {
    int point = hz % 100'000 / 5'000;
    if (point == 0) return sweep == 0 ? -80 : sweep == 1 ? -60 : -70;
    if (point == 1) return sweep == 0 ? -85 : -86;
    return -100 + sweep;
  };
  run_sweeps(sweep, radio, 2);
  radio.refuse_read.insert(146'505'000);
  run_sweeps(sweep, radio, 1);
  EXPECT_EQ(sweep.current()[0], -700);
  EXPECT_EQ(sweep.peak()[0], -600);
  EXPECT_EQ(sweep.average()[0], -700);
  EXPECT_EQ(sweep.current()[1], NO_LEVEL);  // the read refused
  EXPECT_EQ(sweep.peak()[1], -850);
  EXPECT_EQ(sweep.average()[1], -855);  // the mean of the two readings
  // Ten sweeps: the average is of the last AVERAGE_SWEEPS only.
  run_sweeps(sweep, radio, 7);
  ASSERT_EQ(AVERAGE_SWEEPS, 8);
  EXPECT_EQ(sweep.current()[2], -910);
  EXPECT_EQ(sweep.peak()[2], -910);
  EXPECT_EQ(sweep.average()[2], -945);      // -98 .. -91
  EXPECT_EQ(sweep.average()[1], NO_LEVEL);  // no reading in the last eight

  sweep.clear_peak();
  EXPECT_EQ(sweep.peak()[0], -700);
  EXPECT_EQ(sweep.peak()[1], NO_LEVEL);
}

TEST_F(SweepTest, ARefusedTuneIsAPointWithoutAReading) {
  begin(range(869'000'000, 869'010'000, 5'000));
  radio.refuse_tune.insert(869'005'000);  // a cellular frequency, on a unit sold without
  run_sweeps(sweep, radio, 1);
  std::string order;
  for (const Radio::Op& op : radio.ops) order += op.what;
  EXPECT_EQ(order, "TRTTR");
  EXPECT_EQ(sweep.current()[1], NO_LEVEL);
  EXPECT_EQ(sweep.current()[2], -1200);
}

TEST_F(SweepTest, ALostReceiverEndsTheSweep) {
  for (bool on_read : {false, true}) {
    SCOPED_TRACE(on_read ? "on a read" : "on a tune");
    radio = Radio{};
    begin(range(146'500'000, 146'520'000, 5'000));
    run(sweep, radio, on_read ? 3 : 2);
    radio.lose = true;
    EXPECT_EQ(run(sweep, radio, 1)[0], StepResult::lost);
    EXPECT_EQ(sweep.state(), SweepState::lost);
    EXPECT_FALSE(sweep.drives_receiver());
    size_t sent = radio.ops.size();
    EXPECT_EQ(sweep.step(radio), StepResult::nothing);
    EXPECT_EQ(radio.ops.size(), sent);
  }
}

TEST_F(SweepTest, PauseStopsTheLineAndResumesWhereItWas) {
  begin(range(146'500'000, 146'520'000, 5'000));
  run(sweep, radio, 3);  // point 0, and point 1 tuned
  sweep.toggle_pause();
  EXPECT_EQ(sweep.state(), SweepState::paused);
  EXPECT_FALSE(sweep.drives_receiver());
  EXPECT_EQ(sweep.due_ms(), INT64_MAX);
  size_t sent = radio.ops.size();
  for (int i = 0; i < 100; ++i) {
    radio.now += 50;
    ASSERT_EQ(sweep.step(radio), StepResult::nothing);
  }
  EXPECT_EQ(radio.ops.size(), sent);
  EXPECT_EQ(sweep.chart_input(nullptr).activity, ChartActivity::paused);
  sweep.toggle_pause();
  EXPECT_EQ(sweep.step(radio), StepResult::read);
  EXPECT_EQ(radio.ops.back().what, 'R');
  EXPECT_EQ(radio.ops.back().hz, 146'505'000);
  EXPECT_EQ(sweep.front(), 2);
}

TEST_F(SweepTest, ZoomHalvesAndDoublesTheSpanAroundTheCursor) {
  begin(range(144'000'000, 148'000'000, 12'500), 146'000'000);
  EXPECT_EQ(sweep.cursor_hz(), 146'000'000);  // where the receiver was
  run_sweeps(sweep, radio, 1);
  run(sweep, radio, 5);

  ASSERT_TRUE(sweep.zoom_in());
  EXPECT_EQ(sweep.range().low_hz, 145'000'000);
  EXPECT_EQ(sweep.range().high_hz, 147'000'000);
  EXPECT_EQ(sweep.range().step_hz, 12'500);
  EXPECT_EQ(sweep.cursor_hz(), 146'000'000);
  // A sweep afresh: from the new range's start, the traces empty.
  EXPECT_EQ(sweep.front(), 0);
  EXPECT_EQ(sweep.sweeps(), 0);
  for (int i = 0; i < sweep.points(); ++i) ASSERT_EQ(sweep.current()[i], NO_LEVEL);
  EXPECT_EQ(sweep.step(radio), StepResult::tuned);
  EXPECT_EQ(radio.ops.back().hz, 145'000'000);

  ASSERT_TRUE(sweep.zoom_out());
  ASSERT_TRUE(sweep.zoom_out());
  EXPECT_EQ(sweep.range().low_hz, 142'000'000);
  EXPECT_EQ(sweep.range().high_hz, 150'000'000);
}

TEST_F(SweepTest, ZoomKeepsToTheBandPlan) {
  struct Case {
    const char* name;
    FrequencyRange start;
    int32_t cursor;
    bool in;  // zoom in, else out
    bool changes;
    FrequencyRange expected;
  };
  const Case cases[] = {
      {"out at the band's bottom",
       {25'000'000, 27'000'000, 5'000},
       25'500'000,
       false,
       true,
       {25'000'000, 29'000'000, 5'000}},
      {"out at the band's top",
       {1'299'000'000, 1'300'000'000, 12'500},
       1'299'900'000,
       false,
       true,
       {1'298'000'000, 1'300'000'000, 12'500}},
      {"out to the whole band",
       {100'000'000, 400'000'000, 5'000},
       300'000'000,
       false,
       true,
       {25'000'000, 520'000'000, 5'000}},
      {"out no further than the whole band",
       {25'000'000, 520'000'000, 5'000},
       300'000'000,
       false,
       false,
       {25'000'000, 520'000'000, 5'000}},
      {"out no wider than the most points",
       {760'000'000, 1'100'000'000, 5'000},
       1'100'000'000,
       false,
       true,
       {800'005'000, 1'300'000'000, 5'000}},
      {"in no narrower than a step",
       {146'500'000, 146'505'000, 5'000},
       146'500'000,
       true,
       false,
       {146'500'000, 146'505'000, 5'000}},
      {"in from three points to two",
       {146'500'000, 146'510'000, 5'000},
       146'505'000,
       true,
       true,
       {146'505'000, 146'510'000, 5'000}},
      {"out from a single point",
       {146'500'000, 146'500'000, 5'000},
       146'500'000,
       false,
       true,
       {146'500'000, 146'505'000, 5'000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    begin(c.start, c.cursor);
    ASSERT_EQ(sweep.cursor_hz(), c.cursor);
    EXPECT_EQ(c.in ? sweep.zoom_in() : sweep.zoom_out(), c.changes);
    EXPECT_EQ(sweep.range().low_hz, c.expected.low_hz);
    EXPECT_EQ(sweep.range().high_hz, c.expected.high_hz);
    EXPECT_EQ(sweep.cursor_hz(), c.cursor);
    EXPECT_LE(sweep.points(), RANGE_MAX_POINTS);
  }
}

TEST_F(SweepTest, StepKeyGoesThroughTheStepsTheRasterAllows) {
  begin(range(144'000'000, 148'000'000, 12'500), 146'000'000);
  ASSERT_TRUE(sweep.change_step(+1));
  EXPECT_EQ(sweep.range().step_hz, 25'000);
  EXPECT_EQ(sweep.range().low_hz, 144'000'000);
  EXPECT_EQ(sweep.range().high_hz, 148'000'000);
  EXPECT_EQ(sweep.points(), 161);
  ASSERT_TRUE(sweep.change_step(-1));
  ASSERT_TRUE(sweep.change_step(-1));
  EXPECT_EQ(sweep.range().step_hz, 10'000);
  ASSERT_TRUE(sweep.change_step(-1));
  EXPECT_EQ(sweep.range().step_hz, 5'000);
  EXPECT_FALSE(sweep.change_step(-1));  // the finest
  EXPECT_EQ(sweep.cursor_hz(), 146'000'000);

  // From a frequency on the 12.5 kHz raster only, 5 and 10 kHz steps would
  // leave it.
  begin(range(162'500'000, 162'600'000, 12'500), 162'512'500);
  EXPECT_FALSE(sweep.change_step(-1));
  ASSERT_TRUE(sweep.change_step(+1));
  EXPECT_EQ(sweep.range().step_hz, 25'000);
  EXPECT_EQ(sweep.cursor_hz(), 162'512'500);
  // No coarser than the span.
  begin(range(146'500'000, 146'510'000, 5'000), 146'505'000);
  ASSERT_TRUE(sweep.change_step(+1));
  EXPECT_EQ(sweep.range().step_hz, 10'000);
  EXPECT_FALSE(sweep.change_step(+1));
}

TEST_F(SweepTest, TuneToTheCursorOrBackEndsTheSweep) {
  struct Case {
    const char* name;
    bool to_cursor;
    int32_t home;
    bool tunes;
    int32_t tuned;
  };
  const Case cases[] = {{"to the cursor", true, 146'000'000, true, 146'510'000},
                        {"back where it was", false, 146'000'000, true, 146'000'000},
                        {"back without a frequency to go to", false, 0, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    radio = Radio{};
    begin(range(146'500'000, 146'520'000, 5'000), c.home);
    run(sweep, radio, 3);
    sweep.move_cursor(2);
    c.to_cursor ? sweep.tune_to_cursor() : sweep.back();
    size_t sent = radio.ops.size();
    if (c.tunes) {
      EXPECT_TRUE(sweep.drives_receiver());
      EXPECT_EQ(sweep.due_ms(), 0);
      EXPECT_EQ(sweep.step(radio), StepResult::finished);
      ASSERT_EQ(radio.ops.size(), sent + 1);
      EXPECT_EQ(radio.ops.back().what, 'T');
      EXPECT_EQ(radio.ops.back().hz, c.tuned);
    }
    EXPECT_EQ(sweep.state(), SweepState::finished);
    EXPECT_FALSE(sweep.drives_receiver());
    EXPECT_EQ(sweep.step(radio), StepResult::nothing);
    EXPECT_EQ(radio.ops.size(), sent + (c.tunes ? 1 : 0));
  }
}

TEST_F(SweepTest, CursorKeys) {
  begin(range(144'000'000, 144'000'000 + 299 * 5'000, 5'000));  // 300 points, two a column of 150
  radio.level = [](int32_t hz, int) {
    int point = (hz - 144'000'000) / 5'000;
    return point == 7 ? -60 : point == 250 ? -40 : -100 - point % 2;
  };
  run_sweeps(sweep, radio, 1);
  EXPECT_EQ(sweep.cursor(), 0);
  sweep.move_cursor_columns(+1, 150);
  EXPECT_EQ(sweep.cursor(), 2);  // column 1: points 2 and 3, the stronger
  sweep.move_cursor_columns(+2, 150);
  EXPECT_EQ(sweep.cursor(), 7);  // column 3: the stronger of 6 and 7
  sweep.move_cursor_columns(-10, 150);
  EXPECT_EQ(sweep.cursor(), 0);
  sweep.move_cursor(-1);
  EXPECT_EQ(sweep.cursor(), 0);
  sweep.move_cursor(1000);
  EXPECT_EQ(sweep.cursor(), 299);
  sweep.cursor_to_strongest();
  EXPECT_EQ(sweep.cursor(), 250);
  EXPECT_EQ(sweep.cursor_hz(), 145'250'000);
  // Fewer points than columns: a point a key.
  begin(range(146'500'000, 146'520'000, 5'000));
  sweep.move_cursor_columns(+1, 150);
  EXPECT_EQ(sweep.cursor(), 1);
}

TEST_F(SweepTest, WhatTheChartIsGiven) {
  begin(range(146'500'000, 146'520'000, 5'000));
  run(sweep, radio, 4);
  ChartInput in = sweep.chart_input(nullptr, ChartScale{-20, -120});
  EXPECT_EQ(in.first_hz, 146'500'000);
  EXPECT_EQ(in.step_hz, 5'000);
  EXPECT_EQ(in.points, 5);
  EXPECT_EQ(in.front, 2);
  EXPECT_EQ(in.activity, ChartActivity::sweeping);
  EXPECT_EQ(in.current[1], -1200);
  EXPECT_EQ(in.scale.top_dbm, -20);
  sweep.back();
  EXPECT_EQ(sweep.chart_input(nullptr).activity, ChartActivity::stopped);
  EXPECT_EQ(sweep.chart_input(nullptr).front, -1);
}

TEST_F(SweepTest, StartRefusesWhatTheArraysCannotHold) {
  Sweep small;
  ASSERT_TRUE(small.set_up(10));
  EXPECT_FALSE(small.start(range(146'500'000, 146'550'000, 5'000), 0));  // 11 points
  EXPECT_TRUE(small.start(range(146'500'000, 146'545'000, 5'000), 0));
  EXPECT_FALSE(small.start(range(146'500'000, 146'545'000, 0), 0));
  Sweep none;
  EXPECT_FALSE(none.start(range(146'500'000, 146'545'000, 5'000), 0));
  EXPECT_EQ(none.step(radio), StepResult::nothing);
}

// The zoom and step keys never make a range the arrays cannot hold: a
// sweep set up for 50 points keeps its range where a finer step or a wider
// span would need more (the fuzz target band_scope found the overrun).
TEST_F(SweepTest, KeysRefuseARangeBeyondTheArrays) {
  Sweep small;
  ASSERT_TRUE(small.set_up(50));
  ASSERT_TRUE(small.start(range(146'500'000, 146'900'000, 10'000), 146'700'000));  // 41 points
  EXPECT_FALSE(small.change_step(-1)) << "81 points at 5 kHz";
  EXPECT_EQ(small.range().step_hz, 10'000);
  EXPECT_EQ(small.points(), 41);
  EXPECT_FALSE(small.zoom_out()) << "81 points over twice the span";
  EXPECT_EQ(small.range().high_hz - small.range().low_hz, 400'000);
  EXPECT_TRUE(small.zoom_in());
  EXPECT_EQ(small.points(), 21);
  EXPECT_TRUE(small.change_step(-1)) << "41 points at 5 kHz fit";
  EXPECT_EQ(small.points(), 41);
  run_sweeps(small, radio, 1);
  EXPECT_EQ(small.sweeps(), 1);
}

TEST(SignalText, InDbm) {
  struct Case {
    const char* text;
    bool reading;
    int dbm;
  };
  // As Read_signal_strength leaves it: bytes 00 85 give "85", 01 20 "120",
  // 00 05 "05"; an invalid reply leaves characters such as ':'.
  const Case cases[] = {{"85", true, -85}, {"120", true, -120}, {"05", true, -5},  {"1:0", false, 0},
                        {"", false, 0},    {"7:", false, 0},    {"1234", false, 0}};
  for (const Case& c : cases) {
    int dbm = 0;
    EXPECT_EQ(signal_dbm(c.text, dbm), c.reading) << c.text;
    if (c.reading) {
      EXPECT_EQ(dbm, c.dbm) << c.text;
    }
  }
}

}  // namespace
}  // namespace qvx::scope
