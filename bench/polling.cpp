/*
 * Turns a polling run into figures, from two sources: samples of running totals taken at both ends
 * of a window, and the text trace, parsed back into frames. The simulator's count of status
 * requests ties them together, because it numbers the same requests that passes_between counts
 * from the start of the trace. A measurement takes one sample, waits for enough passes, takes the
 * second and only then reads the trace.
 */
#include "bench/polling.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qvx::bench {

bool verbose = false;

void note(const char* fmt, ...) {
  if (!verbose) return;
  va_list ap;
  va_start(ap, fmt);
  std::fputs("  .. ", stderr);
  std::vfprintf(stderr, fmt, ap);
  std::fputc('\n', stderr);
  va_end(ap);
}

namespace {

// Lower case is refused on purpose: a decoding word such as "be" would otherwise pass for a byte.
bool is_hex_byte(const std::string& tok) {
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  return tok.size() == 2 && hex(tok[0]) && hex(tok[1]);
}

}  // namespace

std::vector<TraceFrame> read_trace(const std::string& path) {
  std::ifstream f(path);
  std::vector<TraceFrame> out;
  std::string line;
  while (std::getline(f, line)) {
    char* end = nullptr;
    double t = std::strtod(line.c_str(), &end);
    std::string rest(end);
    bool req = rest.compare(0, 4, " -> ") == 0;
    // A line too short to hold an arrow also fails both comparisons and is skipped here, so
    // substr(4) below cannot throw.
    if (!req && rest.compare(0, 4, " <- ") != 0) continue;
    // A long frame leaves one blank before the decoding, whose words are
    // never two upper-case hex digits.
    std::istringstream in(rest.substr(4));
    std::vector<uint8_t> body;
    for (std::string tok; in >> tok && is_hex_byte(tok);)
      body.push_back(static_cast<uint8_t>(std::stoul(tok, nullptr, 16)));
    out.push_back({t, req, std::move(body)});
  }
  return out;
}

double trace_clock(const std::string& path) {
  std::ifstream f(path);
  const std::string mark = " ~~ clock: time 0 is ";
  for (std::string line; std::getline(f, line);)
    if (size_t at = line.find(mark); at != std::string::npos)
      return std::strtod(line.c_str() + at + mark.size(), nullptr);
  // A file that cannot be opened ends here too. NAN equals nothing, itself included, so callers
  // have to test for it with isnan.
  return NAN;
}

Passes passes_between(const std::vector<TraceFrame>& trace, uint64_t first, uint64_t last,
                      double turnaround_s) {
  Passes p;
  uint64_t seen = 0;
  bool inside = false;
  double t0 = 0;
  for (const TraceFrame& f : trace) {
    // `seen` goes up only on status requests, since && stops at the first false operand.
    if (f.is_status() && ++seen == first) {
      inside = true;
      t0 = f.t;
    }
    // Tested before the frame is counted, so the closing request belongs to the next pass. With
    // first 3 and last 5, the frames from the third status request up to, but not including, the
    // fifth make two passes.
    if (f.is_status() && seen == last) {
      p.seconds = f.t - t0;
      p.passes = static_cast<int>(last - first);
      break;
    }
    if (!inside) continue;
    p.bytes += f.wire_bytes();
    if (f.request) ++p.exchanges;
  }
  if (p.passes <= 0) throw std::runtime_error("the trace lacks the status requests of the measured passes");
  // Wire time of all bytes plus one turnaround per request: 960 bytes and 40 exchanges at 5 ms
  // give 1.0 + 0.2 = 1.2 s.
  p.min_seconds =
      static_cast<double>(p.bytes) * BYTE_TIME_S + static_cast<double>(p.exchanges) * turnaround_s;
  return p;
}

// ---- Steps ----

double reach_control_panel(Program& prog, Simulator& sim) {
  if (!prog.wait_output("any key", 10)) throw std::runtime_error("no title screen");
  prog.send(" ");
  if (!prog.wait_output("Selection", 10)) throw std::runtime_error("no port dialog");
  double key_s = now_s();
  prog.send("1");
  double deadline = now_s() + 20;
  // The deadline starts after the key is sent, so it covers both the search and the first three
  // status requests.
  while (sim.stats().status < 3) {
    if (now_s() > deadline || !prog.running())
      throw std::runtime_error("the program never polled the receiver");
    sleep_s(0.05);
  }
  return key_s;
}

