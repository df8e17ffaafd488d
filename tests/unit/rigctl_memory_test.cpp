// The memory, scan and step commands over the network: the answers in
// rigctld -m 1's layouts (tests/data/rigctld/commands.txt) with a small
// channel list of this receiver's, the changes they queue, and what those
// changes do on the receiver when they run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "control/memory.h"
#include "link/codes.h"
#include "platform/platform.h"
#include "rigctl/protocol.h"
#include "state/receiver.h"
#include "state/session.h"
#include "tests/unit/rigctl_session.h"
#include "tests/unit/support.h"

namespace qvx::rigctl {
namespace {

// Two channels: a repeater that stops for a CTCSS tone, an airband
// channel that stops for a DCS code, its name with a control byte.
const MemoryChannel CHANNELS[] = {
    {1, 146520000, MODE_NFM, 885, 0, false, true, "Calling"},
    {7, 118100000, MODE_AM, 0, 23, true, false, "Tower\x1b"},
};

struct Asked {
  std::vector<int32_t> tunes;
  std::vector<ScanAsk> scans;
  int tune_result = 0;
  bool scan_result = true;
};
Asked asked;

bool channel(int32_t number, MemoryChannel* out) {
  for (const MemoryChannel& c : CHANNELS)
    if (c.number == number) {
      *out = c;
      return true;
    }
  return false;
}
bool numbers(int32_t* first, int32_t* last) {
  *first = 1;
  *last = 7;
  return true;
}
int tune(int32_t number, const char**) {
  asked.tunes.push_back(number);
  return asked.tune_result;
}
bool scan(ScanAsk ask, const char** why) {
  asked.scans.push_back(ask);
  *why = "no --search range";
  return asked.scan_result;
}

struct Lists : test::Reset {
  Lists() {
    asked = {};
    set_memory({.channel = channel, .numbers = numbers, .tune = tune, .scan = scan});
  }
};

View on_channel(int32_t number) {
  View v = receiver();
  v.channel = number;
  return v;
}

struct Case {
  const char* line;
  const char* answer;
  std::vector<Change> queued;
};

void expect_cases(const std::vector<Case>& cases, const View& view) {
  for (const Case& k : cases) {
    Lists lists;
    Session s;
    EXPECT_EQ(s.say(std::string(k.line) + "\n", view), k.answer) << "line: " << k.line;
    ASSERT_EQ(s.requests.size(), k.queued.size()) << k.line;
    for (size_t i = 0; i < k.queued.size(); ++i) {
      EXPECT_EQ(s.requests[i].kind, k.queued[i].kind) << k.line;
      EXPECT_EQ(s.requests[i].value, k.queued[i].value) << k.line;
    }
  }
}

const char* const CHANNEL_1 =
    "Channel: 1, Name: 'Calling'\n"
    "VFO: MEM, Antenna: 0, Split: OFF\n"
    "Freq:   146.5200000 MHz\tMode:   FM\tWidth:   15.0000 kHz\n"
    "txFreq: 0.0 Hz\ttxMode: \ttxWidth: 0.0 Hz\n"
    "Shift: None, Offset: 0.0 Hz, Step: 0.0 Hz, RIT: 0.0 Hz, XIT: 0.0 Hz\n"
    "CTCSS: 0.0Hz, CTCSSsql: 88.5Hz, DCS: 0.0, DCSsql: 0.0\n"
    "Functions: \n"
    "Levels: AF: 0%,\t SQL: 0%\n";

std::string with(const char* head, const char* body, const char* tail) {
  return std::string(head) + body + tail;
}

TEST(RigctlMemory, SetMemQueuesAChannelOfTheListAndGetMemAnswersTheOneInUse) {
  expect_cases(
      {
          {"E 1", "queued|RPRT 0\n", {{ChangeKind::SET_MEMORY, 1}}},
          {"+E 7", "queued|set_mem: 7\nRPRT 0\n", {{ChangeKind::SET_MEMORY, 7}}},
          {";\\set_mem 1", "queued|set_mem: 1;RPRT 0\n", {{ChangeKind::SET_MEMORY, 1}}},
          // No such channel in the list: rigctld's answer to a channel out of range.
          {"E 5", "RPRT -1\n", {}},
          {"E -1", "RPRT -1\n", {}},
          {"E one", "RPRT -1\n", {}},
          {"E", "RPRT -1\n", {}},
          {"e", "7\n", {}},
          {"+e", "get_mem:\nMemory#: 7\nRPRT 0\n", {}},
          {";e", "get_mem:;Memory#: 7;RPRT 0\n", {}},
      },
      on_channel(7));
  // Tuned off the lists' channels: none in use.
  expect_cases({{"e", "RPRT -1\n", {}}, {"+e", "get_mem:\nRPRT -1\n", {}}}, on_channel(-1));
}

TEST(RigctlMemory, GetChannelAnswersInRigctldsChannelLayout) {
  expect_cases(
      {
          {"h 1 1", with("", CHANNEL_1, "RPRT 0\n").c_str(), {}},
          {"+h 1 1", with("get_channel: 1 1\n", CHANNEL_1, "RPRT 0\n").c_str(), {}},
          {";h 1 1", with("get_channel: 1 1;", CHANNEL_1, "RPRT 0\n").c_str(), {}},
          {"h 5 1", "RPRT -1\n", {}},
          {"h 1", "RPRT -1\n", {}},  // the read-only word is needed, as rigctld needs it
      },
      receiver());
  // A DCS code in tenths as rigctld writes a code; a control byte of the
  // name does not reach the client's terminal.
  Lists lists;
  Session s;
  std::string air = s.say("h 7 0\n");
  EXPECT_NE(air.find("Channel: 7, Name: 'Tower?'\n"), std::string::npos) << air;
  EXPECT_NE(air.find("\nFreq:   118.1000000 MHz\tMode:   AM\tWidth:   8.0000 kHz\n"), std::string::npos)
      << air;
  EXPECT_NE(air.find("\nCTCSS: 0.0Hz, CTCSSsql: 0.0Hz, DCS: 0.0, DCSsql: 2.3\n"), std::string::npos) << air;
}

TEST(RigctlMemory, ScanAndVfoOpTakeTheReceiversWordsAndListThem) {
  auto ask = [](ScanAsk a) { return Change{ChangeKind::SCAN, static_cast<int64_t>(a)}; };
  expect_cases(
      {
          {"g MEM 0", "queued|RPRT 0\n", {ask(ScanAsk::lists)}},
          {"+g PROG 0", "queued|scan: PROG 0\nRPRT 0\n", {ask(ScanAsk::search)}},
          {";g PRIO 0", "queued|scan: PRIO 0;RPRT 0\n", {ask(ScanAsk::priority)}},
          {"\\scan STOP 0", "queued|RPRT 0\n", {ask(ScanAsk::stop)}},
          {"g ?", "MEM PRIO PROG STOP \nRPRT 0\n", {}},
          {"+g ?", "scan: ?\nMEM PRIO PROG STOP \nRPRT 0\n", {}},
          {";g ?", "scan: ?;MEM PRIO PROG STOP \nRPRT 0\n", {}},
          // Hamlib's but not this receiver's, or no scan function: rigctld's -11.
          {"g VFO 0", "RPRT -11\n", {}},
          {"g XYZ 0", "RPRT -11\n", {}},
          {"g MEM x", "RPRT -1\n", {}},
          {"g MEM", "RPRT -1\n", {}},
          {"G UP", "queued|RPRT 0\n", {{ChangeKind::STEP, 1}}},
          {"+G DOWN", "queued|vfo_op: DOWN\nRPRT 0\n", {{ChangeKind::STEP, -1}}},
          {"G ?", "UP DOWN \nRPRT 0\n", {}},
          {";G ?", "vfo_op: ?;UP DOWN \nRPRT 0\n", {}},
          {"G XYZ", "RPRT -1\n", {}},
          {"G BAND_UP", "RPRT -11\n", {}},
      },
      receiver());
}

TEST(RigctlMemory, TheTuningStepIsTheStepKeysStep) {
  Lists lists;
  Session s;
  EXPECT_EQ(s.say("n\n"), std::to_string(tuning_step) + "\n");
  EXPECT_EQ(s.say("N 12500\n"), "RPRT 0\n");
  EXPECT_EQ(tuning_step, 12500);
  EXPECT_EQ(s.say("+n\n"), "get_ts:\nTuning Step: 12500\nRPRT 0\n");
  EXPECT_EQ(s.say(";\\set_ts 100000\n"), "set_ts: 100000;RPRT 0\n");
  EXPECT_EQ(s.say("n\n"), "100000\n");
  // Off the receiver's raster, or no number: the step stays.
  for (const char* bad : {"N 100\n", "N 7000\n", "N 0\n", "N abc\n"})
    EXPECT_EQ(s.say(bad), "RPRT -1\n") << bad;
  EXPECT_EQ(tuning_step, 100000);
}

using Frames = std::vector<std::string>;

Frames sent(const test::ScriptedReceiver& rx) {
  Frames out;
  for (const std::string& s : rx.request_hex()) out.push_back(s.substr(6));
  return out;
}

TEST(RigctlMemory, AStepTunesOneStepFromTheFrequencyReadLast) {
  struct {
    int direction;
    int32_t step;
    int32_t from;
    bool scanning;
    bool accept;
    int rprt;
    Frames frames;
  } cases[] = {
      // 146.52 MHz is off the 12.5 kHz grid: a step comes onto it.
      {+1, 12500, 146520000, false, true, RPRT_OK, {"05 00 50 52 46 01"}},       // 146.525
      {-1, 12500, 146520000, false, true, RPRT_OK, {"05 00 25 51 46 01"}},       // 146.5125
      {+1, 12500, 146525000, false, true, RPRT_OK, {"05 00 75 53 46 01"}},       // 146.5375
      {-1, 25000, 146525000, false, true, RPRT_OK, {"05 00 00 50 46 01"}},       // 146.500
      {+1, 5000, 146520000, false, false, RPRT_REFUSED, {"05 00 50 52 46 01"}},  // asked again, as refusals
                                                                                 // are
      {+1, 5000, 146520000, true, true, RPRT_REFUSED, {}},       // the receiver scans by itself
      {-1, 5000, 25000000, false, true, RPRT_BAD_ARGUMENT, {}},  // the bottom of the tuning range
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    Lists lists;
    test::ScriptedReceiver rx;
    bool accept = c.accept;
    rx.otherwise([accept](const fake::Bytes&) { return accept ? test::ack() : test::nak(); });
    tuning_step = c.step;
    n_frequency = c.from;
    if (c.scanning) scan_mode = 64;
    EXPECT_EQ(perform({ChangeKind::STEP, c.direction}), c.rprt);
    Frames distinct = sent(rx);
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(distinct, c.frames);
  }
}

TEST(RigctlMemory, SetMemAndScanRunThroughTheLists) {
  {
    Lists lists;
    EXPECT_EQ(perform({ChangeKind::SET_MEMORY, 7}), RPRT_OK);
    EXPECT_EQ(asked.tunes, std::vector<int32_t>{7});
    asked.tune_result = RC_TIMEOUT;
    EXPECT_EQ(perform({ChangeKind::SET_MEMORY, 1}), RPRT_NOT_REACHABLE);
    asked.tune_result = RC_REJECTED;
    EXPECT_EQ(perform({ChangeKind::SET_MEMORY, 1}), RPRT_REFUSED);
    scan_mode = 64;  // the receiver's own scan: the panel's tune is ignored too
    EXPECT_EQ(perform({ChangeKind::SET_MEMORY, 1}), RPRT_REFUSED);
    EXPECT_EQ(asked.tunes.size(), 3u);
  }
  {
    Lists lists;
    EXPECT_EQ(perform({ChangeKind::SCAN, static_cast<int64_t>(ScanAsk::search)}), RPRT_OK);
    asked.scan_result = false;
    EXPECT_EQ(perform({ChangeKind::SCAN, static_cast<int64_t>(ScanAsk::lists)}), RPRT_REFUSED);
    EXPECT_EQ(asked.scans, (std::vector<ScanAsk>{ScanAsk::search, ScanAsk::lists}));
  }
  // No lists at all: nothing to tune, no scan.
  test::Reset none;
  Session s;
  EXPECT_EQ(s.say("E 1\n"), "RPRT -1\n");
  EXPECT_EQ(s.say("h 1 1\n"), "RPRT -1\n");
  EXPECT_EQ(perform({ChangeKind::SCAN, static_cast<int64_t>(ScanAsk::lists)}), RPRT_REFUSED);
}

TEST(RigctlMemory, TheCapabilitiesOfferTheListsTheScansAndTheSteps) {
  Lists lists;
  Session s;
  std::string caps = s.say("\\dump_caps\n");
  EXPECT_LE(caps.size(), static_cast<size_t>(MAX_ANSWER)) << "one answer's room";
  for (const char* part : {"\nVFO Ops: UP DOWN \n", "\nScan Ops: MEM PRIO PROG STOP \n",
                           "\nMemories:\n\t1..7:   \tMEM\n\t  Mem caps: FREQ MODE CTCSS DCSSQL FLAG NAME \n",
                           "\nCan set Mem:\tY\n", "\nCan get Channel:\tY\n", "\nCan ctl Mem/VFO:\tY\n",
                           "\nCan Scan:\tY\n", "\nCan get Tuning Step:\tY\n"})
    EXPECT_NE(caps.find(part), std::string::npos) << part;
  // Hamlib's network client offers only the VFO operations \dump_state names.
  EXPECT_NE(s.say("\\dump_state\n").find("\nvfo_ops=0x60\n"), std::string::npos);
}

}  // namespace
}  // namespace qvx::rigctl
