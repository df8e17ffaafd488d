// The scanner in the program, against a receiver on the fake line whose
// squelch opens where the test says, on the fake clock: what goes on the
// line for each channel, when the scan stops and goes on, the normal pass
// and the channel in the pass reading while it is stopped, tones, priority
// looks, lockouts, the operator's keys, the search and its autostore list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "channels/autostore.h"
#include "channels/channels.h"
#include "control/control.h"
#include "control/services.h"
#include "link/keys.h"
#include "platform/platform.h"
#include "scan/list_csv.h"
#include "scope/band_scope.h"
#include "state/channel_tag.h"
#include "tests/unit/panel_support.h"
#include "tests/unit/scan_support.h"

namespace qvx {
namespace {

using fake::Bytes;
using test::ch;
using test::CHIRP_HEADER;
using test::chirp_row;

constexpr char LIST[] = "/lists/scan.csv";
constexpr char FOUND[] = "/lists/found.csv";

// The start-up's requests and the first pass's (the panel's own), before
// the scan takes the passes.
constexpr size_t START_UP = 7;
constexpr size_t FIRST_PASS = 4;

// "05 00 00 52 46 01" for 146.52 MHz.
std::string tune(int32_t hz) {
  char b[32];
  int d[10];
  for (int i = 0; i < 10; ++i, hz /= 10) d[i] = hz % 10;
  std::snprintf(b, sizeof b, "05 %d%d %d%d %d%d %d%d %d%d", d[1], d[0], d[3], d[2], d[5], d[4], d[7], d[6],
                d[9], d[8]);
  return b;
}

std::string row(int location, const char* name, const char* mhz,
                std::initializer_list<std::pair<const char*, std::string>> more = {}) {
  std::string r = chirp_row(more);
  // Location, Name and Frequency are the first three columns.
  size_t a = r.find(','), b = r.find(',', a + 1), c = r.find(',', b + 1);
  return std::to_string(location) + "," + name + "," + mhz + r.substr(c);
}

struct Heard {
  std::vector<PassReading> readings;  // the normal passes'
  std::vector<PartNote> notes;
  std::vector<std::string> details;  // the notes' details, copied
};
Heard* heard;

class Scan : public testing::Test {
 protected:
  Scan() {
    channels::channels_reset();
    heard = &h;
    add_service({.pass_done = [](const PassReading& r) { heard->readings.push_back(r); },
                 .note =
                     [](const PartNote& n) {
                       heard->notes.push_back(n);
                       heard->details.push_back(n.detail ? n.detail : "");
                     }});
  }
  ~Scan() override { channels::channels_reset(); }

  // The list `rows` loaded, the scanner started with `o` (--scan by default).
  void start(const std::vector<std::string>& rows, channels::ChannelsOptions o = with_scan()) {
    std::string text = CHIRP_HEADER + "\n";
    for (const std::string& r : rows) text += r + "\n";
    fake::put_file(LIST, text);
    if (!rows.empty()) {
      o.lists[0] = LIST;
      o.list_count = 1;
    }
    char why[256] = "";
    ASSERT_TRUE(channels::channels_prepare(
        o, [](const char* line) { ADD_FAILURE() << line; }, why, sizeof why))
        << why;
    channels::channels_start(o);
  }
  static channels::ChannelsOptions with_scan() {
    channels::ChannelsOptions o;
    o.scan.scan_at_start = true;
    return o;
  }
  // What the scan sent: the requests after the start-up and the first pass.
  std::vector<std::string> scanned() const {
    std::vector<std::string> all = rx.sent();
    return std::vector<std::string>(
        all.begin() + static_cast<long>(std::min(all.size(), START_UP + FIRST_PASS)), all.end());
  }
  // `passes` passes, then Ctrl-X.
  int run(int passes, std::function<void(int)> each = nullptr) {
    test::type_keys(std::vector<uint16_t>(static_cast<size_t>(passes), 0), std::move(each));
    return Quorvix_direct_frequency_entry();
  }

