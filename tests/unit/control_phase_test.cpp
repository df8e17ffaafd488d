// The control phase: its start-up reads, the polling pass that follows the
// status flags, the DTMF history, the loop's ways out, and the parts
// beside the panel: their hooks and the pass's reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "control/control.h"
#include "control/services.h"
#include "link/link.h"
#include "platform/platform.h"
#include "scope/sweep.h"
#include "tests/unit/support.h"

namespace qvx {
namespace {

using fake::Bytes;
using test::text_at;

// A receiver that answers every request by its command bytes with valid
// data. A request is FE FE <dst> E0 <command bytes> FD.
struct SimReceiver {
  // Two decimal digits per byte, lowest pair first: read from the last byte back, 01 46 52 00 00
  // is 0146.520000 MHz.
  uint8_t freq[5] = {0x00, 0x00, 0x52, 0x46, 0x01};    // 146.52 MHz
  uint8_t memory[5] = {0x00, 0x00, 0x00, 0x45, 0x01};  // 145 MHz
  uint8_t mode = 0x05;
  // Status bits the tests below rely on. In byte 0, 0x10 is squelch open, 0x20 a tone, 0x40 NRZ
  // data and 0x02 a waiting DTMF digit. In byte 1, 0x40 is scanning. In byte 3, 0x01 selects LTR
  // instead of DCS for the NRZ data.
  uint8_t status[4] = {};
  // 0x07 yields the digit 7 and 0x15 yields #, while 0x16 and 0x99 count as no digit.
  uint8_t dtmf_code = 0x07;
  bool tallymeter = true;
  bool refuse_frequency = false;
  // Answers this many requests, then falls silent (-1: never).
  int answers_left = -1;
  // Runs before the answers_left check, so a hook that sets answers_left to 0 silences the very
  // request it is looking at.
  std::function<void(const Bytes&)> on_request;

  test::ScriptedReceiver line;

  // The callback captures this, so a SimReceiver must stay at the address where it was built; a
  // copy's line would still answer from the original's fields.
  SimReceiver() {
    line.otherwise([this](const Bytes& r) { return answer(r); });
  }

  // Picks the reply from the request's first command byte, or from the second when the first is
  // 0x7F. An empty result stands for silence, which the program sees as a time-out. Commands
  // without a case of their own get a plain acknowledgement.
  Bytes answer(const Bytes& r) {
    if (on_request) on_request(r);
    if (answers_left == 0) return {};
    // Only a positive count runs down, so -1 never reaches 0 and the receiver goes on answering.
    if (answers_left > 0) --answers_left;
    uint8_t c0 = r[4], c1 = c0 == 0x7F ? r[5] : 0;
    // The address has to be tested before the command: the accessory is probed with 7F 09, the
    // same bytes as the receiver's identity query.
    if (r[2] == ADDR_TALLYMETER)
      return tallymeter ? test::reply_frame({0x7F, 0x09, 'T', 'M', '1', 0x10, 0}) : Bytes{};
    switch (c0) {
      case 0x03:
        if (refuse_frequency) return test::nak();
        return test::reply_frame({0x03, freq[0], freq[1], freq[2], freq[3], freq[4]});
      case 0x04:
        return test::reply_frame({0x04, mode});
      case 0x05:
      case 0x06:
        return test::ack();
      case 0x15:
        return test::reply_frame({0x15, 0x02, 0x00, 0x85});
    }
    switch (c1) {
      case 0x05:
        return test::reply_frame({0x7F, 0x05, status[0], status[1], status[2], status[3]});
      case 0x06:
        return test::reply_frame({0x7F, 0x06, 0x06, 0x70});
      case 0x07:
        return test::reply_frame({0x7F, 0x07, 0x00, 0x23});
      case 0x08:
        return test::reply_frame({0x7F, 0x08, dtmf_code});
      case 0x09:
        return test::reply_frame({0x7F, 0x09, 'Q', 'V', 'X', 0x24, 0});
      case 0x12:
        return test::reply_frame({0x7F, 0x12, 0x03, 0x12, 0x05, 0x00, 0x23, 0x11});
      case 0x14:
        return test::reply_frame({0x7F, 0x14, 0x42});
      case 0x16:
        return test::reply_frame({0x7F, 0x16, 0x07});
      case 0x19:
        return test::reply_frame(
            {0x7F, 0x19, memory[0], memory[1], memory[2], memory[3], memory[4], 0, 0, 0});
    }
    return test::ack();
  }

