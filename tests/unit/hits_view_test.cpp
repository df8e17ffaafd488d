// The hits view from a scripted series of polling passes: the activity
// log's tracker, run without a log file, makes the transmissions and hands
// them to the hits table (hits, airtime, first and last heard, peak and
// mean, per tone, code, LTR ID and DTMF sequence), and the view shows them
// as the operator reads them, sorts them, keeps its selection as they move,
// and tunes or stores the selected frequency.
#include "hits/hits_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "activity/activity_log.h"
#include "control/services.h"
#include "hits/hits_part.h"
#include "link/keys.h"
#include "link/notice_line.h"
#include "platform/fake/fake.h"
#include "platform/platform.h"
#include "state/receiver.h"
#include "tests/unit/scan_support.h"
#include "tests/unit/support.h"

namespace qvx::hits {
namespace {

// Frequencies are in hertz, and the view shows MHz with four decimals, so A is looked for on the
// screen as 146.5200.
constexpr int32_t A = 146'520'000;
constexpr int32_t B = 162'550'000;
constexpr int32_t C = 460'125'000;
constexpr int64_t T0 = 1'798'200'000'000;  // 2026-12-25T12:00:00Z

// What a polling pass read, at `ticks` after the start.
struct Pass {
  // Ticks run at 18.2 a second: 91 are 5 s and 182 are 10 s.
  int32_t ticks;
  int32_t hz;
  bool open;
  // Signal readings are text without the minus sign, so "62" is -62 dBm and a smaller number is a
  // stronger signal. An empty string is a pass without a reading, which leaves peak and mean
  // alone.
  const char* signal = "";
  const char* ctcss = "";
  const char* dcs = "";
  char digit = 0;
  const char* ltr_id = "";
};

PassReading reading_of(const Pass& p) {
  PassReading r;
  r.ticks = p.ticks;
  // The clock time is derived from the ticks, so a script gives one number and both stay in step.
  r.time_ms = T0 + ticks_in(p.ticks, 1000);
  r.frequency = p.hz;
  r.mode = MODE_NFM;
  r.squelch_open = p.open;
  std::snprintf(r.signal, sizeof r.signal, "%s", p.signal);
  std::snprintf(r.ctcss, sizeof r.ctcss, "%s", p.ctcss);
  std::snprintf(r.dcs, sizeof r.dcs, "%s", p.dcs);
  r.dtmf_digit = p.digit;
  if (*p.ltr_id) {
    std::snprintf(r.ltr_area, sizeof r.ltr_area, "1");
    std::snprintf(r.ltr_goto, sizeof r.ltr_goto, "03");
    std::snprintf(r.ltr_home, sizeof r.ltr_home, "03");
    std::snprintf(r.ltr_id, sizeof r.ltr_id, "%s", p.ltr_id);
    std::snprintf(r.ltr_free, sizeof r.ltr_free, "00");
  }
  return r;
}

// The hooks given to hits_start are free functions and cannot reach the fixture, so what they use
// lives here. It outlasts a test, which is why the fixture's constructor clears it.
const ChannelList* loaded = nullptr;
const ChannelList* loaded_list() { return loaded; }
std::vector<std::pair<int32_t, int>> stored;
// Accepts every frequency and notes what was asked for, so a test can check both the frequency and
// the mode handed over.
bool store(int32_t hz, int mode, const char**) {
  stored.push_back({hz, mode});
  return true;
}

// Wires the path under test: a scripted pass goes to the services, the activity tracker turns
// passes into transmissions, and hits_take puts each finished one in the table that the view
// draws.
struct HitsView : ::testing::Test {
  test::ResetLine line;  // first: everything as at the start, then the line
  // Refers into line, so it has to be declared after it: members are constructed in the order they
  // are declared.
  test::ScriptedReceiver& rx = line.rx;
  HitsView() {
    activity_reset();
    hits_reset();
    hits_view_reset();
    loaded = nullptr;
    stored.clear();
    EXPECT_TRUE(hits_start({loaded_list, store}));
    // The listener is in place before the tracker starts, so no event of the run goes past the
    // table.
    activity_listen(hits_take);
    activity_start();
    rx.otherwise([](const fake::Bytes&) { return test::ack(); });
  }
  // This body runs before the members are destroyed, so the tracker and the table are reset while
  // the line still exists.
  ~HitsView() override {
    activity_reset();
    hits_reset();
  }
  static void passes(std::initializer_list<Pass> list) {
    for (const Pass& p : list) services_pass_done(reading_of(p));
  }
  // A, B and A again; then C.
  static void a_morning() {
    // Three transmissions: A for 182 ticks, B for 20, A for 91. B has no pass with the squelch
    // closed; the pass at 220 both ends it and begins the second one on A.
    passes({
        {0, A, true, "62", "100.0"},
        {91, A, true, "70", "100.0"},  // 5 s later
        {182, A, false},               // 10 s of airtime
        {200, B, true, "85", "", "023", '1'},
        {210, B, true, "85", "", "023", '2'},
        {220, A, true, "60", "100.0"},  // B ends as the receiver is tuned to A
        {311, A, false},                // 5 s
    });
  }
  static std::string row(int r) {
    // Trailing blanks go, so an empty row compares equal to "". A substr that starts beyond the
    // end of a trimmed row throws, which fails the test.
    std::string s = fake::row_glyphs(r);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

TEST_F(HitsView, TheTrackersTransmissionsAreCountedPerFrequencyAndCode) {
  a_morning();
  HitsTable& t = hits_table();
  EXPECT_EQ(t.transmissions(), 3);
  const Tally* a = t.frequency(A);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->hits, 2);
  EXPECT_EQ(a->airtime_ticks, 182 + 91);
  EXPECT_EQ(a->first_ms, T0);
  // The start and the duration are converted separately, as the table adds a duration to a start
  // time; converting 311 ticks at once could round differently.
  EXPECT_EQ(a->last_ms, T0 + ticks_in(220, 1000) + ticks_in(91, 1000));
  EXPECT_EQ(a->peak_dbm(), -60);
  // The mean weighs each reading alike, not each transmission: averaging 66 and 60 would give -630
  // instead.
  EXPECT_EQ(a->mean_dbm_tenths(), -640) << "(62 + 70 + 60) / 3";
  const Tally* tone = t.code(A, Code::ctcss, "100.0");
  ASSERT_NE(tone, nullptr);
  EXPECT_EQ(tone->hits, 2);
  const Tally* b = t.frequency(B);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->airtime_ticks, 20);
  EXPECT_NE(t.code(B, Code::dcs, "023"), nullptr);
  const Tally* digits = t.code(B, Code::dtmf, "12");
  ASSERT_NE(digits, nullptr) << "the digits of one transmission: one sequence";
  EXPECT_EQ(digits->hits, 1);
}

TEST_F(HitsView, RowsAsTheOperatorReadsThem) {
  a_morning();
  draw_hits_view(true);
  EXPECT_EQ(row(1), "Hits  3 transmissions on 2 frequencies, by last heard                  times UTC");
  EXPECT_EQ(row(2), "        MHz  Mode Channel / code    Hits  Airtime  First    Last     Peak   Mean");
  // A's 273 ticks are 15 s of airtime. Times drop the fraction: B starts at tick 200, 10.99 s in,
  // and shows 12:00:10. The plus marks codes folded away, the minus below an opened row.
  EXPECT_EQ(row(3), "+  146.5200  FM                        2     0:15  12:00:00 12:00:17  -60  -64.0");
  EXPECT_EQ(row(4), "+  162.5500  FM                        1     0:01  12:00:10 12:00:12  -85  -85.0");
  EXPECT_EQ(row(5), "");
  EXPECT_EQ(screen_bg(10, 3), LIGHT_GREY) << "the selection";
  EXPECT_EQ(row(23).substr(0, 14), "Up Down select");
  hits_act(HitsAction::down);
  hits_act(HitsAction::codes);
  draw_hits_view(false);
  EXPECT_EQ(row(4), "-  162.5500  FM                        1     0:01  12:00:10 12:00:12  -85  -85.0");
  // Both codes come from the same transmission and tie on every count and time, so their kind
  // decides: DCS before DTMF.
  EXPECT_EQ(row(5), "                    DCS 023            1     0:01  12:00:10 12:00:12  -85  -85.0");
  EXPECT_EQ(row(6), "                    DTMF 12            1     0:01  12:00:10 12:00:12  -85  -85.0");
  EXPECT_EQ(screen_bg(10, 4), LIGHT_GREY) << "the selection stays on its frequency";
}

TEST_F(HitsView, AnEmptyTableSaysSo) {
  draw_hits_view(true);
  EXPECT_EQ(row(1).substr(0, 42), "Hits  0 transmissions on 0 frequencies, by");
  EXPECT_EQ(row(3), "  No transmission heard yet in this run.");
}

TEST_F(HitsView, SortsAndKeepsTheSelectionAsTheTableMoves) {
  a_morning();
  // 500 ticks, about 27 s, against 15 s for A and 1 s for B. Each order therefore puts A or C
  // first, and the selected row number has to change with it.
  passes({{400, C, true, "90"}, {900, C, false}});  // C: the longest, the last heard
  draw_hits_view(true);
  EXPECT_EQ(row(3).substr(3, 8), "460.1250");
  hits_act(HitsAction::down);  // A
  draw_hits_view(false);
  EXPECT_EQ(hits_selected(), 1);
  // A has two hits, the others one each.
  hits_act(HitsAction::sort);  // by hits: A first
  draw_hits_view(false);
  EXPECT_NE(row(1).find("by hits"), std::string::npos);
  EXPECT_EQ(row(3).substr(3, 8), "146.5200");
  EXPECT_EQ(hits_selected(), 0) << "on A wherever it goes";
  hits_act(HitsAction::sort);  // by airtime: C (27 s), A (15 s), B
  draw_hits_view(false);
  EXPECT_EQ(row(3).substr(3, 8), "460.1250");
  EXPECT_EQ(row(4).substr(3, 8), "146.5200");
  EXPECT_EQ(hits_selected(), 1);
  hits_act(HitsAction::sort);
  EXPECT_EQ(hits_sort(), HitsSort::last_heard);
  hits_act(HitsAction::last);
  draw_hits_view(false);
  // By last heard the order is C, A, B, so the last row is number 2, counted from 0.
  EXPECT_EQ(hits_selected(), 2);                      // B
  passes({{1000, B, true, "80"}, {1010, B, false}});  // B heard again: first
  draw_hits_view(false);
  EXPECT_EQ(hits_selected(), 0);
  EXPECT_EQ(screen_bg(10, 3), LIGHT_GREY);
  EXPECT_EQ(row(3).substr(3, 8), "162.5500");
}

TEST_F(HitsView, TuneSendsTheFrameAndTheModeAndClosesTheView) {
  a_morning();
  draw_hits_view(true);
  hits_act(HitsAction::down);  // B, heard in narrow FM
  // Set to a mode other than the one B was heard in, so that the change to narrow FM shows.
  mode = MODE_WFM;
  fake::clear_transmitted();
  EXPECT_EQ(hits_act(HitsAction::tune), 1);
  // The frequency travels as pairs of decimal digits, lowest pair first: 0162550000 becomes 00 00
  // 55 62 01. The mode follows in a frame of its own.
  EXPECT_EQ(rx.request_hex(), (std::vector<std::string>{"80 E0 05 00 00 55 62 01", "80 E0 06 05"}));
  EXPECT_EQ(mode, MODE_NFM);

  scan_mode = 1;
  // The answer 0 keeps the view open, so the operator can read why nothing was tuned.
  EXPECT_EQ(hits_act(HitsAction::tune), 0);
  EXPECT_EQ(rx.requests().size(), 2u) << "nothing sent while the receiver scans";
  EXPECT_STREQ(notice_text(hits_notices()),
               "Hits: not tuned: the receiver is scanning; stop its scan (O) first");
}

TEST_F(HitsView, AFrequencyWithoutAChannelGoesToTheAutostoreList) {
  ChannelList list;
  std::string text =
      test::CHIRP_HEADER + "\n" + test::chirp_row({{"Location", "4"}, {"Name", "Calling"}}) + "\n";
  ASSERT_TRUE(test::load_text(text, &list).loaded);  // on A
  // Set before the first draw, since the view gets the channel names through loaded_list.
  loaded = &list;
  a_morning();
  draw_hits_view(true);
  EXPECT_EQ(row(3).substr(0, 30), "+  146.5200  FM   4 Calling   ");
  hits_act(HitsAction::autostore);
  EXPECT_STREQ(notice_text(hits_notices()), "Hits: 146.5200 MHz is channel 4 already");
  EXPECT_TRUE(stored.empty());
  hits_act(HitsAction::down);
  hits_act(HitsAction::autostore);
  EXPECT_STREQ(notice_text(hits_notices()), "Hits: 162.5500 MHz added to the autostore list");
  EXPECT_EQ(stored, (std::vector<std::pair<int32_t, int>>{{B, MODE_NFM}}));

  // Now neither hook is given: the view has to do without channel names, and autostore has to
  // answer with a notice instead of calling store.
  hits_start({});
  hits_take(Record{});  // an event of the program's life: no transmission
  a_morning();
  draw_hits_view(true);
  hits_act(HitsAction::down);
  hits_act(HitsAction::autostore);
  EXPECT_STREQ(notice_text(hits_notices()), "Hits: 162.5500 MHz not added: no autostore list in this run");
}

// Needs no fixture: the mapping depends on the key code alone. Letters are tried in both cases,
// and a key without an action gives none.
TEST(HitsKeys, EachKeyToItsAction) {
  const struct {
    int code;
    HitsAction action;
  } CASES[] = {
      {KEY_UP, HitsAction::up},
      {KEY_DOWN, HitsAction::down},
      {KEY_PLUS_10, HitsAction::page_up},
      {KEY_MINUS_10, HitsAction::page_down},
      {KEY_HOME, HitsAction::first},
      {KEY_END, HitsAction::last},
      {KEY_ENTER, HitsAction::codes},
      {'s', HitsAction::sort},
      {'T', HitsAction::tune},
      {'a', HitsAction::autostore},
      {'x', HitsAction::none},
      {'H', HitsAction::none},
  };
  for (const auto& c : CASES) EXPECT_EQ(hits_action(c.code), c.action) << c.code;
}

}  // namespace
}  // namespace qvx::hits
