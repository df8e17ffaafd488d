// The hits table from scripted series of finished transmissions, as the
// activity log's tracker gives them: counts per frequency and per code,
// the bound of 10 000 transmissions, the three orders and the view's rows.
#include "hits/hits_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "tests/unit/scan_support.h"
#include "tests/unit/support.h"

namespace qvx::hits {
namespace {

constexpr int32_t A = 146'520'000;
constexpr int32_t B = 162'550'000;
constexpr int32_t C = 460'125'000;
constexpr int32_t TEN_SECONDS = TICKS_PER_TEN_SECONDS;  // 182 ticks

struct Tx {
  int64_t start_ms;
  int32_t ticks;
  int32_t hz;
  int best = 0;  // the strongest reading, 85 for -85 dBm
  int readings = 0;
  int sum = 0;
  const char* ctcss = "";
  const char* dcs = "";
  const char* ltr_id = "";
  const char* dtmf = "";
};

Record record(const Tx& t) {
  Record r;
  r.event = Event::transmission;
  r.time_ms = t.start_ms;
  r.duration_ticks = t.ticks;
  r.tuned = true;
  r.hz = t.hz;
  r.mode = MODE_NFM;
  r.signal_count = t.readings;
  r.signal_best = t.best;
  r.signal_sum = t.sum;
  std::snprintf(r.ctcss, sizeof r.ctcss, "%s", t.ctcss);
  std::snprintf(r.dcs, sizeof r.dcs, "%s", t.dcs);
  if (*t.ltr_id) {
    std::snprintf(r.ltr_area, sizeof r.ltr_area, "3");
    std::snprintf(r.ltr_goto, sizeof r.ltr_goto, "12");
    std::snprintf(r.ltr_home, sizeof r.ltr_home, "05");
    std::snprintf(r.ltr_id, sizeof r.ltr_id, "%s", t.ltr_id);
    std::snprintf(r.ltr_free, sizeof r.ltr_free, "11");
  }
  std::snprintf(r.dtmf, sizeof r.dtmf, "%s", t.dtmf);
  return r;
}

struct HitsTest : ::testing::Test {
  HitsTable table;
  void SetUp() override { ASSERT_TRUE(table.set_up()); }
  void add(const Tx& t) { ASSERT_TRUE(table.add(record(t))); }
  std::vector<HitsRow> rows(HitsSort sort, bool expand_all = false, const ChannelList* list = nullptr) {
    std::vector<HitsRow> out(64);
    int n = table.rows(sort, expand_all, list, 0, out.data(), static_cast<int>(out.size()));
    out.resize(static_cast<size_t>(std::min<int>(n, 64)));
    return out;
  }
  // "146520000" for a frequency's row, "  CTCSS 100.0" for a code's.
  static std::string name(const HitsRow& r) {
    if (r.frequency) return std::to_string(r.hz);
    const char* kinds[] = {"CTCSS", "DCS", "LTR", "DTMF"};
    return std::string("  ") + kinds[static_cast<int>(r.code)] + " " + r.text;
  }
  std::vector<std::string> names(const std::vector<HitsRow>& rows) {
    std::vector<std::string> out;
    for (const HitsRow& r : rows) out.push_back(name(r));
    return out;
  }
};

TEST_F(HitsTest, CountsPerFrequency) {
  add({1'000, TEN_SECONDS / 2, A, 80, 2, 165});
  add({10'000, 18, B, 90, 1, 90});
  add({20'000, TEN_SECONDS, A, 70, 1, 70});
  add({30'000, 10, C});  // no signal reading
  EXPECT_EQ(table.transmissions(), 4);
  EXPECT_EQ(table.frequencies(), 3);

  const Tally* a = table.frequency(A);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->hits, 2);
  EXPECT_EQ(a->airtime_ticks, TEN_SECONDS / 2 + TEN_SECONDS);
  EXPECT_EQ(a->first_ms, 1'000);
  EXPECT_EQ(a->last_ms, 30'000);  // the end of the one at 20 s, ten seconds long
  EXPECT_TRUE(a->has_signal());
  EXPECT_EQ(a->peak_dbm(), -70);
  EXPECT_EQ(a->mean_dbm_tenths(), -783);  // (80 + 85 + 70) / 3 readings

  const Tally* b = table.frequency(B);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->last_ms, 10'989);  // 18 ticks of 1/18.2 s
  EXPECT_EQ(b->peak_dbm(), -90);
  EXPECT_EQ(b->mean_dbm_tenths(), -900);

  EXPECT_FALSE(table.frequency(C)->has_signal());
  EXPECT_EQ(table.frequency(162'562'500), nullptr);
}

TEST_F(HitsTest, CountsPerToneCodeIdAndDigits) {
  add({1'000, 20, A, 80, 1, 80, "100.0"});
  add({2'000, 30, A, 60, 1, 60, "100.0", "", "", "911"});
  add({3'000, 40, A, 70, 1, 70, "", "023"});
  add({4'000, 50, A, 75, 1, 75});
  add({5'000, 60, A, 72, 1, 72, "", "", "023"});
  add({6'000, 70, A, 90, 1, 90, "67.0"});
  EXPECT_EQ(table.frequency(A)->hits, 6);

  const Tally* tone = table.code(A, Code::ctcss, "100.0");
  ASSERT_NE(tone, nullptr);
  EXPECT_EQ(tone->hits, 2);
  EXPECT_EQ(tone->airtime_ticks, 50);
  EXPECT_EQ(tone->first_ms, 1'000);
  EXPECT_EQ(tone->peak_dbm(), -60);
  EXPECT_EQ(tone->mean_dbm_tenths(), -700);
  // DCS 023 and LTR ID 023 are different things.
  ASSERT_NE(table.code(A, Code::dcs, "023"), nullptr);
  ASSERT_NE(table.code(A, Code::ltr, "023"), nullptr);
  EXPECT_EQ(table.code(A, Code::dcs, "023")->airtime_ticks, 40);
  EXPECT_EQ(table.code(A, Code::ltr, "023")->airtime_ticks, 60);
  EXPECT_EQ(table.code(A, Code::dtmf, "911")->hits, 1);
  EXPECT_EQ(table.code(A, Code::dtmf, "91"), nullptr);
  EXPECT_EQ(table.code(B, Code::ctcss, "100.0"), nullptr);

  // Expanded, by hits: the tone heard twice, then the others most recent
  // first.
  EXPECT_EQ(names(rows(HitsSort::hits, true)),
            (std::vector<std::string>{"146520000", "  CTCSS 100.0", "  CTCSS 67.0", "  LTR 023", "  DCS 023",
                                      "  DTMF 911"}));
}

TEST_F(HitsTest, KeepsTheLastTenThousand) {
  ASSERT_EQ(HITS_TRANSMISSIONS, 10'000);
  // The first on A is the strongest and the longest, with a tone of its own.
  add({0, 50, A, 40, 1, 40, "67.0"});
  for (int i = 1; i < 10'000; ++i) add({i * 1'000LL, 10, A, 90, 1, 90, "100.0"});
  EXPECT_EQ(table.frequency(A)->hits, 10'000);
  EXPECT_EQ(table.frequency(A)->peak_dbm(), -40);

  add({20'000'000, 10, B, 80, 1, 80});
  EXPECT_EQ(table.transmissions(), 10'000);
  const Tally* a = table.frequency(A);
  EXPECT_EQ(a->hits, 9'999);
  EXPECT_EQ(a->airtime_ticks, 9'999 * 10);
  EXPECT_EQ(a->first_ms, 1'000);  // the second is now the first heard
  EXPECT_EQ(a->last_ms, 9'999'000 + 549);
  EXPECT_EQ(a->peak_dbm(), -90);
  EXPECT_EQ(a->mean_dbm_tenths(), -900);
  EXPECT_EQ(table.code(A, Code::ctcss, "67.0"), nullptr);  // its only transmission gone
  EXPECT_EQ(table.code(A, Code::ctcss, "100.0")->hits, 9'999);
  EXPECT_EQ(names(rows(HitsSort::hits, true)),
            (std::vector<std::string>{"146520000", "  CTCSS 100.0", "162550000"}));

  // 9 999 more on B: A goes altogether, and a new frequency still finds room.
  for (int i = 0; i < 9'999; ++i) add({30'000'000 + i * 1'000LL, 10, B, 80, 1, 80});
  EXPECT_EQ(table.frequency(A), nullptr);
  EXPECT_EQ(table.frequencies(), 1);
  EXPECT_EQ(table.frequency(B)->hits, 10'000);
  add({50'000'000, 10, C, 70, 1, 70, "88.5"});
  EXPECT_EQ(table.frequency(B)->hits, 9'999);
  EXPECT_EQ(table.frequency(B)->first_ms, 30'000'000);
  EXPECT_EQ(table.code(C, Code::ctcss, "88.5")->hits, 1);
  EXPECT_EQ(names(rows(HitsSort::last_heard, true)),
            (std::vector<std::string>{"460125000", "  CTCSS 88.5", "162550000"}));
}

TEST_F(HitsTest, ThreeOrders) {
  // A: three short ones, heard first; B: one long one; C: two, heard last.
  for (int64_t t : {1'000, 2'000, 3'000}) add({t, 10, A, 80, 1, 80});
  add({4'000, 500, B, 80, 1, 80});
  for (int64_t t : {40'000, 41'000}) add({t, 100, C, 80, 1, 80});
  EXPECT_EQ(names(rows(HitsSort::last_heard)),
            (std::vector<std::string>{"460125000", "162550000", "146520000"}));
  EXPECT_EQ(names(rows(HitsSort::hits)), (std::vector<std::string>{"146520000", "460125000", "162550000"}));
  EXPECT_EQ(names(rows(HitsSort::airtime)),
            (std::vector<std::string>{"162550000", "460125000", "146520000"}));
}

TEST_F(HitsTest, TiesGoByLastHeardThenFrequency) {
  add({1'000, 10, C, 80, 1, 80});
  add({2'000, 10, B, 80, 1, 80});
  add({2'000, 10, A, 80, 1, 80});  // as B, to the millisecond
  EXPECT_EQ(names(rows(HitsSort::hits)), (std::vector<std::string>{"146520000", "162550000", "460125000"}));
  EXPECT_EQ(names(rows(HitsSort::airtime)),
            (std::vector<std::string>{"146520000", "162550000", "460125000"}));
}

TEST_F(HitsTest, RowsForTheView) {
  add({1'000, 10, A, 80, 1, 80, "100.0", "", "", "*911"});
  add({2'000, 10, A, 80, 1, 80, "", "023"});
  add({3'000, 10, B, 80, 1, 80, "67.0"});
  add({4'000, 10, C, 80, 1, 80});
  // Folded: a row a frequency, with how many codes it holds.
  std::vector<HitsRow> folded = rows(HitsSort::last_heard);
  EXPECT_EQ(names(folded), (std::vector<std::string>{"460125000", "162550000", "146520000"}));
  EXPECT_EQ(folded[2].codes, 3);
  EXPECT_FALSE(folded[2].expanded);
  EXPECT_EQ(folded[2].mode, MODE_NFM);

  ASSERT_TRUE(table.toggle_expanded(A));
  EXPECT_EQ(names(rows(HitsSort::last_heard)),
            (std::vector<std::string>{"460125000", "162550000", "146520000", "  DCS 023", "  CTCSS 100.0",
                                      "  DTMF *911"}));  // the last two alike but for their kinds
  EXPECT_TRUE(rows(HitsSort::last_heard)[2].expanded);
  // A window of the rows: the count is of them all.
  HitsRow window[2];
  EXPECT_EQ(table.rows(HitsSort::last_heard, false, nullptr, 3, window, 2), 6);
  EXPECT_EQ(name(window[0]), "  DCS 023");
  EXPECT_EQ(name(window[1]), "  CTCSS 100.0");
  EXPECT_EQ(window[1].hz, A);
  EXPECT_EQ(window[1].tally->hits, 1);
  EXPECT_EQ(table.rows(HitsSort::last_heard, true, nullptr, 0, window, 0), 7);  // C has no codes to expand

  ASSERT_TRUE(table.toggle_expanded(A));
  EXPECT_EQ(rows(HitsSort::last_heard).size(), 3u);
  EXPECT_FALSE(table.set_expanded(162'562'500, true));
}

// A view keeps its selection on a frequency as new transmissions move it.
TEST_F(HitsTest, AFrequencysRowIsFoundWhereverTheOrderPutsIt) {
  add({500, 10, A, 80, 1, 80});
  add({1'000, 10, A, 80, 1, 80, "100.0", "023"});
  add({2'000, 10, B, 80, 1, 80});
  add({3'000, 10, C, 80, 1, 80});
  const struct {
    HitsSort sort;
    bool expand_all;
    int a, b, c;
  } CASES[] = {
      {HitsSort::last_heard, false, 2, 1, 0},
      {HitsSort::last_heard, true, 2, 1, 0},
      {HitsSort::hits, true, 0, 4, 3},  // A's two codes between it and C
  };
  for (const auto& k : CASES) {
    EXPECT_EQ(table.row_of(k.sort, k.expand_all, A), k.a);
    EXPECT_EQ(table.row_of(k.sort, k.expand_all, B), k.b);
    EXPECT_EQ(table.row_of(k.sort, k.expand_all, C), k.c);
    std::vector<HitsRow> r = rows(k.sort, k.expand_all);
    EXPECT_EQ(r[static_cast<size_t>(k.b)].hz, B) << "where rows() puts it";
  }
  add({4'000, 10, A, 80, 1, 80});
  EXPECT_EQ(table.row_of(HitsSort::last_heard, false, A), 0) << "heard again: first";
  EXPECT_EQ(table.row_of(HitsSort::last_heard, false, 162'562'500), -1);
}

TEST_F(HitsTest, RowsNameTheLoadedChannels) {
  test::reset_all();
  ChannelList list;
  std::string text = test::CHIRP_HEADER + "\n" + test::chirp_row({{"Name", "Calling"}}) + "\n";  // on A
  ASSERT_TRUE(test::load_text(text, &list).loaded);
  add({1'000, 10, A, 80, 1, 80, "88.5"});
  add({1'500, 10, A, 80, 1, 80});
  add({2'000, 10, B, 80, 1, 80});
  std::vector<HitsRow> r = rows(HitsSort::hits, true, &list);
  ASSERT_EQ(r.size(), 3u);
  ASSERT_NE(r[0].channel, nullptr);
  EXPECT_STREQ(r[0].channel->name, "Calling");
  EXPECT_EQ(r[1].channel, r[0].channel);  // its code's row
  EXPECT_EQ(r[2].hz, B);
  EXPECT_EQ(r[2].channel, nullptr);  // no channel: the autostore list may take it
}

TEST_F(HitsTest, OnlyTransmissionsCount) {
  Record start;  // Event::start
  EXPECT_FALSE(table.add(start));
  Record lost = record({1'000, 10, A});
  lost.event = Event::link_lost;
  EXPECT_FALSE(table.add(lost));
  EXPECT_EQ(table.transmissions(), 0);
  add({1'000, 10, A});
  table.clear();
  EXPECT_EQ(table.transmissions(), 0);
  EXPECT_EQ(table.frequency(A), nullptr);
  add({2'000, 10, B});
  EXPECT_EQ(table.frequency(B)->first_ms, 2'000);
}

}  // namespace
}  // namespace qvx::hits