  test::Reset reset_;
  test::PanelReceiver rx;
  Heard h;
};

// A quiet channel costs one tune and one status read; no mode command when
// the mode is the receiver's; a channel locked out is passed by unsent.
TEST_F(Scan, AQuietListTakesOneTuneAndOneStatusAChannel) {
  start({row(1, "One", "146.520000"), row(2, "Two", "146.550000", {{"Skip", "S"}}),
         row(3, "Three", "146.580000")});
  EXPECT_EQ(run(5), RC_EXIT);
  std::vector<std::string> want;
  for (int pass = 0; pass < 2; ++pass)
    for (int32_t hz : {146'520'000, 146'580'000}) {
      want.push_back(tune(hz));
      want.push_back("7F 05");
    }
  std::vector<std::string> got = scanned();
  got.resize(std::min(got.size(), want.size()));
  EXPECT_EQ(got, want);
  EXPECT_TRUE(h.readings.size() == 1) << "only the first pass was the panel's";
  ASSERT_FALSE(h.notes.empty());
  EXPECT_EQ(h.notes[0].kind, NoteKind::scan_started);
  EXPECT_EQ(h.details[0], LIST);
}

TEST_F(Scan, TheModeCommandGoesOutOnlyWhenTheModeDiffers) {
  start({row(1, "Nfm", "146.520000"), row(2, "Wfm", "98.100000", {{"Mode", "WFM"}}),
         row(3, "Wfm2", "98.500000", {{"Mode", "WFM"}}), row(4, "Am", "119.100000", {{"Mode", "AM"}})});
  EXPECT_EQ(run(6), RC_EXIT);
  std::vector<std::string> want = {
      tune(146'520'000), "7F 05", tune(98'100'000), "06 06",           "7F 05", tune(98'500'000), "7F 05",
      tune(119'100'000), "06 02", "7F 05",          tune(146'520'000), "06 05", "7F 05"};
  std::vector<std::string> got = scanned();
  got.resize(std::min(got.size(), want.size()));
  EXPECT_EQ(got, want);
}

// Open twice in a row: stopped. The normal pass then runs with the channel
// in its reading; the panel's line names it; the channel's hits count it.
TEST_F(Scan, AnOpenChannelStopsTheScanAndThePassesNameIt) {
  rx.open_at = [](int32_t hz) { return hz == 146'550'000; };
  start({row(1, "One", "146.520000"), row(7, "Club \xC3\xA9", "146.550000"), row(3, "Three", "146.580000")});
  std::string line;
  EXPECT_EQ(run(8,
                [&](int pass) {
                  if (pass == 7) line = test::text_at(3, 20, 30);
                }),
            RC_EXIT);
  std::vector<std::string> got = scanned();
  std::vector<std::string> want = {tune(146'520'000), "7F 05", tune(146'550'000), "7F 05", "7F 05"};
  ASSERT_GE(got.size(), want.size() + 4);
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 5), want);
  EXPECT_EQ(std::vector<std::string>(got.begin() + 5, got.begin() + 7),
            (std::vector<std::string>{"7F 05", "03"}))
      << "the normal pass";
  EXPECT_EQ(std::count(got.begin(), got.end(), tune(146'580'000)), 0) << "held: not on to the next";
  ASSERT_GE(h.readings.size(), 2u);
  EXPECT_EQ(h.readings.back().channel, 7);
  EXPECT_STREQ(h.readings.back().name, "Club \xC3\xA9");
  EXPECT_EQ(line, "Stopped   Ch 7  Club \x82" + std::string(8, ' '));
  EXPECT_EQ(channels::stats(0, 1).hits, 1u);
}

// While the scan goes through quiet channels the panel's line names the
// channel whose frequency the panel shows, the one the receiver is on,
// not the one it tunes next.
TEST_F(Scan, TheScanLineNamesTheChannelTheReceiverIsOn) {
  start({row(1, "One", "146.520000"), row(2, "Two", "146.550000"), row(3, "Three", "146.580000")});
  std::vector<std::string> seen;
  EXPECT_EQ(run(7,
                [&](int pass) {
                  if (pass >= 2) seen.push_back(test::text_at(8, 13, 13) + "|" + test::text_at(3, 20, 21));
                }),
            RC_EXIT);
  const std::string on[] = {" 146.5200 MHz|Scanning  Ch 1  One  ", " 146.5500 MHz|Scanning  Ch 2  Two  ",
                            " 146.5800 MHz|Scanning  Ch 3  Three"};
  ASSERT_GE(seen.size(), 4u);
  for (const std::string& s : seen)
    EXPECT_TRUE(s == on[0] || s == on[1] || s == on[2]) << "the frequency and the line disagree: " << s;
  EXPECT_NE(seen[0], seen[1]) << "a channel a pass";
}