  // Requests without preamble, FD and the receiver's address pair.
  std::vector<std::string> sent() const {
    // Cuts the six characters "80 E0 " from requests to the receiver. Requests to the accessory
    // keep their address pair, so its probe shows as "90 E0 7F 09" and can't be taken for an
    // identity query.
    std::vector<std::string> out;
    for (std::string s : line.request_hex()) out.push_back(s.rfind("80 E0 ", 0) == 0 ? s.substr(6) : s);
    return out;
  }
};

struct Fresh {
  Fresh() { test::reset_all(); }
};

class ControlPhase : public testing::Test {
 protected:
  // Members are built in declaration order, so the reset is done by the time rx is constructed. A
  // reset in SetUp would come too late, after rx had attached itself.
  Fresh fresh_;  // before the receiver attaches to the line
  SimReceiver rx;
};

// Order matters: tests use a position in this list as the number of requests answered before the
// link falls silent.
const std::vector<std::string> START_UP = {
    "03",                 // frequency
    "04",                 // mode
    "05 00 00 00 70 08",  // cellular probe at 870 MHz
    "05 00 00 52 46 01",  // back to the frequency read first
    "7F 05",              // status
    "7F 19 00",           // memory channel 0
    "90 E0 7F 09",        // the accessory
};
// The reads a pass makes whatever the status says. Those that depend on a status flag come after
// them.
const std::vector<std::string> CLOSED_PASS = {"7F 05", "03", "7F 14", "7F 16"};

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

bool panel_drawn() { return text_at(3, 5, 8) == "Controls"; }

// Starts from a filled DTMF history and MemoryZeroEmpty set, so the zeros checked at the end must
// have been written by the start-up. Memory channel 0 holds 145 MHz here and therefore counts as
// not empty.
TEST_F(ControlPhase, StartUpInOrderThenPanelAndOnePassUntilCtrlX) {
  std::strcpy(dtmf_buffer, "123");
  dtmf_buffer_pointer = 3;
  MemoryZeroEmpty = 1;
  fake::set_ticks(500);
  bool drawn_during_start_up = false;
  rx.on_request = [&](const Bytes&) {
    // Looks only during the seven START_UP requests; from the eighth on, the first pass is running
    // and the panel may be there.
    drawn_during_start_up |= rx.line.requests().size() <= 7 && panel_drawn();
  };
  fake::push_char(KEY_CTRL_X);  // queued by the first exchange, taken by the first pass's key step
  EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_EXIT);
  EXPECT_EQ(rx.sent(), concat(START_UP, CLOSED_PASS));
  EXPECT_FALSE(drawn_during_start_up);
  EXPECT_TRUE(panel_drawn());
  EXPECT_EQ(dtmf_buffer_pointer, 0);
  // Compares the whole array, so digits left behind the first terminator would fail the test too.
  EXPECT_EQ(std::string(dtmf_buffer, sizeof dtmf_buffer), std::string(sizeof dtmf_buffer, '\0'));
  EXPECT_EQ(last_dtmf_call, 500);
  EXPECT_EQ(MemoryZeroEmpty, 0);
  EXPECT_EQ(tallymeter_present, 1);
  EXPECT_EQ(cellular_capable, 1);
}

// Stops at n = 5, the memory read. The seventh request goes to the accessory, whose silence does
// not mean a lost link; AbsentAccessoryTakesOneWindowAndLeavesTheFailureCounterAlone covers that.
TEST(ControlPhaseCases, LinkLostDuringStartUpEndsBeforeThePanel) {
  // The receiver answers the first n requests of the start-up, then nothing.
  for (int n = 0; n < 6; ++n) {
    SCOPED_TRACE(START_UP[n]);
    test::reset_all();
    SimReceiver sim;
    sim.answers_left = n;
    EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_TIMEOUT);
    EXPECT_FALSE(panel_drawn());
    std::vector<std::string> sent = sim.sent();
    ASSERT_GT(sent.size(), size_t(n));
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + n),
              std::vector<std::string>(START_UP.begin(), START_UP.begin() + n));
    // Whatever follows the answered requests must be a repeat of the one that met silence. With n
    // = 2, that is the 870 MHz probe again and again, and never the step after it.
    for (size_t i = n; i < sent.size(); ++i) EXPECT_EQ(sent[i], START_UP[n]) << "request " << i;
  }
}

// The probe tunes the receiver to 870 MHz; without a frequency that can be
// tuned back to, it would stay there. So it runs only after a good read.
TEST(ControlPhaseCases, CellularProbeOnlyWithAFrequencyToReturnTo) {
  // The start-up without its two 05 requests, the probe and the tuning back.
  const std::vector<std::string> rest = {"04", "7F 05", "7F 19 00", "90 E0 7F 09"};
  struct {
    const char* what;
    bool refuse;
    uint8_t freq[5];
    // A refused or malformed reply is asked for again, four requests in all. A well-formed but
    // unusable frequency is read once: 00 00 00 10 00 is 10 MHz, and 00 10 52 46 01 is 146.521
    // MHz.
    int reads;  // frequency requests before the mode read
  } cases[] = {
      {"read refused", true, {0x00, 0x00, 0x52, 0x46, 0x01}, 4},
      {"a nibble above 9 in every reply", false, {0x00, 0x0A, 0x52, 0x46, 0x01}, 4},
      {"below the bands", false, {0x00, 0x00, 0x00, 0x10, 0x00}, 1},
      {"off the raster", false, {0x00, 0x10, 0x52, 0x46, 0x01}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::reset_all();
    SimReceiver sim;
    sim.refuse_frequency = c.refuse;
    std::memcpy(sim.freq, c.freq, 5);
    fake::push_char(KEY_CTRL_X);
    EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_EXIT);
    std::vector<std::string> sent = sim.sent();
    std::vector<std::string> start(c.reads, "03");
    start.insert(start.end(), rest.begin(), rest.end());
    ASSERT_GE(sent.size(), start.size());
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + static_cast<long>(start.size())), start);
    EXPECT_EQ(cellular_capable, 0);
  }
}

