// What the exchange tells the serial device it still waits for. The device
// wakes the program once the expected bytes are in, so a count above what
// the reply still needs would hold the reply back: it never is. For a
// clean reply the count is exact, so a reply takes one wake-up, or two for
// a data reply (its first part could be a refusal).
#include <gtest/gtest.h>

#include <vector>

#include "link/link.h"
#include "platform/fake/fake.h"
#include "platform/platform.h"
#include "tests/unit/support.h"

namespace qvx {
namespace {

using test::Bytes;
using test::concat;

struct Turn {
  int consumed;  // bytes the exchange has read so far
  int needed;    // bytes still to come before its reply is complete
  int wait;      // what the device would wait for
};

// Runs one exchange of the request 7F 05 (read status) on `incoming` (its
// reply last) and records, at each turn's receive check, what the exchange
// expects.
std::vector<Turn> turns_of(int want, const Bytes& incoming) {
  test::reset_all();
  test::put_command(ADDR_RECEIVER, {0x7F, 0x05});
  expected = want;
  fake::reply(incoming);
  std::vector<Turn> turns;
  int status_reads = 0;
  fake::on_poll([&] {
    if (++status_reads % 2) return;  // the transmit step's status read
    int pending = fake::rx_pending();
    int consumed = static_cast<int>(incoming.size()) - pending;
    const fake::Expectation& e = fake::expectation();
    turns.push_back({consumed, pending, e.bytes + (consumed == 0 ? e.lead : 0)});
  });
  EXPECT_EQ(comm_loop(), RC_FRAME_OK);
  fake::on_poll(nullptr);
  return turns;
}

TEST(LinkExpectReply, NeverWaitsForMoreThanTheReplyStillNeeds) {
  struct Case {
    const char* what;
    int expected;
    Bytes incoming;
  };
  const Bytes status = test::reply_frame({0x7F, 0x05, 0x12, 0x34, 0x56});
  const Case cases[] = {
      {"acknowledgement", 4, test::ack()},
      {"refusal of a data request", 8, test::nak()},
      {"data reply", 8, status},
      {"echo of the request first", 8, concat({{0xFE, 0xFE, 0x80, 0xE0, 0x7F, 0x05, 0xFD}, status})},
      {"noise and a lone preamble first", 4, concat({{0x12, 0xFE, 0x33, 0xFD, 0xFE}, test::ack()})},
      {"a frame for another device first", 8, concat({{0xFE, 0xFE, 0xE1, 0x90, 0xFB, 0xFD}, status})},
      {"another device's acknowledgement first", 4,
       concat({{0xFE, 0xFE, 0x90, 0xE0, 0xFB, 0xFD}, test::ack()})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Turn> turns = turns_of(c.expected, c.incoming);
    ASSERT_FALSE(turns.empty());
    for (const Turn& t : turns) {
      EXPECT_GE(t.wait, 1);
      EXPECT_LE(t.wait, t.needed) << "after " << t.consumed << " bytes";
    }
  }
}

// At the start a reply's first six bytes (preamble and a short reply's
// four) are awaited, after them the rest of a data reply.
TEST(LinkExpectReply, ACleanReplyIsAwaitedWholeInItsParts) {
  struct Case {
    const char* what;
    int expected;
    Bytes incoming;
    std::vector<Turn> waits;  // {consumed, -, wait} at the start of each part
  };
  const Bytes status = test::reply_frame({0x7F, 0x05, 0x12, 0x34, 0x56});  // 10 bytes
  const Case cases[] = {
      {"acknowledgement", 4, test::ack(), {{0, 0, 6}}},
      {"refusal of a data request", 8, test::nak(), {{0, 0, 6}}},
      {"data reply", 8, status, {{0, 0, 6}, {6, 0, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Turn> turns = turns_of(c.expected, c.incoming);
    for (const Turn& want : c.waits) {
      bool seen = false;
      for (const Turn& t : turns)
        if (t.consumed == want.consumed) {
          seen = true;
          EXPECT_EQ(t.wait, want.wait) << "after " << t.consumed << " bytes";
        }
      EXPECT_TRUE(seen) << "no turn after " << want.consumed << " bytes";
    }
  }
}

// The device may sleep through the ticks of an exchange until the one it
// is told: that must be the tick at which the exchange gives up on a
// silent receiver, never a later one, whatever the tick count at the start.
TEST(LinkExpectReply, TheDeviceIsToldTheTickAtWhichTheWindowEnds) {
  for (int32_t start : {0, 1000, 123457}) {
    SCOPED_TRACE(start);
    test::reset_all();
    test::put_command(ADDR_RECEIVER, {0x7F, 0x05});
    expected = 8;
    fake::set_ticks(start);
    fake::set_poll_us(1000);
    std::vector<int32_t> told;
    int status_reads = 0;
    fake::on_poll([&] {
      if (++status_reads % 2 == 0) told.push_back(fake::wait_until_tick());  // the receive step's
    });
    ASSERT_EQ(comm_loop(), RC_TIMEOUT);
    fake::on_poll(nullptr);
    fake::set_poll_us(0);
    int32_t gave_up = qvx::clock();
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), gave_up) << "the window ended at another tick than the device was told";
    for (int32_t t : told) EXPECT_EQ(t, told.front()) << "the end of one window moved";
  }
}

}  // namespace
}  // namespace qvx
