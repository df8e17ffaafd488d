// The processes the benchmark runs, started by the end-to-end harness's
// launcher: the receiver simulator (the harness's, with its control lines
// on a pipe), and the control program in a pseudo-terminal whose output a
// thread drains, counts, timestamps and keeps for a look. Both die with the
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

#include "tests/support/child.h"
#include "tests/support/simulator.h"

namespace qvx::bench {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Seconds on CLOCK_MONOTONIC, the clock that every timestamp here uses.
double now_s();
void sleep_s(double s);

using Env = e2e::Env;

// What the kernel knows of a process, from /proc/PID.
// CPU seconds (user + system) from stat, in clock ticks.
double cpu_seconds(pid_t pid);
// Time on a processor from schedstat, in nanoseconds: fine enough for a
// process that uses a few milliseconds a second.
double run_seconds(pid_t pid);
// Times it gave up the processor to wait, from status.
long voluntary_switches(pid_t pid);

// The harness's simulator at `program`, traced only where `args` name a
// --trace file; what goes wrong throws, ending the run.
class Simulator : public e2e::Simulator {
 public:
  Simulator(const std::string& program, const std::vector<std::string>& args);

  // A control line that must be answered "ok".
  void set(const std::string& line);
  Stats stats();
};

// The program on the slave side of a new pseudo-terminal of 80x25, with
// `args` on its command line.
class Program {
 public:
  Program(const std::string& path, const Env& env, const std::vector<std::string>& args = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return child_.pid(); }
  bool running() { return child_.running(); }
  void send(const std::string& keys);
  void resize(int cols, int rows);
  // Bytes the program has written to its terminal so far.
  uint64_t output_bytes() const { return out_bytes_.load(); }
  // Waits until `text` has appeared in the output since the last call that
  // found its text.
  bool wait_output(const std::string& text, double timeout_s);

  // Every read of the terminal's output since the start, with its time.
  struct Chunk {
    double t;  // CLOCK_MONOTONIC
    std::string bytes;
  };
  std::vector<Chunk> output_chunks(size_t from = 0);
  size_t output_chunk_count();

  // CPU seconds (user + system) from /proc/PID/stat.
  double cpu_seconds() const { return bench::cpu_seconds(pid()); }
  // VmHWM and VmRSS from /proc/PID/status, in kB.
  long peak_rss_kb() const;
  long rss_kb() const;

 private:
  void drain();

  e2e::Child child_;
  int master_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> out_bytes_{0};
  std::mutex mu_;
  std::string recent_;  // output not yet searched, bounded
  std::vector<Chunk> chunks_;
};

}  // namespace qvx::bench