// A channel is empty when its five frequency bytes are all zero. The third case has a single
// non-zero byte, 0x50 in the second place (5 kHz), and still counts as in use.
TEST(ControlPhaseCases, MemoryZeroEmptyFollowsTheChannelsFrequency) {
  struct {
    uint8_t memory[5];
    int empty;
  } cases[] = {
      {{0, 0, 0, 0, 0}, 1}, {{0x00, 0x00, 0x52, 0x46, 0x01}, 0}, {{0x00, 0x50, 0x00, 0x00, 0x00}, 0}};
  for (const auto& c : cases) {
    test::reset_all();
    SimReceiver sim;
    std::memcpy(sim.memory, c.memory, 5);
    // Seeded with the opposite of the expected value, so the check fails if the start-up leaves
    // the flag untouched.
    MemoryZeroEmpty = 1 - c.empty;
    fake::push_char(KEY_CTRL_X);
    EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_EXIT);
    EXPECT_EQ(MemoryZeroEmpty, c.empty);
  }
}

TEST_F(ControlPhase, AbsentAccessoryTakesOneWindowAndLeavesTheFailureCounterAlone) {
  rx.tallymeter = false;
  tallymeter_present = 1;
  int count_at_first_pass = -1, previous_at_first_pass = -1;
  rx.on_request = [&](const Bytes&) {
    // The eighth request is the first pass's status read. The counters are sampled here, before
    // the replies of that pass can change them.
    if (rx.line.requests().size() == START_UP.size() + 1) {
      count_at_first_pass = count;
      previous_at_first_pass = previous;
    }
  };
  fake::push_char(KEY_CTRL_X);
  EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_EXIT);
  EXPECT_EQ(rx.sent(), concat(START_UP, CLOSED_PASS));  // a single probe
  EXPECT_EQ(tallymeter_present, 0);
  EXPECT_EQ(count_at_first_pass, 0);
  EXPECT_EQ(previous_at_first_pass, RC_FRAME_OK);
  EXPECT_TRUE(panel_drawn());
}

struct PassCase {
  const char* name;
  uint8_t status[4];
  bool stale_flags;  // flags left set by an earlier pass
  std::vector<std::string> extra;
};

TEST(ControlPhaseCases, APassReadsWhatTheStatusCallsFor) {
  // The tone, NRZ and DTMF reads need the squelch bit as well: 0x62 has their three bits without
  // 0x10 and adds nothing, while 0x72 adds all of them. The mode read depends on the scanning bit
  // alone.
  const std::vector<PassCase> cases = {
      {"squelch closed", {0x00, 0x00, 0, 0}, false, {}},
      {"closed, all else reported", {0x62, 0x00, 0, 0}, false, {}},
      {"closed, stale open flags", {0x00, 0x00, 0, 0}, true, {}},
      {"scanning", {0x00, 0x40, 0, 0}, false, {"04"}},
      {"open", {0x10, 0x00, 0, 0}, false, {"15 02"}},
      {"open, stale flags cleared", {0x10, 0x00, 0, 0}, true, {"15 02"}},
      {"open with a tone", {0x30, 0x00, 0, 0}, false, {"15 02", "7F 06"}},
      {"open with DCS data", {0x50, 0x00, 0, 0x00}, false, {"15 02", "7F 07"}},
      {"open with LTR data", {0x50, 0x00, 0, 0x01}, false, {"15 02", "7F 12"}},
      {"open, LTR selected, no NRZ data", {0x10, 0x00, 0, 0x01}, false, {"15 02"}},
      {"open with a DTMF digit", {0x12, 0x00, 0, 0}, false, {"15 02", "7F 08"}},
      {"everything, scanning", {0x72, 0x40, 0, 0}, false, {"04", "15 02", "7F 06", "7F 07", "7F 08"}},
  };
  for (const PassCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::reset_all();
    SimReceiver sim;
    std::memcpy(sim.status, c.status, 4);
    // The pass must go by the status it has just read; a flag surviving from here would add a
    // request to the expected list.
    if (c.stale_flags) squelch_status = ctcss_active = nrz_active = dtmf_pending = scan_mode = 1;
    EXPECT_EQ(reads(), 0);
    EXPECT_EQ(sim.sent(), concat(CLOSED_PASS, c.extra));
  }
}

