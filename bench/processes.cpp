/*
 * Starts the two child processes, talks to them over a pair of pipes and a pseudo-terminal, and
 * ends them again. The simulator is driven in turns: a command writes one line, and the next full
 * line read back is taken as its answer. The program's output is pulled off by a reader thread,
 * which feeds an atomic total and, under a mutex, a bounded buffer that wait_output searches and
 * consumes. CPU and memory figures are read from /proc.
 */
#include "bench/processes.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/child.h"

namespace qvx::bench {
namespace {

constexpr double ANSWER_TIMEOUT_S = 5.0;
constexpr size_t RECENT_MAX = 1 << 16;

// Reads errno, so it must be called straight after the call that failed.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The child gets about one second, 100 looks 10 ms apart, to leave on SIGTERM before SIGKILL. A
// pid of 0 or less is turned away because kill() would take it for a process group or for every
// process it may signal.
void end_child(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    sleep_s(0.01);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// The leading blank keeps a name from matching the tail of a longer one. For "status" the number
// starts 6 + 2 characters after the match, past the blank and the '='.
uint64_t field(const std::string& line, const std::string& name) {
  auto at = line.find(" " + name + "=");
  if (at == std::string::npos) throw std::runtime_error("simulator stats without " + name + ": " + line);
  return std::strtoull(line.c_str() + at + name.size() + 2, nullptr, 10);
}

// The colon must follow the key at once, so a key does not match a longer name. Returns -1 when
// the file or the line is absent.
long status_kb(pid_t pid, const char* key) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  size_t n = std::strlen(key);
  while (std::getline(f, line))
    if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
      return std::strtol(line.c_str() + n + 1, nullptr, 10);
  return -1;
}

}  // namespace

double now_s() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void sleep_s(double s) {
  if (s <= 0) return;
  // Whole seconds and the remainder: 2.5 becomes 2 s and 500000000 ns.
  timespec ts{static_cast<time_t>(s),
              static_cast<long>((s - static_cast<double>(static_cast<time_t>(s))) * 1e9)};
  // nanosleep() leaves the remaining time in ts, so a signal neither shortens the sleep nor starts
  // it afresh.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// ---- Simulator ----

Simulator::Simulator(const std::string& program, const std::vector<std::string>& args) {
  int to_child[2], from_child[2];
  if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) fail("pipe");
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argp = e2e::c_strings(argv);
  pid_ = fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    e2e::prepare_child();
    // The copies made by dup2() lack the close-on-exec flag, so descriptors 0 and 1 survive
    // execv() while the four pipe ends close.
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    execv(argp[0], argp.data());
    _exit(127);
  }
  // With the parent's copy of the write end closed, read_line sees end of file once the simulator
  // has gone, instead of waiting for its time-out.
  close(to_child[0]);
  close(from_child[1]);
  in_ = to_child[1];
  out_ = from_child[0];
  std::string first = read_line(ANSWER_TIMEOUT_S);
  if (first.compare(0, 4, "pty ") != 0)
    throw std::runtime_error("simulator did not announce a pty: " + first);
  pty_ = first.substr(4);
}

Simulator::~Simulator() {
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
  end_child(pid_);
}

std::string Simulator::read_line(double timeout_s) {
  double deadline = now_s() + timeout_s;
  for (;;) {
    // One read may bring several lines or part of one; what follows the newline stays in pending_
    // for the next call.
    auto eol = pending_.find('\n');
    if (eol != std::string::npos) {
      std::string line = pending_.substr(0, eol);
      pending_.erase(0, eol + 1);
      return line;
    }
    double left = deadline - now_s();
    if (left <= 0) throw std::runtime_error("simulator: no answer");
    pollfd p{out_, POLLIN, 0};
    // Rounded up by 1 ms, so a remainder below a millisecond does not become a zero time-out and a
    // busy loop.
    if (poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
    char buf[4096];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n == 0) throw std::runtime_error("simulator ended");
    if (n > 0) pending_.append(buf, static_cast<size_t>(n));
  }
}