// A status just after a tune may still show the last channel's squelch:
// one open reading alone does not stop the scan.
TEST_F(Scan, OneOpenStatusRightAfterATuneIsNotActivity) {
  bool stale = false;
  rx.on_request = [&](const Bytes& r) {
    if (r[4] == 0x05) stale = true;  // a tune: the next status is the last frequency's
  };
  rx.open_at = [&](int32_t) {
    bool open = stale;
    stale = false;
    return open;
  };
  start({row(1, "One", "146.520000"), row(2, "Two", "146.550000")});
  EXPECT_EQ(run(8), RC_EXIT);
  std::vector<std::string> got = scanned();
  std::vector<std::string> want = {tune(146'520'000), "7F 05", "7F 05",          tune(146'550'000),
                                   "7F 05",           "7F 05", tune(146'520'000)};
  got.resize(std::min(got.size(), want.size()));
  EXPECT_EQ(got, want);
  EXPECT_EQ(h.readings.size(), 1u) << "never stopped";
}

// Stopped on a channel until the squelch has been closed for the hold
// time, then on with the next; an open squelch starts the hold again.
TEST_F(Scan, TheHoldTimeRunsFromTheSquelchClosingThenTheScanGoesOn) {
  int64_t closes_at = -1;
  rx.open_at = [&](int32_t hz) {
    if (hz != 146'550'000) return false;
    if (closes_at < 0) closes_at = monotonic_ms() + 300;
    return monotonic_ms() < closes_at;
  };
  channels::ChannelsOptions o = with_scan();
  o.scan.settings.hold_s = 0.5;
  start({row(1, "One", "146.520000"), row(2, "Two", "146.550000"), row(3, "Three", "146.580000")}, o);
  int64_t resumed_at = -1;
  EXPECT_EQ(run(400,
                [&](int) {
                  std::vector<std::string> s = rx.sent();
                  if (resumed_at < 0 && std::count(s.begin(), s.end(), tune(146'580'000)) > 0)
                    resumed_at = monotonic_ms();
                }),
            RC_EXIT);
  ASSERT_GE(resumed_at, 0) << "the scan went on";
  EXPECT_GE(resumed_at - closes_at, 500) << "not before the hold time was up";
  EXPECT_LT(resumed_at - closes_at, 700) << "within a pass or two of it";
}

// A channel with a tone stops the scan only when the decoder names its
// tone; another tone is given up within 0.3 s.
TEST_F(Scan, AToneChannelStopsOnlyForItsTone) {
  for (int heard_tone : {885, 1000}) {
    SCOPED_TRACE(heard_tone);
    test::reset_all();
    channels::channels_reset();
    test::PanelReceiver line;
    line.open_at = [](int32_t hz) { return hz == 146'550'000; };
    line.tone_at = [&](int32_t) { return heard_tone; };
    Heard here;
    heard = &here;
    add_service({.pass_done = [](const PassReading& r) { heard->readings.push_back(r); }});
    std::string text = CHIRP_HEADER + "\n" + row(1, "One", "146.520000") + "\n" +
                       row(2, "Club", "146.550000", {{"Tone", "TSQL"}, {"cToneFreq", "100.0"}}) + "\n";
    fake::put_file(LIST, text);
    channels::ChannelsOptions o = with_scan();
    o.lists[0] = LIST;
    o.list_count = 1;
    char why[128];
    ASSERT_TRUE(channels::channels_prepare(
        o, [](const char*) {}, why, sizeof why));
    channels::channels_start(o);
    // The longest a visit went on reading the decoder, from its first read.
    int64_t first_ctcss = -1, longest = 0;
    int reads = 0;
    line.on_request = [&](const Bytes& r) {
      if (r[4] == 0x05) first_ctcss = -1;  // a tune: the next visit
      if (r[4] != 0x7F || r[5] != 0x06 || here.readings.size() > 1) return;
      ++reads;
      if (first_ctcss < 0) first_ctcss = monotonic_ms();
      longest = std::max(longest, monotonic_ms() - first_ctcss);
    };
    test::type_keys(std::vector<uint16_t>(300, 0));
    EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_EXIT);
    ASSERT_GT(reads, 0) << "the decoder was read";
    if (heard_tone == 1000) {
      EXPECT_GT(here.readings.size(), 1u) << "stopped";
      EXPECT_EQ(here.readings.back().channel, 2);
    } else {
      EXPECT_EQ(here.readings.size(), 1u) << "never stopped";
      EXPECT_LE(longest, 300) << "given up within the tone time";
      EXPECT_GT(longest, 200) << "and tried for about that long";
    }
  }
}

