/*
 * Runs a benchmark's child processes and samples what the kernel reports about them. A Program
 * starts its child in a terminal, and one reader thread moves the output into a timestamped chunk
 * list and a bounded search buffer, both guarded by mu_. Callers poll that buffer for expected
 * text or copy chunks out by index. The Simulator wrappers turn a missing or wrong answer into an
 * exception, while the /proc readers return a negative number when the file cannot be opened.
 */
#include "bench/processes.h"

#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qvx::bench {
namespace {

constexpr size_t RECENT_MAX = 1 << 16;
// The program's time to leave when the run is over: it restores its terminal.
constexpr milliseconds END_GRACE{1000};

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// A number field of /proc/PID/status ("VmHWM:  1234 kB").
long status_kb(pid_t pid, const char* key) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  size_t n = std::strlen(key);
  // The match is anchored at column 0 and needs the colon right after the key, so
  // "voluntary_ctxt_switches" does not match the "nonvoluntary_ctxt_switches" line. strtol skips
  // the blanks and stops before any unit.
  while (std::getline(f, line))
    if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
      return std::strtol(line.c_str() + n + 1, nullptr, 10);
  return -1;
}

e2e::SimulatorSetup untraced(const std::string& program) {
  e2e::SimulatorSetup setup;
  setup.program = program;
  setup.traced = false;
  return setup;
}

// In a pty of 80x25, its slave side closed here, so that the drain reads
// an end when the program has gone; strace, a sibling and not a parent,
// may attach where the kernel restricts ptrace to ancestors (Yama).
e2e::Launch in_terminal(const std::string& path, const Env& env, const std::vector<std::string>& args) {
  e2e::Launch l;
  l.argv = {path};
  l.argv.insert(l.argv.end(), args.begin(), args.end());
  l.env = {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
  l.env.insert(l.env.end(), env.begin(), env.end());
  l.terminal = e2e::Pty{80, 25, false};
  l.traceable = true;
  return l;
}

}  // namespace

double now_s() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void sleep_s(double s) {
  if (s <= 0) return;
  timespec ts{static_cast<time_t>(s),
              static_cast<long>((s - static_cast<double>(static_cast<time_t>(s))) * 1e9)};
  // An interrupted nanosleep writes the time left back into ts, so a signal does not shorten the
  // pause. For 2.25 s, ts starts as 2 s and 250000000 ns.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// ---- Simulator ----

Simulator::Simulator(const std::string& program, const std::vector<std::string>& args)
    : e2e::Simulator(args, untraced(program)) {}

void Simulator::set(const std::string& line) {
  std::optional<std::string> answer = command(line);
  // An empty optional also compares unequal to "ok", so silence throws as well.
  if (answer != "ok")
    throw std::runtime_error("simulator: \"" + line + "\": " + answer.value_or("no answer"));
}

Simulator::Stats Simulator::stats() {
  std::optional<Stats> s = e2e::Simulator::stats();
  if (!s) throw std::runtime_error("simulator: no stats answer");
  return *s;
}

// ---- Program ----

Program::Program(const std::string& path, const Env& env, const std::vector<std::string>& args)
    : child_(in_terminal(path, env, args)), master_(child_.terminal()) {
  // Started in the body because stop_, mu_ and the buffers are declared after reader_ and would
  // not yet exist in the initializer list.
  reader_ = std::thread([this] { drain(); });
}

Program::~Program() {
  stop_ = true;
  child_.end(END_GRACE);
  if (reader_.joinable()) reader_.join();
}

void Program::drain() {
  std::string buf;
  while (!stop_) {
    long n = e2e::read_output(master_, buf, milliseconds(50));
    if (n == 0) continue;
    if (n < 0) return;  // the program has gone and the slave is closed
    // Taken before the lock, so that waiting for mu_ does not delay the timestamp.
    double t = now_s();
    out_bytes_ += static_cast<uint64_t>(n);
    std::lock_guard<std::mutex> lock(mu_);
    chunks_.push_back({t, buf});
    recent_.append(buf);
    // Cutting to half the limit, 65536 down to the newest 32768 bytes, avoids an erase on every
    // read once full. Text cut here can no longer be found by wait_output.
    if (recent_.size() > RECENT_MAX) recent_.erase(0, recent_.size() - RECENT_MAX / 2);
    buf.clear();
  }
}

// A match consumes everything up to its end; a timeout consumes nothing. Text split across reads
// is still found, since recent_ joins them. The lock is released before each sleep so that drain
// can append.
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

// Chunks are only ever appended, so an earlier output_chunk_count() stays valid as `from`. The
// result is a copy, usable while the reader continues.
std::vector<Program::Chunk> Program::output_chunks(size_t from) {
  std::lock_guard<std::mutex> lock(mu_);
  if (from >= chunks_.size()) return {};
  return {chunks_.begin() + static_cast<long>(from), chunks_.end()};
}

size_t Program::output_chunk_count() {
  std::lock_guard<std::mutex> lock(mu_);
  return chunks_.size();
}

void Program::send(const std::string& keys) {
  if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    fail("key to the program");
}

void Program::resize(int cols, int rows) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  ioctl(master_, TIOCSWINSZ, &ws);
}

double cpu_seconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The command name is in parentheses and may hold blanks: count from
  // after the last ')'. utime and stime are fields 14 and 15.
  auto close_paren = all.rfind(')');
  if (close_paren == std::string::npos) return -1;
  // Skipping ") " puts the stream at field 3; the loop then discards fields 3 to 13. With 100
  // ticks a second, utime 150 and stime 50 give 2.0.
  std::istringstream rest(all.substr(close_paren + 2));
  std::string skip;
  for (int i = 3; i < 14; ++i) rest >> skip;
  unsigned long long utime = 0, stime = 0;
  rest >> utime >> stime;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double run_seconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = -1;
  f >> ns;
  return ns * 1e-9;
}

long voluntary_switches(pid_t pid) { return status_kb(pid, "voluntary_ctxt_switches"); }

long Program::peak_rss_kb() const { return status_kb(pid(), "VmHWM"); }
long Program::rss_kb() const { return status_kb(pid(), "VmRSS"); }

}  // namespace qvx::bench
