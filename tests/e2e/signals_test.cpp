// Every signal whose default ends the process, sent while the panel shows:
// the program ends by that signal, so its exit status still tells why, and
// leaves the terminal as it found it and the serial device free for its
// next user; SIGXFSZ, which it ignores, leaves it running.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/leave_checks.h"
#include "tests/support/process.h"
#include "tests/support/quorvix.h"
#include "tests/support/simulator.h"

#ifndef QVX_SPEND_CPU
#error "QVX_SPEND_CPU must name the helper that uses up processor time"
#endif

namespace e2e {
namespace {

struct Ending {
  std::string name;
  int signal;
};
void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

std::vector<Ending> endings() {
  return {{"Usr1", SIGUSR1},           {"Usr2", SIGUSR2},         {"Alarm", SIGALRM},
          {"VirtualAlarm", SIGVTALRM}, {"Profiling", SIGPROF},    {"Io", SIGIO},
          {"Power", SIGPWR},           {"BadSystemCall", SIGSYS}, {"Trap", SIGTRAP},
          {"CpuLimit", SIGXCPU},       {"StackFault", SIGSTKFLT}, {"Quit", SIGQUIT},
          {"RealTimeFirst", SIGRTMIN}, {"RealTimeLast", SIGRTMAX}};
}

// Some of these dump core by default; the test wants the ending, not a file.
void no_core(pid_t pid) {
  rlimit none{0, 0};
  prlimit(pid, RLIMIT_CORE, &none, nullptr);
}

class SignalEnds : public ::testing::TestWithParam<Ending> {};

TEST_P(SignalEnds, TerminalRestoredAndTheSignalReported) {
  Simulator sim;
  auto t = start_program({{"QUORVIX_COM1", sim.pty()}});
  ASSERT_TRUE(reach_panel(*t));
  ASSERT_FALSE(same_termios(t->current_termios(), t->initial_termios())) << "the program runs in raw mode";
  no_core(t->pid());

  size_t before = t->output().size();
  t->signal(GetParam().signal);
  auto e = t->wait_exit();
  ASSERT_TRUE(e) << "still running\n" << t->dump();
  EXPECT_EQ(e->signal, GetParam().signal) << describe(*e);
  EXPECT_TRUE(terminal_restored(*t, before));
}

INSTANTIATE_TEST_SUITE_P(Panel, SignalEnds, ::testing::ValuesIn(endings()),
                         [](const auto& info) { return info.param.name; });

// SIGXFSZ, which the kernel sends with each write past the file-size
// limit, is ignored: the write fails instead, and the activity log says so.
// Sent from outside, it leaves the panel running, in raw mode and taking keys.
TEST(SignalIgnored, FileSizeLimitLeavesThePanelRunning) {
  Simulator sim;
  auto t = start_program({{"QUORVIX_COM1", sim.pty()}});
  ASSERT_TRUE(reach_panel(*t));
  t->signal(SIGXFSZ);
  t->send("w");
  EXPECT_TRUE(t->wait_text(29, 13, "Wide FM")) << t->dump();
  EXPECT_TRUE(t->running());
  EXPECT_FALSE(same_termios(t->current_termios(), t->initial_termios()));
  t->send("\x18");
  auto e = t->wait_exit();
  ASSERT_TRUE(e) << "still running\n" << t->dump();
  EXPECT_TRUE(e->exited && e->code == 0) << describe(*e);
}

// The kernel itself sends SIGXCPU once the program is over its CPU-time
// limit; the program starts with a second used up and is given a limit of
// one second while the panel shows.
TEST(SignalEndsByLimit, CpuTimeLimitRestoresTheTerminal) {
  Simulator sim;
  Terminal t({QVX_SPEND_CPU, QVX_PROGRAM}, {{"QUORVIX_COM1", sim.pty()}});
  ASSERT_TRUE(reach_panel(t));
  no_core(t.pid());

  size_t before = t.output().size();
  rlimit one_second{1, RLIM_INFINITY};
  ASSERT_EQ(prlimit(t.pid(), RLIMIT_CPU, &one_second, nullptr), 0);
  auto e = t.wait_exit();
  ASSERT_TRUE(e) << "still running\n" << t.dump();
  EXPECT_EQ(e->signal, SIGXCPU) << describe(*e);
  EXPECT_TRUE(terminal_restored(t, before));
}

// ---- The serial device free for its next user ----

// Exclusive use (TIOCEXCL) outlives the program on a pseudo-terminal whose
// other side stays open (socat, the simulator): every way out must take it
// off, or the next user who is not root is refused the device. Root is let
// in regardless, so the test asks the flag itself.
::testing::AssertionResult exclusive_use(const std::string& path, int want) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return ::testing::AssertionFailure() << path << ": " << strerror(errno);
  int flag = -1;
  int r = ioctl(fd, TIOCGEXCL, &flag);
  close(fd);
  if (r != 0) return ::testing::AssertionFailure() << "TIOCGEXCL: " << strerror(errno);
  if (flag != want) return ::testing::AssertionFailure() << "exclusive use " << (flag ? "on" : "off");
  return ::testing::AssertionSuccess();
}

struct WayOut {
  std::string name;
  int signal;
  bool headless;
};
void PrintTo(const WayOut& w, std::ostream* os) { *os << w.name; }

// Every signal that ends the panel, a crash (SIGABRT, by the crash
// handler), and those that end the program headless (SIGTERM there asks it
// to stop, through its own exit).
std::vector<WayOut> ways_out() {
  return {
      {"PanelTerm", SIGTERM, false},   {"PanelInterrupt", SIGINT, false}, {"PanelHangup", SIGHUP, false},
      {"PanelQuit", SIGQUIT, false},   {"PanelUsr1", SIGUSR1, false},     {"PanelAbort", SIGABRT, false},
      {"HeadlessTerm", SIGTERM, true}, {"HeadlessQuit", SIGQUIT, true},   {"HeadlessUsr1", SIGUSR1, true}};
}

class ExclusiveUse : public ::testing::TestWithParam<WayOut> {};

TEST_P(ExclusiveUse, TakenOffTheDeviceOnTheWayOut) {
  Simulator sim;
  std::unique_ptr<Terminal> t;
  std::unique_ptr<Process> p;
  if (GetParam().headless) {
    p = std::make_unique<Process>(
        std::vector<std::string>{QVX_PROGRAM, "--headless", "--rigctld=127.0.0.1:0", sim.pty()});
    ASSERT_TRUE(p->wait_err([](const std::string& e) { return e.find("link found") != std::string::npos; }))
        << p->err();
  } else {
    t = start_program({{"QUORVIX_COM1", sim.pty()}});
    ASSERT_TRUE(reach_panel(*t));
  }
  ASSERT_TRUE(exclusive_use(sim.pty(), 1)) << "the device is the program's alone while it runs";
  no_core(t ? t->pid() : p->pid());

  t ? t->signal(GetParam().signal) : p->signal(GetParam().signal);
  auto e = t ? t->wait_exit() : p->wait_exit();
  ASSERT_TRUE(e) << "still running";
  EXPECT_TRUE(exclusive_use(sim.pty(), 0)) << "after " << describe(*e);
}

INSTANTIATE_TEST_SUITE_P(Ways, ExclusiveUse, ::testing::ValuesIn(ways_out()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
