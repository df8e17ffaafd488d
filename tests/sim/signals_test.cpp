// The simulator program ended by a signal: whichever signal it is, the
// --link symlink and the --control FIFO it made are gone afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#ifndef QVX_SIM
#error "QVX_SIM must name the simulator binary"
#endif

namespace {

using namespace std::chrono;

// Starts the simulator as a child process, waits until it announces itself, sends it a signal and
// checks how it ended and that its symlink and FIFO are gone. Running owns the child and the read
// end of its output pipe, and its methods go in order: announced first, then the signal, then
// wait_end. Existence is checked with lstat, so a symlink whose target has vanished still counts
// as left behind.
bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// The destructor cleans up when a failed ASSERT leaves the test early.
class Running {
 public:
  Running(const std::string& link, const std::string& fifo) {
    int out[2];
    // On failure pid_ stays -1, which the test checks before using the object.
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      rlimit none{0, 0};
      setrlimit(RLIMIT_CORE, &none);  // some of the signals dump core
      int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
      dup2(out[1], 1);
      close(out[0]);
      execl(QVX_SIM, QVX_SIM, "--link", link.c_str(), "--control", fifo.c_str(), nullptr);
      // Reached only if execl fails. _exit skips the exit handlers and buffers copied from the
      // test process.
      _exit(127);
    }
    // With the parent's write end closed, read reports end of file once the child is gone.
    close(out[1]);
    out_ = out[0];
  }
  ~Running() {
    // A reaped pid may belong to another process by now, and kill with -1 would reach far more
    // than the child.
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  // Its first line, "pty PATH", once the link and the FIFO stand.
  bool announced() {
    std::string seen;
    auto deadline = steady_clock::now() + seconds(10);
    while (seen.find('\n') == std::string::npos && steady_clock::now() < deadline) {
      pollfd p{out_, POLLIN, 0};
      // The short timeout brings the loop back to check its deadline.
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) return false;
      seen.append(buf, static_cast<size_t>(n));
    }
    return seen.rfind("pty ", 0) == 0;
  }

  // The status once it ended, or -1 after the deadline.
  int wait_end() {
    auto deadline = steady_clock::now() + seconds(10);
    while (steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // Keeps the destructor from signalling and waiting again.
        reaped_ = true;
        return status;
      }
      std::this_thread::sleep_for(milliseconds(5));
    }
    return -1;
  }

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool reaped_ = false;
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
  // The pid keeps test runs in parallel from sharing paths.
  const std::string base = "/tmp/qvx-sim-signals-" + std::to_string(getpid());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string link = base + "-link", fifo = base + "-control";
    Running sim(link, fifo);
    ASSERT_GT(sim.pid(), 0);
    // A signal sent earlier could arrive before there is anything to remove.
    ASSERT_TRUE(sim.announced());
    ASSERT_TRUE(exists(link) && exists(fifo));
    kill(sim.pid(), c.signal);
    int status = sim.wait_end();
    ASSERT_NE(status, -1) << "still running";
    if (c.raised_again) {
      // The program must die of the signal itself; a normal exit after cleaning up would not pass.
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
    }
    EXPECT_FALSE(exists(link)) << "the link is left behind";
    EXPECT_FALSE(exists(fifo)) << "the FIFO is left behind";
    // Clears leftovers of a failed case, as the next one uses the same paths.
    unlink(link.c_str());
    unlink(fifo.c_str());
  }
}

}  // namespace
