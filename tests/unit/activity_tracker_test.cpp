// The transmission tracker: sequences of polling passes and the records
// they must give.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "activity/tracker.h"

namespace qvx {
namespace {

// Two frequencies in Hz, far enough apart that a pass on B after one on A can only be a change of
// frequency.
constexpr int32_t A = 146'520'000;
constexpr int32_t B = 162'550'000;

// One pass (or, with `end`, the link lost or the program ended at `t`).
struct Step {
  int32_t t;
  bool open;
  // Steps that leave this out stay on A, so a closing pass in a B transmission has to name B
  // itself.
  int32_t hz = A;
  // A null text means the pass did not read that value. That differs from text the reader gave up
  // on, such as "1:0", which is passed on and must not count as a reading.
  const char* signal = nullptr;
  const char* ctcss = nullptr;
  const char* dcs = nullptr;
  bool ltr = false;  // LTR 3 12 05 023 11 read in this pass
  char digit = 0;
  bool end = false;
};
// The values are positional, so this must be kept in step with the order of Step's fields. Only
// `t` and `end` matter, since the loop skips the rest for an end step.
Step end_at(int32_t t) { return {t, false, A, nullptr, nullptr, nullptr, false, 0, true}; }

// What one finished record must hold. `start` and `duration` are in ticks, and `start` is checked
// through the record's time_ms.
struct Expected {
  int32_t start;
  int32_t duration;
  int32_t hz;
  int readings;  // signal readings; the strongest and the sum follow
  // The lowest number is the strongest: readings of 85 and 80 give a best of 80 and a sum of 165.
  int best;
  int sum;
  std::string ctcss, dcs, ltr_id, dtmf;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  // In the order they finish; empty when the steps must give no record at all.
  std::vector<Expected> records;
};

// A transmission runs from the first open pass to the tick of whatever ends it. Open at 10 and 20
// and closed at 30 gives start 10, duration 20; a pass on B at tick 10 ends the one on A at 10 and
// starts its own there. In the invalid decode case "1:0" is not counted, so 120 and "05" give 2
// readings, best 5, sum 125. In the digits case the '7' read in the closing pass is in neither
// record.
const Case CASES[] = {
    {"open then close",
     {{0, false}, {10, true, A, "85"}, {20, true, A, "80"}, {30, false}, {40, false}},
     {{10, 20, A, 2, 80, 165, "", "", "", ""}}},
    {"nothing heard", {{0, false}, {10, false}, end_at(20)}, {}},
    {"a new frequency while open ends one and begins the next",
     {{0, true, A, "90"}, {10, true, B, "70"}, {20, true, B, "72"}, {30, false, B}},
     {{0, 10, A, 1, 90, 90, "", "", "", ""}, {10, 20, B, 2, 70, 142, "", "", "", ""}}},
    {"link lost while open ends it with the last pass that heard it",
     {{0, true, A, "60"}, {5, true, A, "61", "100.0"}, end_at(5)},
     {{0, 5, A, 2, 60, 121, "100.0", "", "", ""}}},
    {"a tone appearing late is the transmission's own",
     {{0, true, A, "85"}, {10, true, A, "85"}, {20, true, A, "84", "67.0"}, {30, false}},
     {{0, 30, A, 3, 84, 254, "67.0", "", "", ""}}},
    {"the first valid decode stands; what the readers gave up on is no value",
     {{0, true, A, "1:0", "100.?", "0:3"},
      {10, true, A, "120", "88.5", "023"},
      {20, true, A, "05", "123.5", "000"},
      {30, false}},
     {{0, 30, A, 2, 5, 125, "88.5", "023", "", ""}}},
    {"LTR data as decoded",
     {{0, true, A, "70"}, {10, true, A, "70", nullptr, nullptr, true}, {20, false}},
     {{0, 20, A, 2, 70, 140, "", "", "023", ""}}},
    {"digits during a transmission are its own, those after belong to the next",
     {{0, true, A, "70", nullptr, nullptr, false, '9'},
      {10, true, A, "70", nullptr, nullptr, false, '1'},
      {20, true, A, "70", nullptr, nullptr, false, '1'},
      {30, false, A, nullptr, nullptr, nullptr, false, '7'},
      {40, true, A, "75", nullptr, nullptr, false, '#'},
      {50, false}},
     {{0, 30, A, 3, 70, 210, "", "", "", "911"}, {40, 10, A, 1, 75, 75, "", "", "", "#"}}},
    {"the end of the program ends a transmission under way",
     {{0, true, A, "99"}, {10, true, A, "98", nullptr, "754"}, end_at(12)},
     {{0, 12, A, 2, 98, 197, "", "754", "", ""}}},
};

// A pass's text, "" when the pass did not read it.
template <size_t N>
void put(char (&to)[N], const char* text) {
  // The size comes from the array itself, so a longer text is cut to fit and still terminated.
  std::snprintf(to, N, "%s", text ? text : "");
}

TEST(ActivityTracker, PassSequencesGiveTheirRecords) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.name);
    // A new tracker for each case, so no open transmission or digit carries over from the one
    // before.
    Tracker tracker;
    std::vector<Record> records;
    for (const Step& s : c.steps) {
      Record done;
      if (s.end) {
        // An end with no transmission under way must return false; "nothing heard" relies on it to
        // get no record.
        if (tracker_end(tracker, s.t, done)) records.push_back(done);
        continue;
      }
      PassReading p;
      p.ticks = s.t;
      // The wall time follows the ticks at 55 ms each, so tick 10 is 1'000'550 and a record's
      // time_ms shows which pass began it.
      p.time_ms = 1'000'000 + s.t * 55;
      p.squelch_open = s.open;
      p.frequency = s.hz;
      p.mode = 39;
      p.device = 22;
      put(p.signal, s.signal);
      put(p.ctcss, s.ctcss);
      put(p.dcs, s.dcs);
      if (s.ltr) {
        put(p.ltr_area, "3");
        put(p.ltr_goto, "12");
        put(p.ltr_home, "05");
        put(p.ltr_id, "023");
        put(p.ltr_free, "11");
      }
      p.dtmf_digit = s.digit;
      // A true return means this pass finished a transmission and `done` holds it; the pass may
      // also have begun the next one, as on a change of frequency.
      if (tracker_pass(tracker, p, done)) records.push_back(done);
    }
    // Fatal, because the loop below indexes both lists with the same `i`.
    ASSERT_EQ(records.size(), c.records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      const Record& r = records[i];
      const Expected& e = c.records[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(r.event, Event::transmission);
      EXPECT_EQ(r.time_ms, 1'000'000 + e.start * 55);
      EXPECT_EQ(r.duration_ticks, e.duration);
      EXPECT_EQ(r.hz, e.hz);
      EXPECT_EQ(r.mode, 39);
      EXPECT_EQ(r.device, 22);
      EXPECT_EQ(r.signal_count, e.readings);
      if (e.readings) {
        EXPECT_EQ(r.signal_best, e.best);
        EXPECT_EQ(r.signal_sum, e.sum);
      }
      EXPECT_EQ(std::string(r.ctcss), e.ctcss);
      EXPECT_EQ(std::string(r.dcs), e.dcs);
      EXPECT_EQ(std::string(r.ltr_id), e.ltr_id);
      // Expected carries only the LTR id; the other four are compared with the fixed texts put
      // into the pass above.
      if (!e.ltr_id.empty()) {
        EXPECT_EQ(std::string(r.ltr_area), "3");
        EXPECT_EQ(std::string(r.ltr_goto), "12");
        EXPECT_EQ(std::string(r.ltr_home), "05");
        EXPECT_EQ(std::string(r.ltr_free), "11");
      }
      EXPECT_EQ(std::string(r.dtmf), e.dtmf);
    }
  }
}

