/*
 * Measures the program and the worker over the same stretch of time, so that their figures can be
 * compared. One function brackets a polling run with worker samples and replays the terminal
 * output it produced; the other traces both processes and divides their system calls by the status
 * requests each simulator counted.
 */
#include "bench/side_by_side.h"

#include "bench/syscalls.h"

namespace qvx::bench {
namespace {

constexpr double SYSCALL_WINDOW_S = 3;

}  // namespace

SideBySide measure_side_by_side(Program& prog, Simulator& sim, Yardstick& yard, ReplayedOutput& screen,
                                const CounterPage* counter, const std::string& trace, int passes,
                                double turnaround_s) {
  SideBySide s;
  // Output from before the run is replayed first and its cost dropped, so the later feed is
  // charged only for what came since.
  screen.feed_until(prog, prog.output_chunk_count());
  Sample a = yard.sample();
  s.program = measure_polling(prog, sim, counter, trace, passes, turnaround_s);
  Sample b = yard.sample();
  s.output = screen.feed_until(prog, prog.output_chunk_count());
  s.worker = window_between(a, b);
  note("program %.4f s/s, %.1f wake-ups a pass; worker %.4f s/s, %.1f wake-ups a pass, %.1f passes/s",
       s.program.window.run_per_s, s.program.window.wakes_per_pass, s.worker.run_per_s,
       s.worker.wakes_per_pass, static_cast<double>(s.worker.status_requests) / s.worker.seconds);
  note("terminal: %llu bytes for %ld changed cells, floor %ld bytes",
       static_cast<unsigned long long>(s.output.bytes), s.output.floor.cells, s.output.floor.bytes);
  return s;
}

CallsPerPass count_calls(Program& prog, Simulator& sim, Yardstick& yard, const std::string& dir) {
  SyscallCount p(prog.pid(), dir + "/calls-program"), w(yard.pid(), dir + "/calls-worker");
  // Status counts are differences across the window, as the simulators were counting before it:
  // 1200 calls while the count goes from 500 to 530 make 40 a pass.
  uint64_t p0 = sim.stats().status, w0 = yard.sim().stats().status;
  sleep_s(SYSCALL_WINDOW_S);
  uint64_t p1 = sim.stats().status, w1 = yard.sim().stats().status;
  SyscallCount::Result rp = p.stop(), rw = w.stop();
  CallsPerPass c;
  c.program = static_cast<double>(rp.total) / static_cast<double>(p1 - p0);
  c.worker = static_cast<double>(rw.total) / static_cast<double>(w1 - w0);
  c.program_waits = static_cast<double>(rp.waits) / static_cast<double>(p1 - p0);
  c.worker_waits = static_cast<double>(rw.waits) / static_cast<double>(w1 - w0);
  c.program_top = rp.top;
  c.worker_top = rw.top;
  return c;
}

}  // namespace qvx::bench