std::string Simulator::command(const std::string& line) {
  std::string l = line + "\n";
  if (write(in_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) fail("simulator control");
  return read_line(ANSWER_TIMEOUT_S);
}

void Simulator::set(const std::string& line) {
  std::string answer = command(line);
  if (answer != "ok") throw std::runtime_error("simulator: \"" + line + "\": " + answer);
}

Simulator::Stats Simulator::stats() {
  std::string line = command("stats");
  Stats s;
  s.status = field(line, "status");
  s.requests = field(line, "requests");
  s.rx_bytes = field(line, "rx_bytes");
  s.tx_bytes = field(line, "tx_bytes");
  s.frames_in = field(line, "frames_in");
  s.frames_out = field(line, "frames_out");
  return s;
}

// ---- Program ----

Program::Program(const std::string& path, const Env& env, const std::vector<std::string>& args) {
  Env full{{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
  full.insert(full.end(), env.begin(), env.end());
  std::vector<std::string> env_strings = e2e::make_environment(full);
  std::vector<char*> envp = e2e::c_strings(env_strings);
  std::vector<std::string> argv{path};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argp = e2e::c_strings(argv);

  // The size is set as the terminal is created, so the program finds 80x25 from its first look.
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) fail("openpty");
  pid_ = fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    e2e::prepare_child();
    close(master_);
    // Starts a new session with the slave as controlling terminal and as descriptors 0, 1 and 2.
    if (login_tty(slave) != 0) _exit(126);
    execve(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  // Were the slave kept open here, reads from the master would not fail after the program's end,
  // and drain would not notice it.
  close(slave);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  reader_ = std::thread([this] { drain(); });
}

Program::~Program() {
  stop_ = true;
  end_child(pid_);
  // The reader uses master_, so it has to be joined before the close; its 50 ms poll bounds how
  // long it takes to see stop_.
  if (reader_.joinable()) reader_.join();
  close(master_);
}

// The call that finds the program ended also reaps it; later calls get -1 from waitpid(), which
// counts as not running too.
bool Program::running() { return waitpid(pid_, nullptr, WNOHANG) == 0; }

void Program::drain() {
  char buf[8192];
  while (!stop_) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;  // the program has gone and the slave is closed
    }
    out_bytes_ += static_cast<uint64_t>(n);
    std::lock_guard<std::mutex> lock(mu_);
    recent_.append(buf, static_cast<size_t>(n));
    // Past 65536 bytes only the newest 32768 are kept. Text cut off here can no longer be found,
    // but out_bytes_ still counts it.
    if (recent_.size() > RECENT_MAX) recent_.erase(0, recent_.size() - RECENT_MAX / 2);
  }
}

// Searches the raw output, escape sequences included, so `text` must have been written in one
// unbroken run. A match is consumed with all before it; a time-out consumes nothing.
bool Program::wait_output(const std::string& text, double timeout_s) {
  double deadline = now_s() + timeout_s;
  while (now_s() < deadline) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      auto at = recent_.find(text);
      if (at != std::string::npos) {
        recent_.erase(0, at + text.size());
        return true;
      }
    }
    sleep_s(0.01);
  }
  return false;
}

void Program::send(const std::string& keys) {
  if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    fail("key to the program");
}

void Program::resize(int cols, int rows) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  // The kernel sends SIGWINCH to the terminal's foreground process group when the size differs
  // from the old one.
  ioctl(master_, TIOCSWINSZ, &ws);
}

double Program::cpu_seconds() const {
  std::ifstream f("/proc/" + std::to_string(pid_) + "/stat");
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The command name is in parentheses and may hold blanks: count from
  // after the last ')'. utime and stime are fields 14 and 15.
  auto close_paren = all.rfind(')');
  if (close_paren == std::string::npos) return -1;
  // Skips ") " to land on field 3; the loop then drops fields 3 to 13. At 100 ticks a second, 250
  // ticks give 2.5 s.
  std::istringstream rest(all.substr(close_paren + 2));
  std::string skip;
  for (int i = 3; i < 14; ++i) rest >> skip;
  unsigned long long utime = 0, stime = 0;
  rest >> utime >> stime;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long Program::peak_rss_kb() const { return status_kb(pid_, "VmHWM"); }
long Program::rss_kb() const { return status_kb(pid_, "VmRSS"); }

}  // namespace qvx::bench