TEST(ControlPhaseCases, APassStopsAtTheReadThatLosesTheLink) {
  // The full pass for status 72 40. With n = 4 the first four reads are answered, 04 meets
  // silence, and nothing from 15 02 onwards may be sent.
  const std::vector<std::string> all = {"7F 05", "03",    "7F 14", "7F 16", "04",
                                        "15 02", "7F 06", "7F 07", "7F 08"};
  for (size_t n = 1; n < all.size(); ++n) {
    SCOPED_TRACE(all[n]);
    test::reset_all();
    SimReceiver sim;
    const uint8_t status[4] = {0x72, 0x40, 0, 0};
    std::memcpy(sim.status, status, 4);
    sim.answers_left = int(n);
    EXPECT_EQ(reads(), RC_TIMEOUT);
    std::vector<std::string> sent = sim.sent();
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + n),
              std::vector<std::string>(all.begin(), all.begin() + n));
    for (size_t i = n; i < sent.size(); ++i) EXPECT_EQ(sent[i], all[n]);
  }
}

// A pass with the squelch open and a digit waiting, at a frozen clock.
void pass_with_digit(SimReceiver& sim, uint8_t code) {
  const uint8_t status[4] = {0x12, 0x00, 0, 0};
  std::memcpy(sim.status, status, 4);
  sim.dtmf_code = code;
  EXPECT_EQ(reads(), 0);
}

// The limit lies between 36 and 37 ticks: with the clock at 1000, a last digit at 964 gives "17"
// and one at 963 gives "1 7". The blank takes a place in the history, so the pointer ends at 3.
TEST(ControlPhaseCases, DtmfDigitAfterAPauseOf37TicksGetsABlank) {
  struct {
    int32_t pause;
    uint8_t code;
    const char* history;
  } cases[] = {{0, 0x07, "17"}, {36, 0x07, "17"}, {37, 0x07, "1 7"}, {500, 0x15, "1 #"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pause);
    test::reset_all();
    SimReceiver sim;
    fake::set_poll_us(0);  // the receiver answers at once; the clock stands still
    fake::set_ticks(1000);
    std::strcpy(dtmf_buffer, "1");
    dtmf_buffer_pointer = 1;
    last_dtmf_call = 1000 - c.pause;
    pass_with_digit(sim, c.code);
    EXPECT_STREQ(dtmf_buffer, c.history);
    EXPECT_EQ(dtmf_buffer_pointer, int(std::strlen(c.history)));
    EXPECT_EQ(last_dtmf_call, 1000);
    EXPECT_EQ(now, 1000);
  }
}

TEST(ControlPhaseCases, NoDigitAfterAllAddsNothing) {
  for (uint8_t code : {uint8_t{0x99}, uint8_t{0x16}}) {
    SCOPED_TRACE(int(code));
    test::reset_all();
    SimReceiver sim;
    fake::set_poll_us(0);
    fake::set_ticks(1000);
    // A pause of 900 ticks, long enough for a blank, so a blank added without a digit would show.
    // The old time must stay, as the next real digit is measured from it.
    last_dtmf_call = 100;
    pass_with_digit(sim, code);
    EXPECT_EQ(dtmf_buffer_pointer, 0);
    EXPECT_EQ(dtmf_buffer[0], 0);
    EXPECT_EQ(last_dtmf_call, 100);
  }
}

// Digits arrive one tick apart, too close for blanks. After the 75th, the oldest six have dropped
// out and the latest 69 remain, with the terminator at index DTMF_HISTORY.
TEST(ControlDtmfHistory, KeepsTheLatest69CharactersTerminated) {
  test::reset_all();
  std::string all;
  for (int i = 0; i < 75; ++i) {
    dtmf_digit = "0123456789ABCD*#"[i % 16];
    all.push_back(dtmf_digit);
    fake::set_ticks(i);
    dtmf();
    size_t kept = std::min<size_t>(all.size(), DTMF_HISTORY);
    ASSERT_EQ(std::string(dtmf_buffer), all.substr(all.size() - kept)) << i;
    ASSERT_EQ(dtmf_buffer_pointer, int(kept));
    ASSERT_EQ(dtmf_buffer[DTMF_HISTORY], 0);
    ASSERT_EQ(last_dtmf_call, i);
  }
}

// Keys are handed to the keyboard one at a time, each only when the last
// one has been taken, so that each pass of the loop sees one key.
void feed_keys(std::vector<uint16_t> keys) {
  // The callback outlives this function, so it shares ownership of the queue and keeps it alive
  // between polls.
  auto queue = std::make_shared<std::vector<uint16_t>>(std::move(keys));
  fake::on_poll([queue] {
    // An empty fake keyboard is not enough: an exchange may already have moved the key into the
    // program's own queue, where it waits for the loop's key step.
    if (queue->empty() || fake::keys_waiting() || kbhp != kbtp) return;
    fake::push_key(queue->front());
    queue->erase(queue->begin());
  });
}

