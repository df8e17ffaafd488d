// The simulator's own command line: --version and --help answer and
// leave, and started with & from a shell with job control it keeps running
// while the user types at that shell, taking its commands from the FIFO.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <regex>

#include "support/command.h"
#include "support/pty_terminal.h"

namespace e2e {
namespace {

TEST(SimulatorCli, VersionAndHelpAnswerAndLeave) {
  for (const char* option : {"--version", "-V"}) {
    auto f = run_to_end({QVX_SIM, option});
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->exit.exited && f->exit.code == 0) << describe(f->exit);
    EXPECT_TRUE(std::regex_match(f->out, std::regex("quorvix-sim [0-9]+\\.[0-9]+(\\.[0-9]+)?\n"))) << f->out;
  }
  for (const char* option : {"--help", "-h"}) {
    auto f = run_to_end({QVX_SIM, option});
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->exit.exited && f->exit.code == 0) << describe(f->exit);
    EXPECT_EQ(f->out.rfind("Usage: quorvix-sim", 0), 0u) << f->out;
    EXPECT_NE(f->out.find("--stdin-control"), std::string::npos);
  }
}

// A background job reading its terminal is stopped by SIGTTIN: the
// simulator leaves a terminal on stdin alone unless asked. The shell stays
// until the simulator ends, so a stopped simulator stays stopped.
TEST(SimulatorCli, InTheBackgroundOfAShellItIsNotStoppedByTypedInput) {
  const std::string fifo = "/tmp/qvx-e2e-simbg-" + std::to_string(getpid());
  unlink(fifo.c_str());
  Terminal shell({"/bin/bash", "--norc", "--noprofile", "-c",
                  "set -m; " + std::string(QVX_SIM) + " --control " + fifo +
                      " & echo pid=$!; while kill -0 $! 2>/dev/null; do sleep 0.05; done; echo ended"});
  ASSERT_TRUE(shell.wait_for([&] { return shell.output().find("pty /dev/") != std::string::npos; }))
      << shell.dump();
  const std::string& out = shell.output();
  pid_t sim = static_cast<pid_t>(std::stol(out.substr(out.find("pid=") + 4)));
  ASSERT_TRUE(shell.wait_for([&] { return access(fifo.c_str(), F_OK) == 0; }));
  shell.send("typed at the shell\r");
  int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  const char stats[] = "stats\n";
  ASSERT_EQ(write(fd, stats, sizeof stats - 1), static_cast<ssize_t>(sizeof stats - 1));
  bool answered = shell.wait_for([&] { return shell.output().find("status=") != std::string::npos; });
  EXPECT_TRUE(answered) << "no answer: the simulator stopped\n" << shell.dump();
  if (answered) {
    const char quit[] = "quit\n";
    ASSERT_EQ(write(fd, quit, sizeof quit - 1), static_cast<ssize_t>(sizeof quit - 1));
    EXPECT_TRUE(shell.wait_for([&] { return shell.output().find("ended") != std::string::npos; }))
        << shell.dump();
  } else {
    kill(sim, SIGKILL);
  }
  close(fd);
  unlink(fifo.c_str());
}

}  // namespace
}  // namespace e2e
