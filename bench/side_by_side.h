// The program and the minimal line worker polling side by side, each on a
// simulator of its own: their processor time, wake-ups and system calls a
// pass, and the program's terminal output against the least that draws
// the cells it changes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/polling.h"
#include "bench/processes.h"
#include "bench/screen_replay.h"
#include "tests/support/process.h"

namespace qvx::bench {

constexpr int COLS = 80, ROWS = 25;  // the program's terminal

// The worker on a simulator of its own, both started afresh for each kind
// of pass. The program and the worker run at the same time, so that both
// see the same machine.
//
// A fresh simulator, not a fresh worker on the old one: a worker killed
// mid-exchange leaves its last reply on the line (the simulator holds the
// pseudo-terminal open, so the bytes wait there), and a worker that took
// over the line read that reply as its own, ran a reply ahead ever after and
// sent each request while the reply before it still came: about twice the
// passes a second the line allows, twice the processor time a second, and
// the program's ratio against it halved.
class Yardstick {
 public:
  Yardstick(const std::string& simulator, const std::string& worker, const std::string& turnaround);
  ~Yardstick();
  // Stops any worker and its simulator, starts a simulator set up with the
  // control commands `settings` and a worker on it polling `pass` (closed,
  // open).
  void start(const char* pass, const std::vector<std::string>& settings);
  Simulator& sim() { return *sim_; }
  pid_t pid() const { return worker_->pid(); }
  // As the program's, less what the worker has not: terminal output and a
  // counter of allocations.
  Sample sample();
  // The window between two samples. Throws when the worker's passes took
  // less than the line time of their bytes and turnarounds: its exchanges
  // overlapped, and it is no yardstick.
  Window window(const Sample& a, const Sample& b, double turnaround_s) const;

 private:
  std::string simulator_, path_, turnaround_;
  std::unique_ptr<Simulator> sim_;
  std::unique_ptr<e2e::Process> worker_;
};

// Time taken over the line's own time for the bytes and turnarounds the
// simulator counted between two samples: 1 or a little more for one
// exchange at a time, less for exchanges that overlap.
double line_efficiency(const Sample& a, const Sample& b, double turnaround_s);

// The program's output replayed as it came, up to a chunk.
struct ReplayedOutput {
  Replay replay{COLS, ROWS};
  size_t fed = 0;
  struct Cost {
    Replay::Change floor;
    uint64_t bytes = 0;  // what the program wrote meanwhile
  };
  // Chunk after chunk up to `end`, or up to the first after which
  // `stop(chunk)` holds.
  Cost feed_until(Program& prog, size_t end, const std::function<bool(const Program::Chunk&)>& stop = {}) {
    Cost c;
    for (const Program::Chunk& k : prog.output_chunks(fed)) {
      if (fed == end) break;
      Replay::Change ch = replay.feed(k.bytes);
      c.floor.cells += ch.cells;
      c.floor.bytes += ch.bytes;
      c.bytes += k.bytes.size();
      ++fed;
      if (stop && stop(k)) break;
    }
    return c;
  }
};

struct SideBySide {
  Polling program;
  Window worker;
  double worker_efficiency = 0;  // see line_efficiency()
  ReplayedOutput::Cost output;
  double cpu_ratio() const { return program.window.run_per_s / worker.run_per_s; }
  double floor_ratio() const {
    return static_cast<double>(output.bytes) / static_cast<double>(output.floor.bytes);
  }
};

SideBySide measure_side_by_side(Program& prog, Simulator& sim, Yardstick& yard, ReplayedOutput& screen,
                                const CounterPage* counter, const std::string& trace, int passes,
                                double turnaround_s);

struct CallsPerPass {
  double program = 0, worker = 0;
  double program_waits = 0, worker_waits = 0;
  std::string program_top, worker_top;
};

// Both processes under strace at once for a few seconds.
CallsPerPass count_calls(Program& prog, Simulator& sim, Yardstick& yard, const std::string& dir);

}  // namespace qvx::bench
