// Measuring the program from outside while it polls: the simulator's trace
// read back into passes and their line time, the kernel's figures of the
// process and the allocation counter's page sampled at the two ends of a
// window, and how the program is brought to the control panel.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "bench/processes.h"

namespace qvx::bench {

constexpr double BYTE_TIME_S = 10.0 / 9600;  // ten bits a byte at 9600 baud

// --verbose: what is going on, on stderr.
extern bool verbose;
void note(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// ---- The simulator's trace ----

struct TraceFrame {
  double t;                   // a request: its FD in; a reply: when it went out after the turnaround
  bool request;               // "->": from the program
  std::vector<uint8_t> body;  // between the preamble and the FD

  // With the preamble FE FE and the FD.
  int wire_bytes() const { return static_cast<int>(body.size()) + 3; }
  // A request to the receiver, 80 E0, with these command bytes.
  bool is_request(std::initializer_list<uint8_t> command) const {
    return request && body.size() == command.size() + 2 && body[0] == 0x80 && body[1] == 0xE0 &&
           std::equal(command.begin(), command.end(), body.begin() + 2);
  }
  bool is_status() const { return is_request({0x7F, 0x05}); }
};

// "0.412000 -> 80 E0 7F 05                 read status": the bytes between the
// preamble and the FD, padded, then at least one blank and the decoding.
std::vector<TraceFrame> read_trace(const std::string& path);

// The trace's time 0 on CLOCK_MONOTONIC, from its clock line; NAN if none.
double trace_clock(const std::string& path);

struct Passes {
  int passes = 0;
  double seconds = 0;      // from the first to the last status request taken
  double min_seconds = 0;  // the line's own limit for the same frames
  long bytes = 0;
  long exchanges = 0;
  double mean_pass_s() const { return seconds / passes; }
  double efficiency() const { return seconds / min_seconds; }
};

// Whole passes between the status requests numbered `first` and `last`
// (counting from 1 since the simulator started).
Passes passes_between(const std::vector<TraceFrame>& trace, uint64_t first, uint64_t last,
                      double turnaround_s);

// ---- The allocation counter's page ----

class CounterPage {
 public:
  explicit CounterPage(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ftruncate(fd, ALLOC_COUNTER_FILE_SIZE) != 0)
      throw std::runtime_error(path + ": cannot create");
    void* p = mmap(nullptr, ALLOC_COUNTER_FILE_SIZE, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED) throw std::runtime_error(path + ": cannot map");
    page_ = static_cast<const AllocCounters*>(p);
  }
  ~CounterPage() { munmap(const_cast<AllocCounters*>(page_), ALLOC_COUNTER_FILE_SIZE); }
  bool live() const { return __atomic_load_n(&page_->magic, __ATOMIC_ACQUIRE) == ALLOC_COUNTER_MAGIC; }
  uint64_t total() const {
    AllocCounters c;
    std::memcpy(&c, page_, sizeof c);
    return total_allocations(c);
  }

 private:
  const AllocCounters* page_;
};

// ---- Steps ----

// Title screen: any key; port dialog: 1. Then the program searches, finds
// the simulated receiver and polls it. Returns when the 1 was sent.
double reach_control_panel(Program& prog, Simulator& sim);

struct Sample {
  double t;
  double cpu;
  double run;  // on a processor, from schedstat
  long wakes;  // voluntary context switches
  uint64_t out;
  uint64_t allocs;
  Simulator::Stats stats;
};

Sample sample(Program& prog, Simulator& sim, const CounterPage* counter);

struct Window {
  double seconds;
  double cpu_per_s;
  double run_per_s;
  double wakes_per_pass;
  double wakes_per_s;
  double out_per_s;
  double allocs_per_s;
  double allocs_per_pass;
  uint64_t allocs;
  uint64_t status_requests;
};

Window window_between(const Sample& a, const Sample& b);

struct Polling {
  Passes passes;
  Window window;
};

// Waits until `passes` whole passes have followed the sample `from`; false
// when the program ended or `deadline` (now_s()) passed first.
bool wait_passes(Program& prog, Simulator& sim, const Sample& from, int passes, double deadline);

// The window between two samples and its whole passes in the trace.
Polling polling_between(const Sample& a, const Sample& b, const std::string& trace, double turnaround_s);

Polling measure_polling(Program& prog, Simulator& sim, const CounterPage* counter, const std::string& trace,
                        int passes, double turnaround_s);

// Full repaint after a change of size: the bytes of the burst, less what
// the steady state would have written in the same time.
double full_draw_bytes(Program& prog, double steady_per_s);

struct Latency {
  std::vector<double> ms;
  int lost = 0;
  double median() const { return quantile(0.5); }
  double p95() const { return quantile(0.95); }
  double quantile(double q) const {
    if (ms.empty()) return NAN;
    std::vector<double> v = ms;
    std::sort(v.begin(), v.end());
    // Nearest rank: the smallest value that at least q of all keys reach.
    size_t rank = static_cast<size_t>(std::ceil(q * static_cast<double>(v.size())));
    return v[rank > 0 ? rank - 1 : 0];
  }
};

}  // namespace qvx::bench
