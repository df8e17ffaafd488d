// quorvix-bench: the control program in a pseudo-terminal against the
// receiver simulator on a 9600-baud line, measured from outside.
//
// Run 1 takes the program through the title and the port dialog to the
// control panel and measures polling with the squelch closed, polling with
// the squelch open and every decoder to read, and the search with a
// receiver that no longer answers: pass time against the line's own limit,
// CPU, terminal output, memory and heap allocations (counted by a library
// preloaded into the program). Run 2 puts a tap on the line and times keys
// to the first byte of the command they cause.
#include <fcntl.h>
#include <getopt.h>
#include <sys/mman.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "bench/processes.h"
#include "bench/relay.h"

namespace qvx::bench {
namespace {

constexpr double BYTE_TIME_S = 10.0 / 9600;  // ten bits a byte at 9600 baud
constexpr double CPU_GOAL = 0.03;
constexpr double EFFICIENCY_GOAL = 1.05;
constexpr double OUTPUT_GOAL = 2000;
constexpr double LATENCY_SLACK_S = 0.005;
constexpr double RSS_GOAL_KB = 8 * 1024;

struct Options {
  std::string program = QVX_BENCH_PROGRAM;
  std::string simulator = QVX_BENCH_SIM;
  std::string counter = QVX_BENCH_COUNTER;
  std::vector<std::string> program_args;
  int closed_passes = 300;
  int open_passes = 150;
  int keys = 100;
  double search_s = 10;
  double turnaround_ms = 2;
  unsigned seed = 1;
  bool verbose = false;
};

const char* USAGE =
    "Usage: quorvix-bench [OPTION]...\n"
    "Runs the control program in a pseudo-terminal against the receiver simulator at 9600 baud\n"
    "and prints its line efficiency, CPU use, terminal output, key latency and memory against\n"
    "their goals. Exit status 1 when a goal is missed.\n"
    "\n"
    "  --passes N          polling passes measured with the squelch closed (default 300)\n"
    "  --open-passes N     passes measured with the squelch open, every decoder read (default 150)\n"
    "  --keys N            keys timed to their command on the line (default 100)\n"
    "  --search-seconds S  time measured while searching with no receiver (default 10)\n"
    "  --turnaround MS     the simulator's reply turnaround (default 2)\n"
    "  --seed N            seed of the moments at which keys are sent (default 1)\n"
    "  --program PATH      the control program (default: the one built with this benchmark)\n"
    "  --simulator PATH    the simulator (likewise)\n"
    "  --counter PATH      the allocation counter library (likewise); empty: count nothing, as\n"
    "                      for a program built with the sanitizers\n"
    "  --program-arg ARG   one more argument for the control program, e.g.\n"
    "                      --program-arg=--log --program-arg=/tmp/log.csv (repeatable)\n"
    "  --verbose           say what is going on\n";

bool verbose = false;

void note(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void note(const char* fmt, ...) {
  if (!verbose) return;
  va_list ap;
  va_start(ap, fmt);
  std::fputs("  .. ", stderr);
  std::vfprintf(stderr, fmt, ap);
  std::fputc('\n', stderr);
  va_end(ap);
}

// ---- The simulator's trace ----

struct TraceFrame {
  double t;
  bool request;    // "->": from the program
  int wire_bytes;  // with the preamble FE FE and the FD
  bool status;     // a status request, 80 E0 7F 05
};

// "0.412 -> 80 E0 7F 05                 read status": the bytes between the
// preamble and the FD, padded, then two blanks or more and the decoding.
std::vector<TraceFrame> read_trace(const std::string& path) {
  std::ifstream f(path);
  std::vector<TraceFrame> out;
  std::string line;
  while (std::getline(f, line)) {
    char* end = nullptr;
    double t = std::strtod(line.c_str(), &end);
    std::string rest(end);
    bool req = rest.compare(0, 4, " -> ") == 0;
    if (!req && rest.compare(0, 4, " <- ") != 0) continue;
    std::string bytes = rest.substr(4, rest.find("  ", 4) - 4);
    std::istringstream in(bytes);
    std::vector<std::string> tokens;
    for (std::string tok; in >> tok;) tokens.push_back(tok);
    bool status = req && tokens == std::vector<std::string>{"80", "E0", "7F", "05"};
    out.push_back({t, req, static_cast<int>(tokens.size()) + 3, status});
  }
  return out;
}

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
                      double turnaround_s) {
  Passes p;
  uint64_t seen = 0;
  bool inside = false;
  double t0 = 0;
  for (const TraceFrame& f : trace) {
    if (f.status && ++seen == first) {
      inside = true;
      t0 = f.t;
    }
    if (f.status && seen == last) {
      p.seconds = f.t - t0;
      p.passes = static_cast<int>(last - first);
      break;
    }
    if (!inside) continue;
    p.bytes += f.wire_bytes;
    if (f.request) ++p.exchanges;
  }
  if (p.passes <= 0) throw std::runtime_error("the trace lacks the status requests of the measured passes");
  p.min_seconds =
      static_cast<double>(p.bytes) * BYTE_TIME_S + static_cast<double>(p.exchanges) * turnaround_s;
  return p;
}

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
// the simulated receiver and polls it.
void reach_control_panel(Program& prog, Simulator& sim) {
  if (!prog.wait_output("any key", 10)) throw std::runtime_error("no title screen");
  prog.send(" ");
  if (!prog.wait_output("Selection", 10)) throw std::runtime_error("no port dialog");
  prog.send("1");
  double deadline = now_s() + 20;
  while (sim.stats().status < 3) {
    if (now_s() > deadline || !prog.running())
      throw std::runtime_error("the program never polled the receiver");
    sleep_s(0.05);
  }
}

struct Sample {
  double t;
  double cpu;
  uint64_t out;
  uint64_t allocs;
  Simulator::Stats stats;
};

Sample sample(Program& prog, Simulator& sim, const CounterPage* counter) {
  Sample s;
  s.stats = sim.stats();
  s.t = now_s();
  s.cpu = prog.cpu_seconds();
  s.out = prog.output_bytes();
  s.allocs = counter ? counter->total() : 0;
  return s;
}

struct Window {
  double seconds;
  double cpu_per_s;
  double out_per_s;
  double allocs_per_s;
  double allocs_per_pass;
  uint64_t allocs;
  uint64_t status_requests;
};

Window window_between(const Sample& a, const Sample& b) {
  Window w;
  w.seconds = b.t - a.t;
  w.cpu_per_s = (b.cpu - a.cpu) / w.seconds;
  w.out_per_s = static_cast<double>(b.out - a.out) / w.seconds;
  w.allocs = b.allocs - a.allocs;
  w.allocs_per_s = static_cast<double>(w.allocs) / w.seconds;
  w.status_requests = b.stats.status - a.stats.status;
  w.allocs_per_pass =
      w.status_requests ? static_cast<double>(w.allocs) / static_cast<double>(w.status_requests) : 0;
  return w;
}

struct Polling {
  Passes passes;
  Window window;
};

Polling measure_polling(Program& prog, Simulator& sim, const CounterPage* counter, const std::string& trace,
                        int passes, double turnaround_s) {
  Sample a = sample(prog, sim, counter);
  double deadline = now_s() + passes * 1.0 + 10;
  Simulator::Stats s = a.stats;
  while (s.status < a.stats.status + static_cast<uint64_t>(passes) + 2) {
    if (now_s() > deadline || !prog.running()) throw std::runtime_error("the program stopped polling");
    sleep_s(0.1);
    s = sim.stats();
  }
  Sample b = sample(prog, sim, counter);
  Polling p;
  p.window = window_between(a, b);
  // Request a+1 may have been on its way when the window opened; whole
  // passes from a+2 on lie inside it.
  p.passes = passes_between(read_trace(trace), a.stats.status + 2, b.stats.status, turnaround_s);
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

// Full repaint after a change of size: the bytes of the burst, less what
// the steady state would have written in the same time.
double full_draw_bytes(Program& prog, double steady_per_s) {
  prog.resize(80, 26);
  sleep_s(0.5);
  uint64_t before = prog.output_bytes();
  double t0 = now_s();
  prog.resize(80, 25);
  sleep_s(0.3);
  double elapsed = now_s() - t0;
  return static_cast<double>(prog.output_bytes() - before) - steady_per_s * elapsed;
}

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

bool is_mode_command(const Relay::Frame& f, uint8_t mode) {
  return f.body.size() == 5 && f.body[0] == 0x80 && f.body[1] == 0xE0 && f.body[2] == 0x06 &&
         f.body[3] == mode;
}

// Waits for the program to send the mode command `mode` after `since`;
// the time of its first byte, or a negative number.
double wait_mode_command(Relay& relay, size_t from, uint8_t mode, double timeout_s) {
  double deadline = now_s() + timeout_s;
  while (now_s() < deadline) {
    for (const Relay::Frame& f : relay.frames_since(from))
      if (is_mode_command(f, mode)) return f.first_byte_s;
    sleep_s(0.001);
  }
  return -1;
}

// W (wide FM, 06 06) and N (narrow FM, 06 05) in turn, so that every key
// changes the mode and sends, each at a random moment of the pass.
Latency measure_keys(Program& prog, Relay& relay, int keys, double pass_s, unsigned seed) {
  constexpr uint8_t WFM = 0x06, NFM = 0x05;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> pause(0.3 * pass_s, 2.3 * pass_s);
  // Start from NFM whatever the receiver's mode was.
  prog.send("W");
  sleep_s(0.5);
  prog.send("N");
  sleep_s(0.5);
  Latency lat;
  bool wide = true;
  for (int i = 0; i < keys; ++i) {
    sleep_s(pause(rng));
    size_t from = relay.frame_count();
    double sent = now_s();
    prog.send(wide ? "W" : "N");
    double seen = wait_mode_command(relay, from, wide ? WFM : NFM, 2.0);
    if (seen < 0) {
      // Not taken: it counts as never arriving, and the other mode is now
      // the one that differs.
      ++lat.lost;
      lat.ms.push_back(INFINITY);
    } else {
      lat.ms.push_back((seen - sent) * 1e3);
    }
    wide = !wide;
  }
  return lat;
}

// ---- The table ----

struct Row {
  std::string figure;
  double value;
  std::string unit;
  double goal;   // NAN: no goal, shown for information
  bool at_most;  // goal is an upper bound (else: must equal it)
  int decimals;
};

std::string fmt(double v, int decimals) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", decimals, v);
  return b;
}

bool print_table(const std::vector<Row>& rows) {
  bool all = true;
  std::printf("\n%-44s %14s %16s %6s\n", "figure", "measured", "goal", "ratio");
  std::printf("%s\n", std::string(90, '-').c_str());
  for (const Row& r : rows) {
    std::string value = fmt(r.value, r.decimals) + (r.unit.empty() ? "" : " " + r.unit);
    std::string goal = "-", ratio = "-", verdict = "";
    if (!std::isnan(r.goal)) {
      goal = (r.at_most ? "<= " : "= ") + fmt(r.goal, r.decimals) + (r.unit.empty() ? "" : " " + r.unit);
      bool met = r.at_most ? r.value <= r.goal : r.value == r.goal;
      if (r.goal != 0) ratio = fmt(r.value / r.goal, 2);
      verdict = met ? "ok" : "MISSED";
      all = all && met;
    }
    std::printf("%-44s %14s %16s %6s  %s\n", r.figure.c_str(), value.c_str(), goal.c_str(), ratio.c_str(),
                verdict.c_str());
  }
  return all;
}

// The trace and the counter page live here for the run.
struct TempDir {
  std::string path;
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    path = std::string(base && *base ? base : "/tmp") + "/quorvix-bench.XXXXXX";
    if (!mkdtemp(path.data())) throw std::runtime_error("cannot make a temporary directory");
  }
  ~TempDir() {
    for (const char* name : {"/trace.txt", "/allocations"}) unlink((path + name).c_str());
    rmdir(path.c_str());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

Options parse(int argc, char** argv) {
  Options o;
  enum { PASSES = 256, OPEN, KEYS, SEARCH, TURN, SEED, PROG, PROG_ARG, SIM, COUNTER, VERBOSE, HELP };
  static const option OPTS[] = {{"passes", required_argument, nullptr, PASSES},
                                {"open-passes", required_argument, nullptr, OPEN},
                                {"keys", required_argument, nullptr, KEYS},
                                {"search-seconds", required_argument, nullptr, SEARCH},
                                {"turnaround", required_argument, nullptr, TURN},
                                {"seed", required_argument, nullptr, SEED},
                                {"program", required_argument, nullptr, PROG},
                                {"program-arg", required_argument, nullptr, PROG_ARG},
                                {"simulator", required_argument, nullptr, SIM},
                                {"counter", required_argument, nullptr, COUNTER},
                                {"verbose", no_argument, nullptr, VERBOSE},
                                {"help", no_argument, nullptr, HELP},
                                {nullptr, 0, nullptr, 0}};
  auto number = [](const char* s, double lo, double hi) {
    char* end = nullptr;
    double v = std::strtod(s, &end);
    if (!*s || *end || !(v >= lo && v <= hi)) {
      std::fprintf(stderr, "quorvix-bench: %s: a number from %g to %g expected\n", s, lo, hi);
      std::exit(2);
    }
    return v;
  };
  for (int c; (c = getopt_long(argc, argv, "", OPTS, nullptr)) != -1;) {
    switch (c) {
      case PASSES:
        o.closed_passes = static_cast<int>(number(optarg, 10, 100000));
        break;
      case OPEN:
        o.open_passes = static_cast<int>(number(optarg, 10, 100000));
        break;
      case KEYS:
        o.keys = static_cast<int>(number(optarg, 10, 100000));
        break;
      case SEARCH:
        o.search_s = number(optarg, 1, 3600);
        break;
      case TURN:
        o.turnaround_ms = number(optarg, 0, 100);
        break;
      case SEED:
        o.seed = static_cast<unsigned>(number(optarg, 0, 4294967295.0));
        break;
      case PROG:
        o.program = optarg;
        break;
      case PROG_ARG:
        o.program_args.push_back(optarg);
        break;
      case SIM:
        o.simulator = optarg;
        break;
      case COUNTER:
        o.counter = optarg;
        break;
      case VERBOSE:
        o.verbose = true;
        break;
      case HELP:
        std::fputs(USAGE, stdout);
        std::exit(0);
      default:
        std::fputs("Try quorvix-bench --help\n", stderr);
        std::exit(2);
    }
  }
  if (optind < argc) {
    std::fprintf(stderr, "quorvix-bench: unexpected argument %s\n", argv[optind]);
    std::exit(2);
  }
  return o;
}

int run(const Options& o) {
  const double turnaround_s = o.turnaround_ms / 1000;
  const std::string ta = fmt(o.turnaround_ms, 3);
  TempDir dir;
  std::string trace = dir.path + "/trace.txt";
  std::string counter_file = dir.path + "/allocations";

  char date[64];
  std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", std::localtime(&now));
  utsname u{};
  uname(&u);
  std::printf("quorvix-bench %s on %s %s, %ld processors; turnaround %s ms, 9600 baud\n", date, u.sysname,
              u.release, sysconf(_SC_NPROCESSORS_ONLN), ta.c_str());
  std::fflush(stdout);

  std::vector<Row> rows;
  double closed_pass_s = 0;
  {
    std::printf("run 1: polling and searching ...\n");
    std::fflush(stdout);
    CounterPage counter(counter_file);
    Simulator sim(o.simulator, {"--turnaround", ta, "--trace", trace});
    Env env{{"QUORVIX_COM1", sim.pty()}};
    if (!o.counter.empty()) {
      env.push_back({"LD_PRELOAD", o.counter});
      env.push_back({ALLOC_COUNTER_ENV, counter_file});
    }
    Program prog(o.program, env, o.program_args);
    reach_control_panel(prog, sim);
    const CounterPage* allocs = counter.live() ? &counter : nullptr;
    if (!allocs && !o.counter.empty())
      std::fprintf(stderr, "quorvix-bench: the allocation counter did not load\n");

    note("squelch closed");
    sim.set("squelch closed");
    sleep_s(1.0);
    Polling closed = measure_polling(prog, sim, allocs, trace, o.closed_passes, turnaround_s);
    closed_pass_s = closed.passes.mean_pass_s();
    double draw = full_draw_bytes(prog, closed.window.out_per_s);
    sleep_s(0.5);

    note("squelch open, CTCSS, DCS and a DTMF digit in every status");
    for (const char* c : {"squelch open", "ctcss 88.5", "dcs 023", "dtmf-flood on"}) sim.set(c);
    sleep_s(1.0);
    Polling open = measure_polling(prog, sim, allocs, trace, o.open_passes, turnaround_s);
    // Four reads with the squelch closed; signal, CTCSS, DCS and DTMF on top
    // with it open. Anything else means the passes were not the ones meant.
    for (const auto& [p, want] : {std::pair{&closed, 4L}, std::pair{&open, 8L}})
      if (p->passes.exchanges != want * p->passes.passes)
        throw std::runtime_error("passes of " + std::to_string(p->passes.exchanges / p->passes.passes) +
                                 " exchanges where " + std::to_string(want) + " were meant");

    note("receiver silent: the program searches");
    sim.set("silent on");
    sleep_s(3.0);
    Sample a = sample(prog, sim, allocs);
    sleep_s(o.search_s);
    Sample b = sample(prog, sim, allocs);
    Window search = window_between(a, b);
    double requests_per_s = static_cast<double>(b.stats.requests - a.stats.requests) / search.seconds;
    long peak_kb = prog.peak_rss_kb();
    if (!prog.running()) throw std::runtime_error("the program ended during the run");

    for (const auto& [what, p] : {std::pair{"squelch closed", &closed}, std::pair{"squelch open", &open}}) {
      const Passes& ps = p->passes;
      std::printf("  %-15s %d passes of %ld bytes in %ld exchanges: %.2f ms a pass, line limit %.2f ms\n",
                  what, ps.passes, ps.bytes / ps.passes, ps.exchanges / ps.passes, ps.mean_pass_s() * 1e3,
                  ps.min_seconds / ps.passes * 1e3);
    }
    std::printf("  %-15s %.1f identity queries a second\n", "searching", requests_per_s);
    rows.push_back(
        {"line efficiency, squelch closed", closed.passes.efficiency(), "", EFFICIENCY_GOAL, true, 3});
    rows.push_back({"line efficiency, squelch open, all decoders", open.passes.efficiency(), "",
                    EFFICIENCY_GOAL, true, 3});
    rows.push_back({"CPU while polling, squelch closed", closed.window.cpu_per_s, "s/s", CPU_GOAL, true, 4});
    rows.push_back({"CPU while polling, squelch open", open.window.cpu_per_s, "s/s", CPU_GOAL, true, 4});
    rows.push_back({"CPU while searching, no receiver", search.cpu_per_s, "s/s", CPU_GOAL, true, 4});
    rows.push_back({"terminal output, squelch closed", closed.window.out_per_s, "B/s", OUTPUT_GOAL, true, 0});
    rows.push_back({"terminal output, squelch open", open.window.out_per_s, "B/s", OUTPUT_GOAL, true, 0});
    rows.push_back({"terminal output, searching", search.out_per_s, "B/s", OUTPUT_GOAL, true, 0});
    rows.push_back({"one full panel draw", draw, "B", NAN, true, 0});
    rows.push_back({"peak resident size (VmHWM)", static_cast<double>(peak_kb) / 1024, "MB",
                    RSS_GOAL_KB / 1024, true, 2});
    if (allocs) {
      rows.push_back(
          {"heap allocations, squelch closed", closed.window.allocs_per_pass, "/pass", 0, false, 3});
      rows.push_back({"heap allocations, squelch open", open.window.allocs_per_pass, "/pass", 0, false, 3});
      rows.push_back({"heap allocations while polling",
                      (closed.window.allocs_per_s + open.window.allocs_per_s) / 2, "/s", NAN, true, 2});
      rows.push_back({"heap allocations while searching", search.allocs_per_s, "/s", NAN, true, 2});
    }
  }
  {
    std::printf("run 2: key latency ...\n");
    std::fflush(stdout);
    Simulator sim(o.simulator, {"--turnaround", ta});
    Relay relay(sim.pty());
    Program prog(o.program, {{"QUORVIX_COM1", relay.path()}}, o.program_args);
    reach_control_panel(prog, sim);
    sim.set("squelch closed");
    sleep_s(1.0);
    Latency lat = measure_keys(prog, relay, o.keys, closed_pass_s, o.seed);
    std::printf("  %-15s %zu sent, %d not taken\n", "keys", lat.ms.size(), lat.lost);
    double goal_ms = (closed_pass_s + LATENCY_SLACK_S) * 1e3;
    rows.push_back({"key to command on the line, median", lat.median(), "ms", NAN, true, 1});
    rows.push_back({"key to command on the line, 95th percentile", lat.p95(), "ms", goal_ms, true, 1});
  }
  bool all = print_table(rows);
  std::printf("\n%s\n", all ? "every goal met" : "GOALS MISSED");
  return all ? 0 : 1;
}

}  // namespace
}  // namespace qvx::bench

int main(int argc, char** argv) {
  qvx::bench::Options o = qvx::bench::parse(argc, argv);
  qvx::bench::verbose = o.verbose;
  try {
    return qvx::bench::run(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvix-bench: %s\n", e.what());
    return 2;
  }
}
