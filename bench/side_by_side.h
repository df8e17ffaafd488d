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
#include "support/process.h"

namespace qvx::bench {

constexpr int COLS = 80, ROWS = 25;  // the program's terminal

// The worker on a simulator of its own, started afresh for each kind of
// pass. The program and the worker run at the same time, so that both see
// the same machine.
class Yardstick {
 public:
  Yardstick(const std::string& simulator, const std::string& worker, const std::string& turnaround)
      : sim_(simulator, {"--turnaround", turnaround}), path_(worker) {}
  Simulator& sim() { return sim_; }
  pid_t pid() const { return worker_->pid(); }
  void start(const char* pass) {
    worker_.reset();
    worker_ = std::make_unique<e2e::Process>(std::vector<std::string>{path_, sim_.pty(), pass});
  }
  // As the program's, less what the worker has not: terminal output and a
  // counter of allocations.
  Sample sample() {
    Sample s{};
    s.stats = sim_.stats();
    s.t = now_s();
    s.cpu = cpu_seconds(pid());
    s.run = run_seconds(pid());
    s.wakes = voluntary_switches(pid());
    return s;
  }

 private:
  Simulator sim_;
  std::string path_;
  std::unique_ptr<e2e::Process> worker_;
};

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
