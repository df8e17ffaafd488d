// The processes the benchmark runs: the receiver simulator with its
// control lines on a pipe, and the control program in a pseudo-terminal
// whose output is drained, counted and kept for a look. Both die with the
// benchmark.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qvx::bench {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Seconds on CLOCK_MONOTONIC, the clock that every timestamp here uses.
double now_s();
void sleep_s(double s);

using Env = std::vector<std::pair<std::string, std::string>>;

class Simulator {
 public:
  Simulator(const std::string& program, const std::vector<std::string>& args);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  const std::string& pty() const { return pty_; }
  // One control line and its one-line answer; throws when none comes.
  std::string command(const std::string& line);
  // A control line that must be answered "ok".
  void set(const std::string& line);

  struct Stats {
    uint64_t status = 0, requests = 0, rx_bytes = 0, tx_bytes = 0, frames_in = 0, frames_out = 0;
  };
  Stats stats();

 private:
  std::string read_line(double timeout_s);

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string pending_;
  std::string pty_;
};

// The program on the slave side of a new pseudo-terminal of 80x25, with
// `args` on its command line.
class Program {
 public:
  Program(const std::string& path, const Env& env, const std::vector<std::string>& args = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  void send(const std::string& keys);
  void resize(int cols, int rows);
  // Bytes the program has written to its terminal so far.
  uint64_t output_bytes() const { return out_bytes_.load(); }
  // Waits until `text` has appeared in the output since the last call that
  // found its text.
  bool wait_output(const std::string& text, double timeout_s);

  // CPU seconds (user + system) from /proc/PID/stat.
  double cpu_seconds() const;
  // VmHWM and VmRSS from /proc/PID/status, in kB.
  long peak_rss_kb() const;
  long rss_kb() const;

 private:
  void drain();

  pid_t pid_ = -1;
  int master_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> out_bytes_{0};
  std::mutex mu_;
  std::string recent_;  // output not yet searched, bounded
};

}  // namespace qvx::bench