// Counts status reads, one per pass. This holds only while each is answered, since a repeated
// request would be counted as another pass.
int passes(const SimReceiver& sim) {
  int n = 0;
  for (const std::string& s : sim.sent()) n += s == "7F 05";
  return n - 1;  // the start-up's status read
}

// One key per pass: the open editor takes the first Ctrl-X, Esc closes it, and the second Ctrl-X
// reaches the loop and ends it. That makes three passes.
TEST_F(ControlPhase, CtrlXInsideTheEditorDoesNotEndThePhase) {
  entry = 1;
  feed_keys({KEY_CTRL_X, KEY_ESC, KEY_CTRL_X});
  EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_EXIT);
  EXPECT_EQ(passes(rx), 3);
  EXPECT_EQ(entry, 0);
}

// An exchange that times out once, the receiver answering again: a
// Ctrl-X typed meanwhile is still the frequency editor's or the key
// list's, as it is when every exchange succeeds.
TEST(ControlPhaseCases, CtrlXForTheEditorOrTheKeyListOutlivesAnExchangeThatTimesOut) {
  struct {
    const char* name;
    int open_editor;
    std::vector<uint16_t> before;  // taken by the first pass
    int silent_status_read;        // the status read that goes unanswered, the start-up's first
    std::vector<uint16_t> after;   // Ctrl-X during the silence, then these
  } cases[] = {
      {"frequency editor", 1, {}, 2, {KEY_ESC, KEY_CTRL_X}},
      {"key list", 0, {'?'}, 3, {KEY_CTRL_X}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::reset_all();
    SimReceiver sim;
    entry = c.open_editor;
    feed_keys(c.before);
    int status_reads = 0;
    bool silent = false;
    sim.on_request = [&](const Bytes& r) {
      if (test::hex(Bytes(r.begin() + 4, r.end() - 1)) == "7F 05" && ++status_reads == c.silent_status_read) {
        sim.answers_left = 0;
        silent = true;
        std::vector<uint16_t> keys = {KEY_CTRL_X};
        keys.insert(keys.end(), c.after.begin(), c.after.end());
        feed_keys(keys);
      } else {
        sim.answers_left = -1;
      }
    };
    EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_EXIT);
    EXPECT_TRUE(silent);
    EXPECT_GE(passes(sim), c.silent_status_read) << "the phase went on after the silence";
    EXPECT_EQ(entry, 0);
    EXPECT_FALSE(key_help_shown());
  }
}

int links_lost = 0;
void count_link_lost() { ++links_lost; }

