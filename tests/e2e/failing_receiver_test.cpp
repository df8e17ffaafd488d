// The program against a receiver the test plays itself, request by request
// (ScriptedReceiver): one that answers its identity but never a usable
// first read, another device that keeps answering the identity query, a
// reply sent twice in one burst, a squelch level with a digit above 9 and
// a device held by another program. The ways out work on the panel and
// headless, and what the panel, a network client and the line show stays
// what the receiver reported.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>
#include <set>

#include "tests/support/leave_checks.h"
#include "tests/support/notice_checks.h"
#include "tests/support/process.h"
#include "tests/support/quorvix.h"
#include "tests/support/rig_client.h"
#include "tests/support/scratch.h"
#include "tests/support/scripted_receiver.h"

namespace e2e {
namespace {

const std::string kAck = reply_frame({0xFB});
const std::string kNak = reply_frame({0xFA});
const std::string kIdentity = "80 E0 7F 09";

// A receiver at rest on 146.52 MHz narrow FM, volume 25, squelch 10, the
// squelch closed, without cellular bands or accessory: what the start-up
// and the polling pass ask of it.
std::string at_rest(const std::string& request) {
  if (request == kIdentity) return reply_frame({0x7F, 0x09, 'Q', 'V', 'X', 0x24, 0x00});
  if (request == "80 E0 03") return reply_frame({0x03, 0x00, 0x00, 0x52, 0x46, 0x01});
  if (request == "80 E0 04") return reply_frame({0x04, 0x05});
  if (request == "80 E0 05 00 00 00 70 08") return kNak;  // the cellular probe
  if (request == "80 E0 7F 05") return reply_frame({0x7F, 0x05, 0x00, 0x02, 0x00, 0x00});
  if (request == "80 E0 7F 14") return reply_frame({0x7F, 0x14, 0x25});
  if (request == "80 E0 7F 16") return reply_frame({0x7F, 0x16, 0x10});
  if (request == "80 E0 7F 19 00") return reply_frame({0x7F, 0x19, 0x00, 0x00, 0x00, 0x45, 0x01, 0, 0, 0});
  if (request.rfind("80 E0 ", 0) == 0) return kAck;
  return "";  // the accessory is not there
}

std::string listen_at(int port) { return "--rigctld=127.0.0.1:" + std::to_string(port); }

// ---- Leaving while the receiver fails ----

struct Failing {
  const char* name;
  std::string request;  // answered with `answer` instead
  std::string answer;
};
void PrintTo(const Failing& f, std::ostream* os) { *os << f.name; }

const Failing kUnanswered{"FrequencyReadUnanswered", "80 E0 03", ""};
const Failing kModeReply{"FrequencyReadAnsweredWithTheModeReply", "80 E0 03", reply_frame({0x04, 0x05})};
const Failing kShort{"FrequencyReadAnsweredShort", "80 E0 03", reply_frame({0x03, 0x00, 0x00, 0x52, 0x46})};
const Failing kStranger{"AnotherDeviceAnswersTheIdentity", kIdentity,
                        reply_frame({0x7F, 0x09, 'A', 'B', 'C', 0x24, 0x00})};

std::unique_ptr<ScriptedReceiver> failing_receiver(const Failing& f) {
  return std::make_unique<ScriptedReceiver>(
      [f](const std::string& request) { return request == f.request ? f.answer : at_rest(request); });
}

class LeavingWhileFailing : public ::testing::TestWithParam<Failing> {};

// Today's fault: the link found and lost every 1.5 s, Ctrl-X never read.
TEST_P(LeavingWhileFailing, CtrlXOnThePanel) {
  auto rx = failing_receiver(GetParam());
  auto t = start_program({{"QUORVIX_COM1", rx->path()}});
  ASSERT_TRUE(to_port(*t)) << t->dump();
  ASSERT_TRUE(rx->wait_count(GetParam().request, 2)) << "the receiver's fault never came";
  size_t before = t->output().size();
  t->send("\x18");
  auto e = t->wait_exit();
  ASSERT_TRUE(e) << "still running after Ctrl-X\n" << t->dump();
  EXPECT_EQ(describe(*e), "exit code 0");
  EXPECT_TRUE(terminal_restored(*t, before));
}

INSTANTIATE_TEST_SUITE_P(Receiver, LeavingWhileFailing,
                         ::testing::Values(kUnanswered, kModeReply, kShort, kStranger),
                         [](const auto& info) { return std::string(info.param.name); });

// Headless, as a service manager runs it: SIGTERM and SIGINT were logged as
// "stop requested" and never acted on.
TEST(LeavingWhileFailingHeadless, SigtermAndSigint) {
  const struct {
    int sig;
    Failing fault;
  } cases[] = {{SIGTERM, kUnanswered}, {SIGINT, kShort}, {SIGTERM, kStranger}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << strsignal(c.sig) << ", " << c.fault.name);
    auto rx = failing_receiver(c.fault);
    std::unique_ptr<Process> p;
    for (int attempt = 0; attempt < 3 && !p; ++attempt) {  // a port taken meanwhile: another
      p = std::make_unique<Process>(
          std::vector<std::string>{QVX_PROGRAM, "--headless", listen_at(free_port()), rx->path()});
      if (!rx->wait_count(kIdentity, 1) && !p->running()) p.reset();
    }
    ASSERT_TRUE(p) << "the program never searched";
    ASSERT_TRUE(rx->wait_count(c.fault.request, 2)) << p->err();
    p->signal(c.sig);
    auto e = p->wait_exit();
    ASSERT_TRUE(e) << "still running after the signal\n" << p->err();
    EXPECT_TRUE(e->exited && e->code == 0) << describe(*e);
    EXPECT_NE(p->err().find("quorvix: stopped"), std::string::npos) << p->err();
  }
}

// ---- A receiver on the panel with a network client ----

class ScriptedPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    if (rigctl_path().empty()) GTEST_SKIP() << "Hamlib's rigctl is not installed (package libhamlib-utils)";
  }
  // The program serving on a free port with COM1 on `rx`, through the title
  // and the port dialog to the panel.
  ::testing::AssertionResult start(ScriptedReceiver& rx) {
    for (int attempt = 0; attempt < 3 && !t; ++attempt) {
      port = free_port();
      t = std::make_unique<Terminal>(std::vector<std::string>{QVX_PROGRAM, listen_at(port)},
                                     Env{{"QUORVIX_COM1", rx.path()}});
      if (!title_shown(*t)) t.reset();
    }
    if (!t) return ::testing::AssertionFailure() << "the program never started serving";
    return reach_panel(*t);
  }
  RigctlRun rig(const std::vector<std::string>& args) { return run_rigctl("127.0.0.1", port, args); }

  std::unique_ptr<Terminal> t;
  int port = 0;
};

