// The simulator program ended by a signal: whichever signal it is, the
// --link symlink and the --control FIFO it made are gone afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/process.h"

namespace e2e {
namespace {

bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// No core files: some of the signals dump core. The limit is inherited by
// the simulators started meanwhile and put back afterwards.
struct NoCoreFiles {
  NoCoreFiles() {
    getrlimit(RLIMIT_CORE, &saved);
    rlimit none{0, saved.rlim_max};
    setrlimit(RLIMIT_CORE, &none);
  }
  ~NoCoreFiles() { setrlimit(RLIMIT_CORE, &saved); }
  rlimit saved{};
};

TEST(SimulatorSignals, EverySignalThatEndsItRemovesTheLinkAndTheFifo) {
  struct Case {
    const char* name;
    int signal;
    bool raised_again;  // the exit status names it (a sanitizer may report a crash its own way)
  };
  const Case cases[] = {
      {"SIGTERM", SIGTERM, true},  {"SIGINT", SIGINT, true},   {"SIGHUP", SIGHUP, true},
      {"SIGUSR1", SIGUSR1, true},  {"SIGUSR2", SIGUSR2, true}, {"SIGALRM", SIGALRM, true},
      {"SIGXCPU", SIGXCPU, true},  {"SIGPWR", SIGPWR, true},   {"SIGRTMIN", SIGRTMIN, true},
      {"SIGQUIT", SIGQUIT, true},  {"SIGTRAP", SIGTRAP, true}, {"SIGSYS", SIGSYS, true},
      {"SIGSEGV", SIGSEGV, false},
  };
  const NoCoreFiles no_core;
  const std::string base = "/tmp/qvx-sim-signals-" + std::to_string(getpid());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string link = base + "-link", fifo = base + "-control";
    Process sim({QVX_SIM, "--link", link, "--control", fifo});
    // Its first line, "pty PATH", comes once the link and the FIFO stand.
    ASSERT_TRUE(sim.wait_out([](const std::string& out) { return out.find('\n') != std::string::npos; }));
    ASSERT_EQ(sim.out().rfind("pty ", 0), 0u) << sim.out();
    ASSERT_TRUE(exists(link) && exists(fifo));
    sim.signal(c.signal);
    auto end = sim.wait_exit();
    ASSERT_TRUE(end) << "still running";
    if (c.raised_again) {
      EXPECT_TRUE(!end->exited && end->signal == c.signal) << describe(*end);
    }
    EXPECT_FALSE(exists(link)) << "the link is left behind";
    EXPECT_FALSE(exists(fifo)) << "the FIFO is left behind";
    unlink(link.c_str());
    unlink(fifo.c_str());
  }
}

}  // namespace
}  // namespace e2e
