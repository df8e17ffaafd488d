// Leaving while the receiver fails: a receiver that answers its identity
// but not what follows, or another device that keeps answering the
// identity query, must not hold the program. Ctrl-X on the panel and the
// stop request headless (which queues Ctrl-X) end it within the exchange
// window they come in, in the search, the control phase's start-up and its
// polling, and never later than the next search attempt when another key
// stands in front of Ctrl-X.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/control.h"
#include "link/link.h"
#include "platform/platform.h"
#include "tests/unit/support.h"

namespace qvx {
namespace {

using test::Bytes;
using test::reply_frame;

const std::string IDENTITY = "80 E0 7F 09";
constexpr int IDENTITIES_ANSWERED = 3;  // then the line falls silent, so that no run is endless

std::string request_of(const Bytes& frame) {
  return test::hex(Bytes(frame.begin() + 2, frame.end() - 1));  // without FE FE and FD
}

// A receiver that answers every request of the start-up and the polling
// pass, except `failing`, which it answers with `answer` (empty: not at
// all). It answers its identity a few times only.
struct Receiver {
  std::string failing;
  Bytes answer;
  Bytes identity = test::identity_reply("QVX");
  int identities = 0;
  test::ScriptedReceiver line;

  Receiver(std::string failing_request, Bytes failing_answer)
      : failing(std::move(failing_request)), answer(std::move(failing_answer)) {
    line.otherwise([this](const Bytes& r) { return reply(r); });
  }

  Bytes reply(const Bytes& r) {
    std::string req = request_of(r);
    if (req == IDENTITY) return ++identities > IDENTITIES_ANSWERED ? Bytes{} : identity;
    if (req == failing) return answer;
    if (req == "80 E0 03") return reply_frame({0x03, 0x00, 0x00, 0x52, 0x46, 0x01});
    if (req == "80 E0 04") return reply_frame({0x04, 0x05});
    if (req == "80 E0 7F 05") return reply_frame({0x7F, 0x05, 0x00, 0x00, 0x00, 0x00});
    if (req == "80 E0 7F 14") return reply_frame({0x7F, 0x14, 0x25});
    if (req == "80 E0 7F 16") return reply_frame({0x7F, 0x16, 0x10});
    if (req == "80 E0 7F 19 00") return reply_frame({0x7F, 0x19, 0x00, 0x00, 0x00, 0x45, 0x01, 0, 0, 0});
    if (r[2] == ADDR_TALLYMETER) return {};
    return test::ack();  // the cellular probe and the frequency set back
  }

  int count(const std::string& req) const {
    int n = 0;
    for (const Bytes& r : line.requests()) n += request_of(r) == req;
    return n;
  }
};

struct Fault {
  const char* name;
  const char* failing;  // the request the receiver fails
  Bytes answer;
  bool stranger = false;  // the identity query itself answered by another device
};

const Fault FAULTS[] = {
    {"start-up: the frequency read unanswered", "80 E0 03", {}},
    {"start-up: the frequency read answered with the mode reply", "80 E0 03", reply_frame({0x04, 0x05})},
    {"start-up: the frequency read answered short", "80 E0 03", reply_frame({0x03, 0x00, 0x00, 0x52, 0x46})},
    {"start-up: the status read unanswered", "80 E0 7F 05", {}},
    {"polling: the volume read unanswered", "80 E0 7F 14", {}},
    {"search: another device answers the identity query", IDENTITY.c_str(), {}, true},
};

enum class Way { PANEL_KEY, HEADLESS_STOP };

// What main does headless on SIGTERM or SIGINT: the exit key into the queue.
bool stop_requested = false;
void headless_turn() {
  if (stop_requested) put_key(KEY_CTRL_X);
  stop_requested = false;
}

struct Leaving {
  int32_t key_tick = -1;
  size_t requests_at_key = 0;
  int identities_at_key = 0;
};

// Runs the program until it leaves, the way out asked for at the second
// request the receiver fails (the second identity query for a stranger),
// after `before_quit` typed ahead of it.
Leaving run_until_left(Receiver& rx, const Fault& f, Way way, const char* before_quit = "") {
  Leaving l;
  int failing_seen = 0;
  if (f.stranger) rx.identity = test::identity_reply("ABC");
  address = device = 0;  // as at program start: no search has run
  fake::on_poll([&] {
    const auto& sent = rx.line.requests();
    if (l.key_tick >= 0 || sent.empty() || sent.size() == l.requests_at_key) return;
    l.requests_at_key = sent.size();
    if (request_of(sent.back()) != f.failing || ++failing_seen < 2) return;
    for (const char* k = before_quit; *k; ++k) fake::push_char(*k);
    if (way == Way::PANEL_KEY)
      fake::push_char(KEY_CTRL_X);
    else
      stop_requested = true;
    l.key_tick = clock();
    l.identities_at_key = rx.count(IDENTITY);
  });
  stop_requested = false;
  exchange_turn_hook = way == Way::HEADLESS_STOP ? headless_turn : nullptr;
  int rc = way == Way::PANEL_KEY ? run_on_port(COM1) : run_headless(COM1);
  fake::on_poll(nullptr);
  EXPECT_EQ(rc, 0);
  return l;
}

TEST(ControlLeave, WithinTheWindowOfTheFailingExchange) {
  for (Way way : {Way::PANEL_KEY, Way::HEADLESS_STOP})
    for (const Fault& f : FAULTS) {
      SCOPED_TRACE(testing::Message() << (way == Way::PANEL_KEY ? "Ctrl-X: " : "stop request: ") << f.name);
      test::reset_all();
      Receiver rx(f.failing, f.answer);
      Leaving l = run_until_left(rx, f, way);
      ASSERT_GE(l.key_tick, 0) << "the receiver never failed";
      EXPECT_EQ(rx.line.requests().size(), l.requests_at_key) << "a request after the way out was asked for";
      // An exchange window ends at its fourth tick.
      EXPECT_LE(clock() - l.key_tick, 4);
    }
}

// Another key stands in front of Ctrl-X in the one-key queue: it goes when
// the link is lost (or with the failed attempt), and Ctrl-X is acted on in
// the search attempt or control phase that follows, while the receiver
// still answers its identity.
TEST(ControlLeave, CtrlXBehindAnotherKeyWithinTheNextAttempt) {
  for (const Fault& f : FAULTS) {
    SCOPED_TRACE(f.name);
    test::reset_all();
    Receiver rx(f.failing, f.answer);
    Leaving l = run_until_left(rx, f, Way::PANEL_KEY, "q");
    ASSERT_GE(l.key_tick, 0) << "the receiver never failed";
    EXPECT_LE(rx.count(IDENTITY) - l.identities_at_key, 1) << "more than one search attempt after the keys";
    EXPECT_LE(rx.count(IDENTITY), IDENTITIES_ANSWERED) << "left only once the receiver fell silent";
    EXPECT_EQ(fake::keys_waiting(), 0);
  }
}

// The frequency editor left open by an earlier control phase does not run
// during the start-up: Ctrl-X leaves there as anywhere outside the panel.
TEST(ControlLeave, FromTheStartUpWithTheEditorLeftOpen) {
  test::reset_all();
  const Fault& f = FAULTS[0];
  Receiver rx(f.failing, f.answer);
  entry = 1;
  Leaving l = run_until_left(rx, f, Way::PANEL_KEY);
  ASSERT_GE(l.key_tick, 0);
  EXPECT_EQ(rx.line.requests().size(), l.requests_at_key);
}

}  // namespace
}  // namespace qvx