// The link lost with a key waiting: the key is taken as a failed search
// attempt takes it. Ctrl-X ends the phase with RC_EXIT, not as a lost link
// (Send_command gives the link up for it at once unless the editor has
// Ctrl-X); any other key is dropped.
TEST(ControlPhaseCases, LinkLostWithAKeyWaiting) {
  struct {
    const char* name;
    int open_editor;
    char key;
    int result;
    int lost;
    int status_requests;  // of the first pass, unanswered
  } cases[] = {
      {"Ctrl-X", 0, KEY_CTRL_X, RC_EXIT, 0, 1},
      {"Ctrl-X with the editor open", 1, KEY_CTRL_X, RC_EXIT, 0, 5},
      {"another key", 0, 'w', RC_TIMEOUT, 1, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::reset_all();
    SimReceiver sim;
    sim.answers_left = static_cast<int>(START_UP.size());  // then silence from the first pass on
    links_lost = 0;
    add_service({.link_lost = count_link_lost});
    entry = c.open_editor;
    sim.on_request = [&](const Bytes&) {
      if (sim.answers_left == 0 && !fake::keys_waiting() && kbhp == kbtp) fake::push_char(c.key);
    };
    EXPECT_EQ(Quorvix_direct_frequency_entry(), c.result);
    EXPECT_EQ(links_lost, c.lost);
    EXPECT_EQ(passes(sim), c.status_requests) << "status requests after the start-up's";
    EXPECT_EQ(read_kb(), 0) << "the key is taken";
  }
}

TEST(ControlPhaseCases, LoopEndsOnALostLinkFromEachStep) {
  struct {
    const char* name;
    int open_editor;
    std::vector<uint16_t> keys;
    std::string silent_on;  // the receiver stops answering from this request on
  } cases[] = {
      {"polling pass", 0, {}, "7F 14"},
      {"command key", 0, {'w'}, "06 06"},
      {"frequency editor", 1, {'9', '8', '\r'}, "06 05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::reset_all();
    SimReceiver sim;
    entry = c.open_editor;
    feed_keys(c.keys);
    int pass_reads = 0;
    sim.on_request = [&](const Bytes& r) {
      std::string h = test::hex(Bytes(r.begin() + 4, r.end() - 1));
      // The start-up sends no 7F 14, so this counts passes of the loop. The third one falls
      // through to the comparison below, which silences it in the polling case.
      if (h == "7F 14" && ++pass_reads < 3) return;  // the first two passes go through
      if (h == c.silent_on) sim.answers_left = 0;
    };
    EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_TIMEOUT);
    EXPECT_EQ(count, LINK_LOST);
  }
}

// ---- The parts beside the panel: their hooks and the pass's reading ----

// A part that writes down where its hooks ran.
struct Part {
  std::string name;
  std::vector<std::string>* log;
  int turns = 0;
  std::function<int()> take = [] { return PASS_NOT_TAKEN; };
  std::function<int()> between = [] { return 0; };
  std::vector<PassReading> readings = {};  // link found's, then each pass's
};
Part* parts[2];

template <int I>
Service recording() {
  return {.exchange_turn = [] { ++parts[I]->turns; },
          .link_found =
              [](const PassReading& r) {
                parts[I]->readings.push_back(r);
                parts[I]->log->push_back(parts[I]->name + " found");
              },
          .take_pass =
              [] {
                parts[I]->log->push_back(parts[I]->name + " take");
                return parts[I]->take();
              },
          .between_reads =
              [] {
                parts[I]->log->push_back(parts[I]->name + " between reads");
                return parts[I]->between();
              },
          .pass_done =
              [](const PassReading& r) {
                parts[I]->readings.push_back(r);
                parts[I]->log->push_back(parts[I]->name + " pass");
              },
          .between_passes =
              [] {
                parts[I]->log->push_back(parts[I]->name + " between passes");
                return 0;
              },
          .link_lost = [] { parts[I]->log->push_back(parts[I]->name + " lost"); },
          .at_exit = [] { parts[I]->log->push_back(parts[I]->name + " exit"); }};
}

class ControlParts : public ControlPhase {
 protected:
  ControlParts() {
    parts[0] = &a;
    parts[1] = &b;
    add_service(recording<0>());
    add_service(recording<1>());
  }
  // The control phase until the receiver falls silent after `passes`
  // closed-squelch passes.
  int run_passes(int passes) {
    rx.answers_left = static_cast<int>(START_UP.size() + CLOSED_PASS.size() * passes);
    return Quorvix_direct_frequency_entry();
  }
  std::vector<std::string> log;
  Part a{"A", &log};
  Part b{"B", &log};
};

std::vector<std::string> repeated(const std::vector<std::string>& v, int times) {
  std::vector<std::string> out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), v.begin(), v.end());
  return out;
}

// Every hook of every part, at its place in the loop, in the order the
// parts joined; the program's end runs the exit hooks once.
TEST_F(ControlParts, HooksRunAtTheirPlacesInTheOrderThePartsJoined) {
  EXPECT_EQ(run_passes(1), RC_TIMEOUT);
  std::vector<std::string> one_pass = {"A take", "B take"};
  // Four reads with the squelch closed: three boundaries between them.
  for (const auto& r : repeated({"A between reads", "B between reads"}, 3)) one_pass.push_back(r);
  for (const char* h : {"A pass", "B pass", "A between passes", "B between passes"}) one_pass.push_back(h);
  std::vector<std::string> want = {"A found", "B found"};
  for (const auto& h : one_pass) want.push_back(h);
  // The second pass: its first read finds the receiver silent.
  for (const char* h : {"A take", "B take", "A lost", "B lost"}) want.push_back(h);
  EXPECT_EQ(log, want);
  EXPECT_GT(a.turns, 0) << "the exchange loop's turns";
  EXPECT_EQ(a.turns, b.turns);

  log.clear();
  ASSERT_EQ(fake::at_quit_hook(), services_at_exit) << "a quitting signal runs them too";
  services_at_exit();
  services_at_exit();
  EXPECT_EQ(log, (std::vector<std::string>{"A exit", "B exit"}));
}