TEST(ActivityTracker, DigitsBeyondTheHistorysLengthAreDropped) {
  Tracker tracker;
  PassReading p;
  p.squelch_open = true;
  p.frequency = A;
  Record done;
  for (int i = 0; i < RECORD_DTMF + 10; ++i) {
    p.ticks = i;
    p.dtmf_digit = static_cast<char>('0' + i % 10);
    // The result is ignored: the squelch stays open on one frequency, so no pass here finishes a
    // record.
    tracker_pass(tracker, p, done);
  }
  ASSERT_TRUE(tracker_end(tracker, 100, done));
  std::string digits = done.dtmf;
  ASSERT_EQ(digits.size(), static_cast<size_t>(RECORD_DTMF));
  // The digits repeat every ten passes, so the eleventh and twelfth are '0' and '1' again.
  EXPECT_EQ(digits.substr(0, 12), "012345678901");
}

// The channel of a transmission: the one the pass that began it was on, or
// the first later pass of it that was on one (a scan that stopped where
// the receiver already was); a new frequency is a new transmission, with
// the channel it was on.
TEST(ActivityTracker, TheChannelIsTheFirstThePassesOfTheTransmissionName) {
  struct {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> passes;  // frequency, channel (-1 none), all open
    std::vector<int32_t> channels;                    // of the records, in order
  } cases[] = {
      {"named from its first pass", {{A, 4}, {A, 4}}, {4}},
      {"named by a later pass", {{A, -1}, {A, 4}, {A, 4}}, {4}},
      {"never on a channel", {{A, -1}, {A, -1}}, {-1}},
      {"the first name stays", {{A, 4}, {A, 9}}, {4}},
      {"a new frequency, its own", {{A, 4}, {B, -1}, {B, 6}}, {4, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tracker tracker;
    std::vector<Record> records;
    int32_t t = 0;
    for (auto [hz, channel] : c.passes) {
      PassReading p;
      p.ticks = t += 10;
      p.squelch_open = true;
      p.frequency = hz;
      p.channel = channel;
      // Without a channel the name stays as PassReading starts it, and the record's name is
      // expected to be empty.
      if (channel >= 0) std::snprintf(p.name, sizeof p.name, "ch%d", channel);
      Record done;
      // Only a change of frequency finishes a record here. With {A, 4}, {B, -1}, {B, 6} the second
      // pass gives the record for channel 4, and the third names the new transmission 6.
      if (tracker_pass(tracker, p, done)) records.push_back(done);
    }
    Record done;
    // Every pass was open, so the last transmission is still under way and only this call gives
    // its record.
    if (tracker_end(tracker, t, done)) records.push_back(done);
    ASSERT_EQ(records.size(), c.channels.size());
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].channel, c.channels[i]);
      EXPECT_EQ(std::string(records[i].name), c.channels[i] < 0 ? "" : "ch" + std::to_string(c.channels[i]));
    }
  }
}

}  // namespace
}  // namespace qvx
