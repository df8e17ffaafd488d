// Every signal whose default ends the process, sent while the panel shows:
// the program ends by that signal, so its exit status still tells why, and
// leaves the terminal as it found it; SIGXFSZ, which it ignores, leaves it
// running.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "support/leave_checks.h"
#include "support/quorvix.h"
#include "support/simulator.h"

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

}  // namespace
}  // namespace e2e