// The start-up's reading has the frequency the start-up read, though its
// read of memory channel 0 (145 MHz here) stands in n_frequency until the
// first pass; a pass's reading has only what that pass read.
TEST_F(ControlParts, EachPartGetsWhatTheStartUpAndEachPassRead) {
  fake::set_poll_us(0);                         // the clock stands still: no pause between the digits
  std::memcpy(firmver, "2.4", sizeof firmver);  // as the search left it
  const uint8_t open_with_everything[4] = {0x72, 0x00, 0, 0};  // open, tone, NRZ data, a digit
  std::memcpy(rx.status, open_with_everything, 4);
  int requests = 0;
  rx.on_request = [&](const Bytes&) {
    // From the third pass on, the squelch closed.
    if (++requests == static_cast<int>(START_UP.size()) + 2 * 8) std::memset(rx.status, 0, 4);
    if (requests == static_cast<int>(START_UP.size()) + 2 * 8 + 4) fake::push_char(KEY_CTRL_X);
  };
  EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_EXIT);
  ASSERT_EQ(a.readings.size(), 4u);
  const PassReading& found = a.readings[0];
  EXPECT_EQ(found.frequency, 146'520'000);
  EXPECT_EQ(found.mode, MODE_NFM);
  EXPECT_EQ(found.device, DEVICE_NATIVE);
  EXPECT_STREQ(found.firmware, "2.4");
  EXPECT_TRUE(found.squelch_open) << "the start-up's status read";
  EXPECT_STREQ(found.signal, "") << "the start-up reads no signal";
  EXPECT_EQ(found.dtmf_digit, 0);

  const PassReading& open = a.readings[1];
  EXPECT_EQ(open.frequency, 146'520'000);
  EXPECT_TRUE(open.squelch_open);
  EXPECT_STREQ(open.signal, "85");  // 15 02 00 85: -85 dBm
  EXPECT_STREQ(open.ctcss, "67.0");
  EXPECT_STREQ(open.dcs, "023");
  EXPECT_STREQ(open.ltr_id, "") << "the NRZ decoder is on DCS: no LTR read";
  EXPECT_EQ(open.volume, 42);
  EXPECT_EQ(open.squelch, 7);
  EXPECT_TRUE(open.cellular);
  EXPECT_EQ(open.dtmf_digit, '7');
  EXPECT_EQ(a.readings[2].dtmf_digit, '7') << "the next digit, its own";

  const PassReading& closed = a.readings[3];
  EXPECT_FALSE(closed.squelch_open);
  EXPECT_STREQ(closed.signal, "") << "the signal's text stands in the state, but was not read";
  EXPECT_STREQ(closed.ctcss, "");
  EXPECT_STREQ(closed.dcs, "");
  EXPECT_EQ(closed.dtmf_digit, 0);
  EXPECT_STREQ(signal, "85");
  for (size_t i = 0; i < a.readings.size(); ++i) {
    EXPECT_EQ(b.readings[i].frequency, a.readings[i].frequency) << "one reading for every part";
    EXPECT_EQ(b.readings[i].ticks, a.readings[i].ticks);
  }
}

// Between two reads the reading so far has what this pass has read up to
// there, and the last reading's values for the rest: a value goes to a
// part as soon as its reply is in, and never one the pass did not read.
TEST_F(ControlParts, TheReadingSoFarHasEachValueOnceItsReplyIsIn) {
  const uint8_t open_with_a_tone[4] = {0x30, 0x00, 0, 0};  // open, a CTCSS tone
  int requests = 0;
  rx.on_request = [&](const Bytes&) {
    // Its six reads (status, frequency, levels, signal, tone) then Ctrl-X.
    if (++requests == static_cast<int>(START_UP.size()) + 6) fake::push_char(KEY_CTRL_X);
    if (requests != static_cast<int>(START_UP.size()) + 1) return;
    // The first pass: the receiver now on 146.55 MHz, its squelch open.
    const uint8_t moved[5] = {0x00, 0x00, 0x55, 0x46, 0x01};
    std::memcpy(rx.freq, moved, 5);
    std::memcpy(rx.status, open_with_a_tone, 4);
  };
  struct SoFar {
    int32_t hz;
    int volume;
    bool open;
    std::string signal, ctcss;
  };
  std::vector<SoFar> seen;
  b.between = [&] {
    const PassReading& r = reading_so_far();
    seen.push_back({r.frequency, r.volume, r.squelch_open, r.signal, r.ctcss});
    return 0;
  };
  EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_EXIT);
  const std::vector<SoFar> expected = {
      {146'520'000, 0, true, "", ""},     // the status read: the squelch open, nothing else yet
      {146'550'000, 0, true, "", ""},     // the frequency's reply
      {146'550'000, 42, true, "", ""},    // the volume's
      {146'550'000, 42, true, "", ""},    // the squelch level's
      {146'550'000, 42, true, "85", ""},  // the signal's
  };
  ASSERT_EQ(seen.size(), expected.size()) << "a boundary before each read but the status";
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].hz, expected[i].hz);
    EXPECT_EQ(seen[i].volume, expected[i].volume);
    EXPECT_EQ(seen[i].open, expected[i].open);
    EXPECT_EQ(seen[i].signal, expected[i].signal);
    EXPECT_EQ(seen[i].ctcss, expected[i].ctcss);
  }
}

// A digit after a pause is the digit, not the blank the history puts in
// front of it; a full history and the D key change nothing of it.
TEST_F(ControlParts, TheDigitOfAPassIsTheOneItCollected) {
  const uint8_t open_with_a_digit[4] = {0x12, 0x00, 0, 0};
  std::memcpy(rx.status, open_with_a_digit, 4);
  rx.dtmf_code = 0x15;  // '#'
  rx.on_request = [](const Bytes& r) {
    if (r[4] == 0x7F && r[5] == 0x08) last_dtmf_call = clock() - 100;  // every digit after a pause
  };
  fake::push_char('d');  // the D key, after the first pass
  rx.answers_left = static_cast<int>(START_UP.size()) + 3 * 7;
  EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_TIMEOUT);
  ASSERT_EQ(a.readings.size(), 4u);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(a.readings[i].dtmf_digit, '#') << "pass " << i;
  EXPECT_STREQ(dtmf_buffer, " # #") << "the history got its blanks, and the D key emptied it once";
}

