// The band scope's view on the fake console: the chart as the operator
// reads it (title, trace glyphs, scale, readout, markers) in the glyph set
// the terminal shows, the status line's cells left alone, a redraw that
// changes nothing costing nothing, and the keys: each to its action, and
// what the actions do to the sweep, the receiver and the files.
#include "scope/scope_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/keys.h"
#include "link/notice_line.h"
#include "platform/fake/fake.h"
#include "platform/platform.h"
#include "scope/scope_export.h"
#include "scope/scope_notice.h"
#include "scope/sweep.h"
#include "tests/unit/scan_support.h"
#include "tests/unit/support.h"

namespace qvx::scope {
namespace {

// A receiver whose signal is one carrier: -68 dBm on 162.55 MHz, 12 dB less
// for every 5 kHz away, the floor at -120 dBm.
struct Carrier : SweepRadio {
  int64_t now = 0;
  int32_t tuned = 0;
  RadioResult tune(int32_t hz) override {
    tuned = hz;
    return RadioResult::ok;
  }
  RadioResult read_signal(int& dbm) override {
    // Distance from the carrier, then the slope: 5 kHz off gives -68 - 12 = -80 dBm, 20 kHz off
    // gives -116, and 25 kHz off would give -128, which the last line lifts to the floor. Tunings
    // farther off take the floor at once, so 12 * away stays small enough for 32 bits.
    int32_t away = tuned > 162'550'000 ? tuned - 162'550'000 : 162'550'000 - tuned;
    dbm = away > 25'000 ? -120 : -68 - 12 * away / 5'000;
    if (dbm < -120) dbm = -120;
    return RadioResult::ok;
  }
  // Fake time moves on by 1 ms each time it is asked for, so a sweep's timing is the same on every
  // run; wall_ms() reads it without moving it.
  int64_t now_ms() override { return ++now; }
  int64_t wall_ms() override { return 1'798'200'000'000 + now; }
};

struct ScopeView : ::testing::Test {
  Sweep sweep;
  Carrier radio;
  // A fatal ASSERT here keeps the test body from running on a sweep that never started. The range
  // holds both its ends: 100 kHz at 5 kHz a step is 20 steps and so 21 points. The glyph set is
  // chosen after reset_all(), which resets the fake it belongs to.
  void SetUp() override {
    test::reset_all();
    scope_notice_reset();
    fake::set_terminal_glyphs(true, false);
    ASSERT_TRUE(sweep.set_up(2'000));
    ASSERT_TRUE(sweep.start({162'500'000, 162'600'000, 5'000}, 146'520'000, 0));
  }
  // Steps until `sweeps` sweeps are done.
  void sweep_through(int sweeps) {
    while (sweep.sweeps() < sweeps) sweep.step(radio);
  }
  static std::string row(int r) {
    // Trailing blanks go, so an expected row can be written without padding to the screen's width;
    // leading ones stay and count.
    std::string s = fake::row_glyphs(r);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  static bool has_braille(int r) {
    // U+2800 to U+28FF is Unicode's block of Braille patterns. One such cell is enough, and even
    // the pattern without dots counts.
    for (int c = 1; c <= SCREEN_COLS; ++c)
      if (screen_glyph(c, r) >= 0x2800 && screen_glyph(c, r) <= 0x28FF) return true;
    return false;
  }
};

TEST_F(ScopeView, TheChartAsTheOperatorReadsIt) {
  sweep_through(1);
  sweep.cursor_to_strongest();
  draw_scope_view(sweep, nullptr, true);
  EXPECT_EQ(row(1).substr(0, 46), "Band scope  162.5000-162.6000 MHz  step 5 kHz ");
  EXPECT_NE(row(1).find("sweep 2  point 1/21"), std::string::npos) << row(1);
  EXPECT_EQ(row(23), "Cursor 162.5500 MHz  -68 dBm  peak -68 dBm  average -68.0 dBm");
  EXPECT_EQ(row(24), "    fill: sweep  top dot: peak  lower dot/gap: average  ▼ channel");
  EXPECT_EQ(row(2).substr(0, 3), "dBm");
  int braille_rows = 0;
  for (int r = 3; r <= 20; ++r) braille_rows += has_braille(r);
  EXPECT_GE(braille_rows, 8) << "the carrier's peak rises over many rows";
  // The cursor's column: blue behind, whatever it holds; the peak in yellow.
  int cursor_col = 0;
  // Looks along one row of the chart for the first blue cell and stops there; 0 is no column, so
  // it stands for not found.
  for (int c = 6; c <= 80 && !cursor_col; ++c)
    if (screen_bg(c, 10) == BLUE) cursor_col = c;
  ASSERT_NE(cursor_col, 0);
  EXPECT_EQ(screen_glyph(cursor_col, 21), U'▲') << "the cursor's mark on the axis";
  // The left edge is 162.5 MHz, 50 kHz from the carrier, so its reading is the floor, -120 dBm.
  EXPECT_EQ(screen_fg(6, 20), LIGHT_GREEN) << "the floor's fill at the left edge";
}

TEST_F(ScopeView, GlyphSetsFollowTheTerminal) {
  sweep_through(1);
  // A fill of 0 marks the case that must show braille; the other two name the character expected
  // in its place.
  const struct {
    bool utf8, linux_console;
    char32_t fill;  // the carrier's column, low in the chart
  } CASES[] = {{true, false, 0}, {true, true, U'█'}, {false, false, U'#'}};
  for (const auto& c : CASES) {
    fake::set_terminal_glyphs(c.utf8, c.linux_console);
    draw_scope_view(sweep, nullptr, true);
    bool braille = false, filled = false;
    for (int r = 3; r <= 20; ++r) {
      braille = braille || has_braille(r);
      for (int col = 6; col <= 80; ++col) filled = filled || screen_glyph(col, r) == c.fill;
    }
    EXPECT_EQ(braille, c.fill == 0) << c.utf8 << c.linux_console;
    // In the braille case the value sought is 0, so this also demands that no cell of the chart
    // has the glyph 0.
    EXPECT_EQ(filled, c.fill != 0) << c.utf8 << c.linux_console;
    bool ascii = true;
    for (int r = 1; r <= 24; ++r)
      for (int col = 1; col <= 80; ++col) ascii = ascii && screen_glyph(col, r) < 0x80;
    EXPECT_EQ(ascii, !c.utf8) << "plain ASCII where the terminal has no UTF-8";
  }
}

TEST_F(ScopeView, TheStatusLinesCellsAreLeftToIt) {
  // Plays the status line, written before the chart is drawn. gotoxy takes column then row, while
  // row_text below takes the row, then the first and last column.
  gotoxy(3, 24);
  cprintf("|");
  gotoxy(70, 24);
  cprintf("12:00:00");
  sweep_through(1);
  draw_scope_view(sweep, nullptr, true);
  EXPECT_EQ(fake::row_text(24, 3, 3), "|");
  EXPECT_EQ(fake::row_text(24, 70, 77), "12:00:00");
  EXPECT_EQ(fake::row_text(25), std::string(80, ' ')) << "the bottom row blank";
}

// Redrawn after every pass: only what changed reaches the console, and so
// the terminal.
TEST_F(ScopeView, ARedrawWritesOnlyWhatChanged) {
  sweep_through(1);
  draw_scope_view(sweep, nullptr, true);
  uint32_t before = console_generation();
  draw_scope_view(sweep, nullptr, false);
  EXPECT_EQ(console_generation(), before) << "nothing changed, nothing written";
  // Takes and drops what the first draw left pending on each row, so that the count below covers
  // the later draw alone.
  for (int r = 1; r <= 25; ++r) {
    int first = 0, end = 0;
    console_take_changes(r, first, end);
  }
  sweep.step(radio);  // the next sweep's first point: tuned
  sweep.step(radio);  // and read
  draw_scope_view(sweep, nullptr, false);
  int changed = 0;
  for (int r = 1; r <= 25; ++r) {
    int first = 0, end = 0;
    console_take_changes(r, first, end);
    // Each row reports one span, from first up to but not including end: 5 and 8 count as 3 cells,
    // and unchanged cells inside the span count too.
    if (first < end) changed += end - first;
  }
  EXPECT_GT(changed, 0);
  EXPECT_LT(changed, 20) << "a point, its mark and the title's count";
}

TEST_F(ScopeView, MarkersAtTheLoadedChannels) {
  ChannelList list;
  std::string text = test::CHIRP_HEADER + "\n" +
                     test::chirp_row({{"Location", "7"}, {"Name", "NOAA 1"}, {"Frequency", "162.550000"}}) +
                     "\n";
  ASSERT_TRUE(test::load_text(text, &list).loaded);
  sweep_through(1);
  sweep.cursor_to_strongest();
  draw_scope_view(sweep, &list, true);
  int markers = 0;
  for (int c = 1; c <= 80; ++c) markers += screen_glyph(c, 2) == U'▼';
  EXPECT_EQ(markers, 1);
  // The cursor went to the strongest point, 162.55 MHz, which is the channel's own frequency, so
  // the readout names it.
  EXPECT_NE(row(23).find("channel 7 NOAA 1"), std::string::npos) << row(23);
}

TEST(ScopeKeys, EachKeyToItsAction) {
  const struct {
    int code;
    ScopeAction action;
  } CASES[] = {
      {KEY_LEFT, ScopeAction::left},  {KEY_RIGHT, ScopeAction::right},   {KEY_HOME, ScopeAction::first},
      {KEY_END, ScopeAction::last},   {'s', ScopeAction::strongest},     {'S', ScopeAction::strongest},
      {KEY_ENTER, ScopeAction::tune}, {'t', ScopeAction::tune},          {'+', ScopeAction::zoom_in},
      {'=', ScopeAction::zoom_in},    {'-', ScopeAction::zoom_out},      {'[', ScopeAction::finer},
      {']', ScopeAction::coarser},    {'c', ScopeAction::clear_peak},    {' ', ScopeAction::pause},
      {'p', ScopeAction::pause},      {'e', ScopeAction::export_traces}, {'x', ScopeAction::none},
      {KEY_UP, ScopeAction::none},    {'B', ScopeAction::none},
  };
  for (const auto& c : CASES) EXPECT_EQ(scope_action(c.code), c.action) << c.code;
}

TEST_F(ScopeView, KeysActOnTheSweep) {
  sweep_through(1);
  sweep.cursor_to_strongest();
  ASSERT_EQ(sweep.cursor_hz(), 162'550'000);
  // scope_act returns true when the view is to close, which of the actions in this test only tune
  // asks for. The steps build on each other: 100 kHz halves to 50 kHz, 25 kHz to each side of
  // 162.55 MHz, and doubles back to 100 kHz.
  EXPECT_FALSE(scope_act(ScopeAction::zoom_in, sweep));
  EXPECT_EQ(sweep.range().low_hz, 162'525'000) << "half the span around the cursor";
  EXPECT_EQ(sweep.range().high_hz, 162'575'000);
  EXPECT_FALSE(scope_act(ScopeAction::zoom_out, sweep));
  EXPECT_EQ(sweep.range().high_hz - sweep.range().low_hz, 100'000);
  EXPECT_FALSE(scope_act(ScopeAction::coarser, sweep));
  EXPECT_EQ(sweep.range().step_hz, 10'000);
  EXPECT_FALSE(scope_act(ScopeAction::finer, sweep));
  EXPECT_EQ(sweep.range().step_hz, 5'000);
  // The step is back at 5 kHz and cannot go finer here, so the action is answered with a notice
  // and the view stays open.
  EXPECT_FALSE(scope_act(ScopeAction::finer, sweep));
  EXPECT_STREQ(notice_text(scope_notices()), "Band scope: no finer step on the cursor's raster");
  // Puts the cursor on the top end of the range, the frequency that tune must leave in final_hz
  // below.
  EXPECT_FALSE(scope_act(ScopeAction::last, sweep));
  EXPECT_EQ(sweep.cursor_hz(), sweep.range().high_hz);
  EXPECT_FALSE(scope_act(ScopeAction::pause, sweep));
  EXPECT_EQ(sweep.state(), SweepState::paused);
  EXPECT_FALSE(scope_act(ScopeAction::pause, sweep));
  EXPECT_EQ(sweep.state(), SweepState::sweeping);
  EXPECT_TRUE(scope_act(ScopeAction::tune, sweep)) << "the view closes";
  EXPECT_EQ(sweep.state(), SweepState::finishing);
  EXPECT_EQ(sweep.final_hz(), sweep.range().high_hz);
}

TEST_F(ScopeView, ExportWritesWhatTheChartShows) {
  ASSERT_TRUE(scope_export_set_up(sweep.capacity()));
  sweep_through(2);
  // In seconds, where wall_ms() above counts milliseconds; the export's file name spells out this
  // instant in UTC.
  fake::set_wall_time(1'798'200'000);
  ASSERT_FALSE(scope_act(ScopeAction::export_traces, sweep));
  const std::string name = "quorvix-scope-20261225T120000Z.csv";
  EXPECT_STREQ(notice_text(scope_notices()), ("Band scope: 21 points exported to " + name).c_str());
  std::string text = fake::file_text(name);
  EXPECT_EQ(text.substr(0, text.find('\n')), "frequency_hz,dbm,peak_dbm,average_dbm");
  // The newlines around each row make it match as a whole line. The carrier never varies, so after
  // two sweeps the reading, its peak and its average are equal; 5 kHz off the carrier all three
  // are -80.
  EXPECT_NE(text.find("\n162550000,-68,-68,-68\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n162545000,-80,-80,-80\n"), std::string::npos);
  EXPECT_NE(text.find("\n162500000,-120,-120,-120\n"), std::string::npos);
  // One header line and 21 points, each ended by a newline, the last one included.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 22);

  fake::fail_writes("Read-only file system");
  scope_act(ScopeAction::export_traces, sweep);
  EXPECT_STREQ(notice_text(scope_notices()), "Band scope: no export: Read-only file system");
}

}  // namespace
}  // namespace qvx::scope