// The remote switch answered twice in one burst, the volume write refused:
// the second acknowledgement waits in the input when the write goes out and
// must not pass for its answer. Today the client is told RPRT 0.
TEST_F(ScriptedPanel, AnAcknowledgementSentTwiceAnswersNoLaterCommand) {
  ScriptedReceiver rx([](const std::string& request) {
    if (request == "80 E0 7F 13 01") return kAck + kAck;
    if (request.rfind("80 E0 7F 15 ", 0) == 0) return kNak;
    return at_rest(request);
  });
  ASSERT_TRUE(start(rx));
  RigctlRun run = rig({"L", "AF", "0.5"});  // with the levels on the front panel: a take-over
  ASSERT_TRUE(run.exit) << "rigctl hung";
  EXPECT_NE(run.out.find("Command rejected by the rig"), std::string::npos) << run.out << run.err;
  EXPECT_EQ(rx.count("80 E0 7F 13 01"), 1u);
  EXPECT_EQ(rx.count("80 E0 7F 15 "), 4u) << "each refusal takes another attempt";
  EXPECT_EQ(rx.count("80 E0 7F 17 "), 0u) << "nothing more after the refused write";
}

// The squelch reads 10 three times, then only 9B, which holds no level: the
// panel, the client and the R key go on with 10, never with "9;" or 09.
TEST_F(ScriptedPanel, AnInvalidSquelchLevelIsNeverShownOrWritten) {
  ScriptedReceiver rx([reads = 0](const std::string& request) mutable {
    if (request == "80 E0 7F 16" && ++reads > 3) return reply_frame({0x7F, 0x16, 0x9B});
    return at_rest(request);
  });
  ASSERT_TRUE(start(rx));
  std::set<std::string> shown;
  size_t want = rx.count("80 E0 7F 16") + 12;  // three polling passes of four tries
  ASSERT_TRUE(t->wait_for([&] {
    shown.insert(t->text(37, 16, 2));
    return rx.count("80 E0 7F 16") >= want;
  })) << "the polling stalls\n"
      << t->dump();
  EXPECT_EQ(shown, std::set<std::string>{"10"}) << t->dump();
  RigctlRun level = rig({"l", "SQL"});
  ASSERT_TRUE(level.exit) << "rigctl hung";
  EXPECT_EQ(level.out, "0.101010\n") << level.err;  // 10 of 99

  t->send("R");  // remote control with the levels as read
  ASSERT_TRUE(rx.wait_count("80 E0 7F 17 ", 1)) << t->dump();
  EXPECT_EQ(rx.count("80 E0 7F 17 10"), 1u);
  EXPECT_EQ(rx.count("80 E0 7F 17 09"), 0u);
}

// ---- A device held by another program ----

// While the device cannot be opened nothing goes out, so nothing may be
// said of the receiver's silence; once it is free, the silence is told.
TEST(ScriptedDevice, InUseClaimsNoSilenceUntilTheDeviceIsFree) {
  ScriptedReceiver rx([](const std::string&) { return std::string(); });
  int holder = open(rx.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(holder, 0) << strerror(errno);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0) << strerror(errno);
  const scratch::Dir dir("in-use");  // the activity log runs it headless without a port to take
  Process p({QVX_PROGRAM, "--headless", "--log", dir.path + "/log", rx.path()});
  auto has = [&](const std::string& text, milliseconds timeout = kTimeout) {
    return p.wait_err([&](const std::string& e) { return e.find(text) != std::string::npos; }, timeout);
  };
  ASSERT_TRUE(has(": " + notice::in_use_by_this_process())) << p.err();
  // Five search attempts' time: today the claim comes after the first.
  EXPECT_FALSE(has("no reply from the receiver", milliseconds(1000))) << p.err();
  close(holder);
  ASSERT_TRUE(has("the device can be used again")) << p.err();
  ASSERT_TRUE(rx.wait_count(kIdentity, 1));
  EXPECT_TRUE(has("no reply from the receiver")) << p.err();
  std::string err = p.err();
  EXPECT_LT(err.find("can be used again"), err.find("no reply from the receiver")) << err;
}

}  // namespace
}  // namespace e2e