// A part that takes the pass makes its exchanges; no polling read goes
// out, and no pass reading comes, but the keys still act.
TEST_F(ControlParts, APassTakenSendsNoPollingReadsAndTheKeysStillAct) {
  int taken = 0;
  a.take = [&] {
    if (taken == 3) return PASS_NOT_TAKEN;
    ++taken;
    return Read_mode() == RC_TIMEOUT ? RC_TIMEOUT : PASS_TAKEN;  // its own exchange
  };
  fake::push_char('w');
  rx.on_request = [&](const Bytes& r) {
    bool status = r[4] == 0x7F && r[5] == 0x05;
    if (status && rx.line.requests().size() > START_UP.size()) fake::push_char(KEY_CTRL_X);
  };
  EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_EXIT);
  std::vector<std::string> want = START_UP;
  for (const char* r : {"04", "06 06", "04", "04"}) want.push_back(r);  // W acts after the first
  for (const std::string& r : CLOSED_PASS) want.push_back(r);
  EXPECT_EQ(rx.sent(), want);
  EXPECT_EQ(a.readings.size(), 2u) << "link found's and the one normal pass's";
  EXPECT_EQ(std::count(log.begin(), log.end(), "B take"), 1)
      << "asked only for the pass the first did not take";
}

TEST_F(ControlParts, ALostLinkFromTakePassOrBetweenReadsEndsThePhase) {
  a.take = [] { return RC_TIMEOUT; };
  EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_TIMEOUT);
  EXPECT_EQ(rx.sent(), START_UP);
  EXPECT_EQ(std::count(log.begin(), log.end(), "A lost"), 1);

  test::reset_all();
  SimReceiver sim;
  log.clear();
  add_service(recording<0>());
  a.take = [] { return PASS_NOT_TAKEN; };
  int boundaries = 0;
  a.between = [&] { return ++boundaries == 2 ? RC_TIMEOUT : 0; };
  EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_TIMEOUT);
  EXPECT_EQ(sim.sent(), concat(START_UP, {"7F 05", "03"})) << "no read after the boundary";
  EXPECT_EQ(log.back(), "A lost");
}

// The band sweep's engine drives the receiver through take_pass: one
// exchange a pass, a tune or a signal read, until it is paused and the
// polling pass is back.
struct SweepPart : scope::SweepRadio {
  scope::RadioResult tune(int32_t hz) override {
    int rc = Write_frequency(hz);
    return rc == RC_TIMEOUT ? scope::RadioResult::lost
           : rc == RC_ACK   ? scope::RadioResult::ok
                            : scope::RadioResult::refused;
  }
  scope::RadioResult read_signal(int& dbm) override {
    int rc = Read_signal_strength();
    if (rc == RC_TIMEOUT) return scope::RadioResult::lost;
    return rc == RC_FRAME_OK && scope::signal_dbm(signal, dbm) ? scope::RadioResult::ok
                                                               : scope::RadioResult::refused;
  }
  int64_t now_ms() override { return monotonic_ms(); }
  int64_t wall_ms() override { return wall_time_ms(); }
  scope::Sweep sweep;
};
SweepPart* sweeping;

TEST_F(ControlPhase, ABandSweepTakesThePassesItNeeds) {
  SweepPart part;
  sweeping = &part;
  ASSERT_TRUE(part.sweep.set_up(8));
  ASSERT_TRUE(part.sweep.start({146'520'000, 146'530'000, 5'000}, 146'520'000, 0));
  add_service({.take_pass = [] {
    scope::Sweep& s = sweeping->sweep;
    if (!s.drives_receiver()) return PASS_NOT_TAKEN;
    scope::StepResult r = s.step(*sweeping);
    if (r == scope::StepResult::sweep_done) s.toggle_pause();
    return r == scope::StepResult::lost ? RC_TIMEOUT : PASS_TAKEN;
  }});
  rx.on_request = [&](const Bytes&) {
    if (part.sweep.state() == scope::SweepState::paused && rx.line.requests().size() > START_UP.size() + 6)
      if (!fake::keys_waiting() && kbhp == kbtp) fake::push_char(KEY_CTRL_X);
  };
  EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_EXIT);
  std::vector<std::string> want = START_UP;
  for (const char* r :
       {"05 00 00 52 46 01", "15 02", "05 00 50 52 46 01", "15 02", "05 00 00 53 46 01", "15 02"})
    want.push_back(r);
  for (const std::string& r : CLOSED_PASS) want.push_back(r);
  EXPECT_EQ(rx.sent(), want);
  EXPECT_EQ(part.sweep.sweeps(), 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(part.sweep.current()[i], -850) << "point " << i;
}

}  // namespace
}  // namespace qvx