// Held on a channel, the priority channel is looked at every interval: a
// tune there, its status, and back.
TEST_F(Scan, APriorityChannelIsLookedAtWhileTheScanIsStopped) {
  rx.open_at = [](int32_t hz) { return hz == 146'550'000; };
  channels::ChannelsOptions o = with_scan();
  o.scan.settings.priority_interval_s = 0.5;
  start({row(1, "Prio", "146.520000", {{"Skip", "P"}}), row(2, "Busy", "146.550000")}, o);
  std::vector<int64_t> looks;
  rx.on_request = [&](const Bytes& r) {
    if (r[4] == 0x05 && r[9] == 0x01 && r[7] == 0x52 && h.readings.size() > 1)
      looks.push_back(monotonic_ms());
  };
  EXPECT_EQ(run(600), RC_EXIT);
  ASSERT_GE(looks.size(), 3u) << "looked at again and again while held";
  for (size_t i = 1; i < looks.size(); ++i) {
    EXPECT_GE(looks[i] - looks[i - 1], 500);
    EXPECT_LT(looks[i] - looks[i - 1], 800);
  }
  EXPECT_EQ(h.readings.back().channel, 2) << "back on the channel it was stopped on";
}

// An operator's step ends the scan: nothing of the scan goes out after it.
// The key comes while the scan is on 146.55 MHz: the step goes from there.
TEST_F(Scan, AStepKeyEndsTheScan) {
  start({row(1, "One", "146.520000"), row(2, "Two", "146.550000")});
  test::type_keys({0, 0, 0, ch('>'), 0, 0, 0});
  EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_EXIT);
  std::vector<std::string> all = rx.sent();
  auto step = std::find(all.begin(), all.end(), tune(146'555'000));
  ASSERT_NE(step, all.end()) << ::testing::PrintToString(all);
  for (auto r = step + 1; r != all.end(); ++r) EXPECT_NE(r->substr(0, 2), "05") << "no scan after the step";
  EXPECT_GE(std::count(step, all.end(), "03"), 2) << "the panel's passes again";
  ASSERT_GE(h.notes.size(), 2u);
  EXPECT_EQ(h.notes.back().kind, NoteKind::scan_stopped);
  EXPECT_EQ(h.details.back(), "the operator");
}

// The band scope takes the receiver for its sweep: B ends the scan, as
// the operator's tune does, and the sweep's tunes are the only ones after.
TEST_F(Scan, TheBandScopeKeyEndsTheScan) {
  ASSERT_TRUE(scope::scope_add_key());
  ASSERT_TRUE(scope::scope_start({}));
  start({row(1, "One", "146.520000"), row(2, "Two", "146.550000")});
  test::type_keys({0, 0, 0, ch('b'), 0, 0, 0});
  EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_EXIT);
  EXPECT_FALSE(channels::scan_active());
  ASSERT_GE(h.notes.size(), 2u);
  EXPECT_EQ(h.notes.back().kind, NoteKind::scan_stopped);
  EXPECT_EQ(h.details.back(), "the operator");
  scope::scope_reset();
}

// The search steps through the range; a frequency found active is a found
// note and a channel of the autostore list, written at the program's end.
TEST_F(Scan, TheSearchFindsAFrequencyAndTheAutostoreListKeepsIt) {
  rx.open_at = [](int32_t hz) { return hz == 146'530'000 && monotonic_ms() < 2'000; };
  channels::ChannelsOptions o = with_scan();
  char why[256];
  ASSERT_TRUE(parse_frequency_range("146.50:146.55:10", &o.scan.range, why, sizeof why));
  o.scan.has_range = true;
  o.scan.settings.hold_s = 0.2;
  o.autostore = FOUND;
  start({}, o);
  EXPECT_EQ(run(300), RC_EXIT);
  std::vector<std::string> got = scanned();
  std::vector<std::string> want = {tune(146'500'000), "7F 05",           tune(146'510'000),
                                   "7F 05",           tune(146'520'000), "7F 05",
                                   tune(146'530'000), "7F 05",           "7F 05"};
  got.resize(std::min(got.size(), want.size()));
  EXPECT_EQ(got, want);
  auto found = std::find_if(h.notes.begin(), h.notes.end(),
                            [](const PartNote& n) { return n.kind == NoteKind::found; });
  ASSERT_NE(found, h.notes.end());
  EXPECT_EQ(found->hz, 146'530'000);
  EXPECT_EQ(found->channel, 0) << "the first channel of a new list";
  EXPECT_EQ(std::count_if(h.notes.begin(), h.notes.end(),
                          [](const PartNote& n) { return n.kind == NoteKind::found; }),
            1)
      << "found once a run, however often heard";

  services_at_exit();
  ChannelList stored;
  LoadResult loaded = load_channel_list(FOUND, &stored);
  ASSERT_TRUE(loaded.loaded) << loaded.file.text;
  EXPECT_EQ(loaded.refused, 0);
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored[0].hz, 146'530'000);
  EXPECT_EQ(stored[0].mode, MODE_NFM);
  EXPECT_EQ(stored[0].location, 0);
}

}  // namespace
}  // namespace qvx