Sample sample(Program& prog, Simulator& sim, const CounterPage* counter) {
  Sample s;
  s.stats = sim.stats();
  s.t = now_s();
  s.cpu = prog.cpu_seconds();
  s.run = run_seconds(prog.pid());
  s.wakes = voluntary_switches(prog.pid());
  s.out = prog.output_bytes();
  s.allocs = counter ? counter->total() : 0;
  return s;
}

// `b` must be the later sample of the same run: the unsigned differences would wrap otherwise. The
// per-pass figures fall back to 0 when no status request came in between.
Window window_between(const Sample& a, const Sample& b) {
  Window w;
  w.seconds = b.t - a.t;
  w.cpu_per_s = (b.cpu - a.cpu) / w.seconds;
  w.run_per_s = (b.run - a.run) / w.seconds;
  w.out_per_s = static_cast<double>(b.out - a.out) / w.seconds;
  w.allocs = b.allocs - a.allocs;
  w.allocs_per_s = static_cast<double>(w.allocs) / w.seconds;
  w.status_requests = b.stats.status - a.stats.status;
  w.allocs_per_pass =
      w.status_requests ? static_cast<double>(w.allocs) / static_cast<double>(w.status_requests) : 0;
  w.wakes_per_s = static_cast<double>(b.wakes - a.wakes) / w.seconds;
  w.wakes_per_pass =
      w.status_requests ? static_cast<double>(b.wakes - a.wakes) / static_cast<double>(w.status_requests) : 0;
  return w;
}

// With 100 status requests at `from` and 10 passes wanted, this waits for 112; polling_between
// then measures from 102 on, which leaves at least 10.
bool wait_passes(Program& prog, Simulator& sim, const Sample& from, int passes, double deadline) {
  // Two more: see polling_between.
  while (sim.stats().status < from.stats.status + static_cast<uint64_t>(passes) + 2) {
    if (now_s() > deadline || !prog.running()) return false;
    sleep_s(0.1);
  }
  return true;
}

Polling measure_polling(Program& prog, Simulator& sim, const CounterPage* counter, const std::string& trace,
                        int passes, double turnaround_s) {
  Sample a = sample(prog, sim, counter);
  if (!wait_passes(prog, sim, a, passes, now_s() + passes * 1.0 + 10))
    throw std::runtime_error("the program stopped polling");
  return polling_between(a, sample(prog, sim, counter), trace, turnaround_s);
}

Polling polling_between(const Sample& a, const Sample& b, const std::string& trace, double turnaround_s) {
  Polling p;
  p.window = window_between(a, b);
  // Request a+1 may have been on its way when the window opened; whole
  // passes from a+2 on lie inside it.
  p.passes = passes_between(read_trace(trace), a.stats.status + 2, b.stats.status, turnaround_s);
  // The divisor is not zero here: passes_between has thrown unless at least three status requests
  // fell between the samples. This average covers the whole window, partial passes at its ends
  // included.
  double stats_bytes =
      static_cast<double>(b.stats.rx_bytes + b.stats.tx_bytes - a.stats.rx_bytes - a.stats.tx_bytes) /
      static_cast<double>(p.window.status_requests);
  note(
      "%d passes, %.2f ms each, %ld bytes and %ld exchanges a pass (simulator counts %.1f bytes a pass); "
      "line limit %.2f ms",
      p.passes.passes, p.passes.mean_pass_s() * 1e3, p.passes.bytes / p.passes.passes,
      p.passes.exchanges / p.passes.passes, stats_bytes, p.passes.min_seconds / p.passes.passes * 1e3);
  return p;
}

double full_draw_bytes(Program& prog, double steady_per_s) {
  // Goes to another size first, so that the return to 80x25 is a real change; the output of this
  // first repaint is left out of the count.
  prog.resize(80, 26);
  sleep_s(0.5);
  uint64_t before = prog.output_bytes();
  double t0 = now_s();
  prog.resize(80, 25);
  sleep_s(0.3);
  // Measured, as a sleep may overrun. At 1000 bytes/s steady, 5000 bytes in 0.3 s count as 4700.
  double elapsed = now_s() - t0;
  return static_cast<double>(prog.output_bytes() - before) - steady_per_s * elapsed;
}

}  // namespace qvx::bench
