/*
 * Measures the program while a minimal worker polls a second simulator, so both are judged over
 * the same stretch of time on the same machine. Yardstick owns the worker and its simulator, and
 * start has to come before sample, which reads from both. A pair of samples becomes a window only
 * if the worker kept to its line's pace, since a worker with overlapping exchanges would be no
 * fair measure.
 */
#include "bench/side_by_side.h"

#include <cstdio>
#include <stdexcept>

#include "bench/syscalls.h"

namespace qvx::bench {
namespace {

constexpr double SYSCALL_WINDOW_S = 3;
// One exchange at a time never beats the line; a window that opens or
// closes inside a pass may seem to by a fraction of that pass.
constexpr double IN_STEP_EFFICIENCY = 0.98;

}  // namespace

Yardstick::Yardstick(const std::string& simulator, const std::string& worker, const std::string& turnaround)
    : simulator_(simulator), path_(worker), turnaround_(turnaround) {}

// The worker goes first: its simulator must not end under it.
Yardstick::~Yardstick() { worker_.reset(); }

void Yardstick::start(const char* pass, const std::vector<std::string>& settings) {
  worker_.reset();
  sim_.reset();
  sim_ = std::make_unique<Simulator>(simulator_, std::vector<std::string>{"--turnaround", turnaround_});
  // The settings are in place before the worker starts, so its first poll already meets them.
  for (const std::string& s : settings) sim_->set(s);
  worker_ = std::make_unique<e2e::Process>(std::vector<std::string>{path_, sim_->pty(), pass});
}

Sample Yardstick::sample() {
  Sample s{};
  s.stats = sim_->stats();
  s.t = now_s();
  s.cpu = cpu_seconds(pid());
  s.run = run_seconds(pid());
  s.wakes = voluntary_switches(pid());
  return s;
}

Window Yardstick::window(const Sample& a, const Sample& b, double turnaround_s) const {
  double e = line_efficiency(a, b, turnaround_s);
  // e is the elapsed time over the least time the line needs. 0.90 s spent on traffic worth 1.00 s
  // gives 0.90 and throws; 1.05 s gives 1.05 and passes.
  if (e < IN_STEP_EFFICIENCY) {
    char why[160];
    std::snprintf(why, sizeof why,
                  "the minimal worker polled faster than its line allows (%.2f of the line time): its "
                  "exchanges overlapped",
                  e);
    throw std::runtime_error(why);
  }
  return window_between(a, b);
}

double line_efficiency(const Sample& a, const Sample& b, double turnaround_s) {
  // Bytes of both directions are added up, as they follow one another on the line when exchanges
  // do not overlap.
  double bytes =
      static_cast<double>(b.stats.rx_bytes + b.stats.tx_bytes - a.stats.rx_bytes - a.stats.tx_bytes);
  double exchanges = static_cast<double>(b.stats.requests - a.stats.requests);
  return (b.t - a.t) / (bytes * BYTE_TIME_S + exchanges * turnaround_s);
}

SideBySide measure_side_by_side(Program& prog, Simulator& sim, Yardstick& yard, ReplayedOutput& screen,
                                const CounterPage* counter, const std::string& trace, int passes,
                                double turnaround_s) {
  SideBySide s;
  // Replays the output so far and drops its cost, so that s.output holds the measured stretch
  // alone.
  screen.feed_until(prog, prog.output_chunk_count());
  // The worker's two samples enclose the program's measurement, so its window is slightly the
  // longer one; the figures compared are rates, not totals.
  Sample a = yard.sample();
  s.program = measure_polling(prog, sim, counter, trace, passes, turnaround_s);
  Sample b = yard.sample();
  s.output = screen.feed_until(prog, prog.output_chunk_count());
  s.worker = yard.window(a, b, turnaround_s);
  s.worker_efficiency = line_efficiency(a, b, turnaround_s);
  note(
      "program %.4f s/s, %.1f wake-ups a pass; worker %.4f s/s, %.1f wake-ups a pass, %.1f passes/s, %.3f of "
      "its line time",
      s.program.window.run_per_s, s.program.window.wakes_per_pass, s.worker.run_per_s,
      s.worker.wakes_per_pass, static_cast<double>(s.worker.status_requests) / s.worker.seconds,
      s.worker_efficiency);
  note("terminal: %llu bytes for %ld changed cells, floor %ld bytes",
       static_cast<unsigned long long>(s.output.bytes), s.output.floor.cells, s.output.floor.bytes);
  return s;
}

CallsPerPass count_calls(Program& prog, Simulator& sim, Yardstick& yard, const std::string& dir) {
  SyscallCount p(prog.pid(), dir + "/calls-program"), w(yard.pid(), dir + "/calls-worker");
  // Status reads serve as the count of passes on both sides. Both have to be polling during the
  // window, or the divisions below have a zero divisor.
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
