// Failure accounting: when a run of timed-out exchanges means the link is lost.
#include <gtest/gtest.h>

#include <cstring>

#include "link/keys.h"
#include "link/link.h"
#include "tests/unit/support.h"

namespace qvx {
namespace {

// Send_command() reads both the command and the expected length, here 4 for E0 80 FB FD, so they
// are set together before the call.
void speaker_on_request() {
  test::put_command(0x80, {0x7F, 0x0A});
  expected = 4;
}

// The result before decides whether the count moves. A time-out adds one unless previous is 0, and
// a complete reply clears the count only straight after a time-out. In each row the new result
// becomes previous.
TEST(LinkTimeout, AccountingTable) {
  struct Case {
    int previous;
    int result;
    int count_before;
    int count_after;
  };
  const Case cases[] = {
      {RC_TIMEOUT, RC_TIMEOUT, 2, 3},  {RC_FRAME_OK, RC_TIMEOUT, 2, 3},  {0, RC_TIMEOUT, 2, 2},
      {RC_TIMEOUT, RC_FRAME_OK, 3, 0}, {RC_FRAME_OK, RC_FRAME_OK, 3, 3}, {0, RC_FRAME_OK, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.previous << " then " << c.result);
    previous = c.previous;
    count = c.count_before;
    timeout(c.result);
    EXPECT_EQ(count, c.count_after);
    EXPECT_EQ(previous, c.result);
  }
}

TEST(LinkSendCommand, SilentReceiverIsLostAfterFiveExchangesOrSixAfterTheSearchReset) {
  struct Case {
    int previous;
    size_t exchanges;
  };
  // With previous at 0 the first time-out is only recorded, so a sixth exchange is needed to bring
  // the count to five.
  const Case cases[] = {{RC_FRAME_OK, 5}, {RC_TIMEOUT, 5}, {0, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.previous);
    test::ResetLine line;
    previous = c.previous;
    speaker_on_request();
    Send_command();
    EXPECT_EQ(line.rx.requests().size(), c.exchanges);
    EXPECT_EQ(count, LINK_LOST);
    EXPECT_EQ(previous, RC_TIMEOUT);
  }
}

TEST(LinkSendCommand, CompleteReplyAfterTimeOutsResetsTheCount) {
  test::ResetLine line;
  line.rx.then_silence(3);
  line.rx.then(test::ack());
  speaker_on_request();
  Send_command();
  EXPECT_EQ(line.rx.requests().size(), 4u);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(previous, RC_FRAME_OK);
  EXPECT_EQ(response[2], 0xFB);
}

TEST(LinkSendCommand, TimeOutsAddUpAcrossCalls) {
  test::ResetLine line;
  line.rx.then_silence(2);
  line.rx.then(test::ack());
  line.rx.then_silence(3);
  speaker_on_request();
  Send_command();
  // The reply wiped out the first two time-outs, so the second call needs five of its own: the
  // three scripted ones and two more.
  EXPECT_EQ(count, 0);
  Send_command();  // three silent exchanges, then the fallback stays silent
  EXPECT_EQ(count, LINK_LOST);
  EXPECT_EQ(line.rx.requests().size(), 3u + 5u);
}

TEST(LinkSendCommand, LostLinkSendsNothingAndLeavesTheResponse) {
  test::ResetLine line;
  // This receiver would acknowledge any request, so an exchange made by mistake would show in the
  // response as well as on the line.
  line.rx.otherwise([](const test::Bytes&) { return test::ack(); });
  count = LINK_LOST;
  std::memset(response, 0x5A, sizeof response);
  speaker_on_request();
  Send_command();
  EXPECT_TRUE(fake::transmitted().empty());
  EXPECT_EQ(count, LINK_LOST);
  EXPECT_EQ(response[0], 0x5A);
  EXPECT_EQ(response[2], 0x5A);
}

// Ctrl-X at the head of the key queue when an exchange times out: the
// operator leaves while the receiver does not answer, and no further try
// is made. Unless Ctrl-X is for now a key of the screen, or the receiver
// answers; the key itself is left for whoever reads the queue.
TEST(LinkSendCommand, CtrlXWaitingGivesAFailingLinkUpAtOnce) {
  struct Case {
    const char* name;
    uint8_t key;
    bool ctrl_x_is_a_key;
    int answered_at;  // the exchange that brings the acknowledgement; 0: none
    size_t exchanges;
    int count_after;
  };
  const Case cases[] = {
      {"Ctrl-X", KEY_CTRL_X, false, 0, 1, LINK_LOST},
      {"Ctrl-X, the receiver answering", KEY_CTRL_X, false, 1, 1, 0},
      {"Ctrl-X as a key of the screen", KEY_CTRL_X, true, 0, 5, LINK_LOST},
      {"another key", 'x', false, 0, 5, LINK_LOST},
      {"another key, the receiver answering the third", 'x', false, 3, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ResetLine line;
    if (c.answered_at) {
      line.rx.then_silence(c.answered_at - 1);
      line.rx.then(test::ack());
    }
    static bool screen_takes_it;
    screen_takes_it = c.ctrl_x_is_a_key;
    ctrl_x_is_a_key = [] { return screen_takes_it; };
    fake::push_char(static_cast<char>(c.key));
    speaker_on_request();
    Send_command();
    EXPECT_EQ(line.rx.requests().size(), c.exchanges);
    EXPECT_EQ(count, c.count_after);
    EXPECT_EQ(read_kb(), c.key) << "the key stays queued";
  }
}

}  // namespace
}  // namespace qvx
