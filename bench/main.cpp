// quorvix-bench: the control program in a pseudo-terminal against the
// receiver simulator on a 9600-baud line, measured from outside.
//
// Run 1 takes the program through the title and the port dialog to the
// control panel and measures polling with the squelch closed, polling with
// the squelch open and every decoder to read, and the search with a
// receiver that no longer answers: pass time against the line's own limit,
// CPU, terminal output, memory and heap allocations (counted by a library
// preloaded into the program). Beside it the minimal line worker polls a
// simulator of its own, the yardstick for processor time, system calls and
// wake-ups; the terminal output is replayed to find the cells it changes.
// Run 2 times the start-up five times from the simulator's own trace, then
// puts a tap on the line and times a pass's values to the screen and keys
// to the first byte of the command they cause. When the
// program offers them, further runs measure the network control server
// (with the panel and headless), the activity log and the band scope's
// sweeps (bench/scope_rows.h); --farm runs many programs at once.
#include <getopt.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "bench/alloc_counter.h"
#include "bench/line_timing.h"
#include "bench/polling.h"
#include "bench/processes.h"
#include "bench/relay.h"
#include "bench/rig_client.h"
#include "bench/rigctl_rows.h"
#include "bench/scan_rows.h"
#include "bench/scope_rows.h"
#include "bench/side_by_side.h"
#include "bench/table.h"
#include "bench/web_rows.h"
#include "tests/support/command.h"

namespace qvx::bench {
namespace {

// Bytes a second the program may write to its terminal, held against the closed, open and
// searching windows of run 1 and against run 3 with a client polling.
constexpr double OUTPUT_GOAL = 2000;
// Against the minimal worker's 28 or so.
constexpr double CALLS_PER_PASS_GOAL = 45;
// Searching, the program sleeps to the end of each exchange's window: about
// as often a second as windows fit in it, as the minimal searcher does.
constexpr double SEARCH_WAKES_GOAL = 5;
// Each attempt also turns the spinner on the screen, a terminal write the
// searcher never makes, and there is no pass of reads to spread it over.
constexpr double SEARCH_CPU_RATIO_GOAL = 2;
// Terminal bytes written over the bytes of the changed-cell floor: 2 allows twice the floor. The
// farm is held to the closed figure as well, since its programs poll with the squelch closed.
constexpr double FLOOR_RATIO_CLOSED_GOAL = 2;
constexpr double FLOOR_RATIO_OPEN_GOAL = 1.5;
// One per cent over the line's own time: exchanges that take 200 ms on the line allow 202 ms from
// the key to the panel with data.
constexpr double STARTUP_RATIO_GOAL = 1.01;
// An odd count, so that runs[5 / 2], the third of five after sorting, is a true median.
constexpr int STARTUPS = 5;
constexpr int CLOSED_PASS_BYTES = 65;  // status, frequency and both levels, requests and replies
// The 95th percentile is held to this; the median is printed without a goal. The same holds for
// NET_ANSWER_GOAL_MS.
constexpr double PASS_TO_SCREEN_GOAL_MS = 2;
constexpr int SCREEN_CHANGES = 40;
constexpr double NET_ANSWER_GOAL_MS = 2;
constexpr int NET_QUERIES = 100, NET_SETS = 40;
// Beside the two clients of run 3, the server's default limit of 256.
constexpr int NET_FULL_HOUSE = 254;

// What parse() reads from the command line and run() works from. The paths default to macros set
// by the build. If more than one of the three flags for a single run is given, run() tests
// scope_only first, then scan_only, then web_only, and does the first alone.
struct Options {
  std::string program = QVX_PROGRAM;
  std::string simulator = QVX_SIM;
  std::string counter = QVX_BENCH_COUNTER;
  std::string worker = QVX_BENCH_WORKER;
  std::vector<std::string> program_args;
  int closed_passes = 300;
  int open_passes = 150;
  int keys = 100;
  double search_s = 10;
  // Simulators get this as text with three decimals; calculations here use it divided by 1000, in
  // seconds.
  double turnaround_ms = 2;
  unsigned seed = 1;
  int farm = 0;
  bool scope_only = false;  // --scope-only: the band scope's run alone
  bool web_only = false;    // --web-only: the web panel's run alone
  bool scan_only = false;   // --scan-only: the scanner's runs alone
};

// The defaults quoted here are typed by hand and repeat the initial values in Options, so the two
// must change together; the accepted ranges are in parse().
const char* USAGE =
    "Usage: quorvix-bench [OPTION]...\n"
    "Runs the control program in a pseudo-terminal against the receiver simulator at 9600 baud,\n"
    "beside a minimal line worker on a simulator of its own, and prints its line efficiency, CPU\n"
    "use and system calls against the worker's, terminal output against the changed-cell floor,\n"
    "start-up, pass-to-screen and key latency, memory, and the network server's and the\n"
    "activity log's figures when the program offers them, against their goals. Needs strace.\n"
    "Exit status 1 when a goal is missed.\n"
    "\n"
    "  --passes N          polling passes measured with the squelch closed (default 300)\n"
    "  --open-passes N     passes measured with the squelch open, every decoder read (default 150)\n"
    "  --keys N            keys timed to their command on the line (default 100)\n"
    "  --search-seconds S  time measured while searching with no receiver (default 10)\n"
    "  --turnaround MS     the simulator's reply turnaround (default 2)\n"
    "  --seed N            seed of the moments at which keys are sent (default 1)\n"
    "  --farm N            also run N programs at once, each beside a minimal worker, and\n"
    "                      check that they stay within the same ratios (default 0: not)\n"
    "  --scope-only        only the band scope's run (its sweeps, about fifteen seconds)\n"
    "  --web-only          only the web panel's run (browsers on WebSockets, about a minute)\n"
    "  --scan-only         only the scanner's runs, the step keys' latency left out (about\n"
    "                      a minute)\n"
    "  --program PATH      the control program (default: the one built with this benchmark)\n"
    "  --simulator PATH    the simulator (likewise)\n"
    "  --worker PATH       the minimal line worker (likewise)\n"
    "  --counter PATH      the allocation counter library (likewise); empty: count nothing, as\n"
    "                      for a program built with the sanitizers\n"
    "  --program-arg ARG   one more argument for the control program, e.g.\n"
    "                      --program-arg=--log --program-arg=/tmp/log.csv (repeatable)\n"
    "  --verbose           say what is going on\n";

// ---- The table ----

bool print_table(const std::vector<Row>& rows) {
  // A row whose goal is NAN is there for information: it prints dashes, has no verdict and leaves
  // the result alone. Each row with a goal must meet it for the result to stay true, and with no
  // rows at all it is true.
  bool all = true;
  std::printf("\n%-44s %14s %16s %6s\n", "figure", "measured", "goal", "ratio");
  std::printf("%s\n", std::string(90, '-').c_str());
  for (const Row& r : rows) {
    std::string value = fmt(r.value, r.decimals) + (r.unit.empty() ? "" : " " + r.unit);
    std::string goal = "-", ratio = "-", verdict = "";
    if (!std::isnan(r.goal)) {
      // at_least is asked first, then at_most; with neither set the value must equal the goal. The
      // allocation rows use that last form with a goal of 0, so a single allocation in the window
      // misses it.
      goal = (r.at_least  ? ">= "
              : r.at_most ? "<= "
                          : "= ") +
             fmt(r.goal, r.decimals) + (r.unit.empty() ? "" : " " + r.unit);
      // The comparison uses the full values, not the rounded text: 1.0104 against a goal of 1.01
      // prints as 1.010 with three decimals and is still MISSED. A measured NAN fails each
      // comparison and so is MISSED too.
      bool met = r.at_least ? r.value >= r.goal : r.at_most ? r.value <= r.goal : r.value == r.goal;
      if (r.goal != 0) ratio = fmt(r.value / r.goal, 2);
      verdict = met ? "ok" : "MISSED";
      all = all && met;
    }
    std::printf("%-44s %14s %16s %6s  %s\n", r.figure.c_str(), value.c_str(), goal.c_str(), ratio.c_str(),
                verdict.c_str());
  }
  return all;
}

// ---- Options the program may offer ----

// Whether the program's --help names the option.
bool program_offers(const std::string& program, const std::string& option) {
  // A program whose help cannot be had counts as not offering the option, and the run that needs
  // it is left out.
  std::optional<e2e::Finished> help = e2e::run_to_end({program, "--help"});
  return help && help->out.find(option) != std::string::npos;
}

// ---- A farm: many programs at once ----

// One program on its simulator and one worker on its own.
struct FarmHand {
  // Members are built in this order and destroyed in reverse: prog needs sim.pty() when it starts,
  // and it is destroyed before its simulator. Moving prog above sim would read a simulator not yet
  // built.
  Simulator sim;
  Yardstick yard;
  Program prog;
  ReplayedOutput screen;
  std::string trace;
  FarmHand(const Options& o, const std::string& ta, const std::string& trace_file)
      : sim(o.simulator, {"--turnaround", ta, "--trace", trace_file}),
        yard(o.simulator, o.worker, ta),
        prog(o.program, {{"QUORVIX_COM1", sim.pty()}}, o.program_args),
        trace(trace_file) {}
};

// Each field keeps the largest value seen, as a larger figure is the worse one for all four; they
// start at 0, which a real measurement does not go below.
struct FarmResult {
  double worst_efficiency = 0, worst_cpu_ratio = 0, worst_floor_ratio = 0, worst_wakes = 0;
};

// Every instance polls with the squelch closed over the same window; the
// worst of each figure counts.
FarmResult run_farm(const Options& o, const std::string& dir, double turnaround_s) {
  const std::string ta = fmt(o.turnaround_ms, 3);
  // Held by pointer, so that the programs, simulators and screens stay where they are while the
  // vector grows. All are started before the first is taken to its panel, so they run at the same
  // time.
  std::vector<std::unique_ptr<FarmHand>> farm;
  for (int i = 0; i < o.farm; ++i)
    farm.push_back(std::make_unique<FarmHand>(o, ta, dir + "/trace-" + std::to_string(i) + ".txt"));
  for (auto& h : farm) {
    reach_control_panel(h->prog, h->sim);
    h->sim.set("squelch closed");
    h->yard.start("closed", {"squelch closed"});
  }
  // Leaves the squelch change a second to reach the programs' polling before the first samples.
  sleep_s(1.0);
  std::vector<Sample> a;
  std::vector<Sample> wa;
  // Feeding the screen up to now sets the start of the output counted below, next to the first
  // sample. a[i] and wa[i] belong to farm[i] by index.
  for (auto& h : farm) {
    h->screen.feed_until(h->prog, h->prog.output_chunk_count());
    a.push_back(sample(h->prog, h->sim, nullptr));
    wa.push_back(h->yard.sample());
  }
  // Half the closed passes but at least 50: 300 gives 150, and 10 gives 50. The deadline allows a
  // second a pass and ten more, 160 seconds for 150 passes, shared by all instances.
  int passes = std::max(50, o.closed_passes / 2);
  double deadline = now_s() + passes * 1.0 + 10;
  // Waits for the instances in turn, each counted from its own first sample. The closing samples
  // come only after the last has finished, so the windows overlap and each holds at least the
  // passes asked for.
  for (size_t i = 0; i < farm.size(); ++i)
    if (!wait_passes(farm[i]->prog, farm[i]->sim, a[i], passes, deadline))
      throw std::runtime_error("a farm program stopped polling");
  FarmResult r;
  for (size_t i = 0; i < farm.size(); ++i) {
    FarmHand& h = *farm[i];
    SideBySide s;
    Sample b = sample(h.prog, h.sim, nullptr);
    s.worker = h.yard.window(wa[i], h.yard.sample(), turnaround_s);
    s.output = h.screen.feed_until(h.prog, h.prog.output_chunk_count());
    s.program = polling_between(a[i], b, h.trace, turnaround_s);
    r.worst_efficiency = std::max(r.worst_efficiency, s.program.passes.efficiency());
    r.worst_cpu_ratio = std::max(r.worst_cpu_ratio, s.cpu_ratio());
    r.worst_floor_ratio = std::max(r.worst_floor_ratio, s.floor_ratio());
    r.worst_wakes = std::max(r.worst_wakes, s.program.window.wakes_per_pass);
    note("farm %zu: efficiency %.3f, program %.4f s/s, worker %.4f s/s", i, s.program.passes.efficiency(),
         s.program.window.run_per_s, s.worker.run_per_s);
  }
  return r;
}

// The traces, counts and the counter page live here for the run.
struct TempDir {
  std::string path;
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    path = std::string(base && *base ? base : "/tmp") + "/quorvix-bench.XXXXXX";
    // mkdtemp writes the final name over the six X's in place, so path holds the real directory
    // afterwards. If it fails the constructor throws and the destructor does not run, so nothing
    // is removed.
    if (!mkdtemp(path.data())) throw std::runtime_error("cannot make a temporary directory");
  }
  ~TempDir() {
    // An exception leaving a destructor would end the process, so a failed removal is reported in
    // the code and dropped.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  // A copy would remove the same directory a second time, perhaps while the first is still using
  // it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

Options parse(int argc, char** argv) {
  Options o;
  // Values from 256 up lie outside the range of characters, so no option's value can be mistaken
  // for the '?' that getopt_long returns on an error.
  enum {
    PASSES = 256,
    OPEN,
    KEYS,
    SEARCH,
    TURN,
    SEED,
    FARM,
    PROG,
    PROG_ARG,
    SIM,
    WORKER,
    COUNTER,
    VERBOSE,
    SCOPE_ONLY,
    WEB_ONLY,
    SCAN_ONLY,
    HELP
  };
  // The null third field makes getopt_long return the fourth, the case label below. The all-zero
  // entry ends the table and must stay last.
  static const option OPTS[] = {{"passes", required_argument, nullptr, PASSES},
                                {"open-passes", required_argument, nullptr, OPEN},
                                {"keys", required_argument, nullptr, KEYS},
                                {"search-seconds", required_argument, nullptr, SEARCH},
                                {"turnaround", required_argument, nullptr, TURN},
                                {"seed", required_argument, nullptr, SEED},
                                {"farm", required_argument, nullptr, FARM},
                                {"program", required_argument, nullptr, PROG},
                                {"program-arg", required_argument, nullptr, PROG_ARG},
                                {"simulator", required_argument, nullptr, SIM},
                                {"worker", required_argument, nullptr, WORKER},
                                {"counter", required_argument, nullptr, COUNTER},
                                {"verbose", no_argument, nullptr, VERBOSE},
                                {"scope-only", no_argument, nullptr, SCOPE_ONLY},
                                {"web-only", no_argument, nullptr, WEB_ONLY},
                                {"scan-only", no_argument, nullptr, SCAN_ONLY},
                                {"help", no_argument, nullptr, HELP},
                                {nullptr, 0, nullptr, 0}};
  // Rejects empty text, trailing characters such as the x of 12x, and values outside the range.
  // Negating the range test as a whole also turns away nan, which fails both comparisons. Bad
  // usage exits with 2, apart from the 1 of a missed goal.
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
      // The whole-number options go through the same check and then lose their fraction, so 10.7
      // becomes 10. The upper limits keep the values within int.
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
        // The limit is the largest 32-bit unsigned value, which keeps the conversion in range.
        o.seed = static_cast<unsigned>(number(optarg, 0, 4294967295.0));
        break;
      case FARM:
        o.farm = static_cast<int>(number(optarg, 0, 64));
        break;
      case WORKER:
        o.worker = optarg;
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
      // An empty path is allowed and turns the counting off in counted_env().
      case COUNTER:
        o.counter = optarg;
        break;
      case VERBOSE:
        verbose = true;
        break;
      case SCOPE_ONLY:
        o.scope_only = true;
        break;
      case WEB_ONLY:
        o.web_only = true;
        break;
      case SCAN_ONLY:
        o.scan_only = true;
        break;
      case HELP:
        std::fputs(USAGE, stdout);
        std::exit(0);
      default:
        std::fputs("Try quorvix-bench --help\n", stderr);
        std::exit(2);
    }
  }
  // Options are all that is taken: words left over after them are refused. run() has not begun, so
  // exiting here leaves no temporary directory or child process behind.
  if (optind < argc) {
    std::fprintf(stderr, "quorvix-bench: unexpected argument %s\n", argv[optind]);
    std::exit(2);
  }
  return o;
}

// The program's environment on `sim`'s line, with the allocation counter
// preloaded (unless none is to count) to write into `counter_file`.
Env counted_env(const Options& o, const Simulator& sim, const std::string& counter_file) {
  Env env{{"QUORVIX_COM1", sim.pty()}};
  // Without a counter neither variable is set and the program runs as it is. Callers create the
  // CounterPage on that file before they start the program and ask live() once its panel is up.
  if (!o.counter.empty()) {
    env.push_back({"LD_PRELOAD", o.counter});
    env.push_back({ALLOC_COUNTER_ENV, counter_file});
  }
  return env;
}

// The option that starts the network server on loopback `port`.
std::string listen_at(int port) { return "--rigctld=127.0.0.1:" + std::to_string(port); }

// Every place of the server taken, each client asking once: what the
// places cost in memory when all are used.
void measure_full_house(const Program& prog, int port, std::vector<Row>& rows) {
  // The vector keeps the connections open until the function returns, so all places are taken at
  // the same time; only then does each client ask. The 254 here, the client timed earlier and the
  // poller make 256.
  std::vector<std::unique_ptr<e2e::NetClient>> clients;
  for (int i = 0; i < NET_FULL_HOUSE; ++i)
    clients.push_back(std::make_unique<e2e::NetClient>("127.0.0.1", port));
  int answered = 0;
  for (auto& c : clients)
    if (c->send("f\n") && c->line()) ++answered;
  std::printf("  %-15s %d of %d more clients answered\n", "full house", answered, NET_FULL_HOUSE);
  rows.push_back({"peak resident size, 256 clients connected", static_cast<double>(prog.peak_rss_kb()) / 1024,
                  "MB", NAN, true, 2});
}

// A client polls the program with the panel on and then headless, beside
// the timing of single commands.
void run_network(const Options& o, const std::string& dir, double pass_s, double panel_cpu_s,
                 std::vector<Row>& rows) {
  const double turnaround_s = o.turnaround_ms / 1000;
  const std::string ta = fmt(o.turnaround_ms, 3), trace = dir + "/trace-rigctld.txt";
  // One generator serves both latency measurements, so the same seed repeats the pauses of both as
  // one sequence.
  std::mt19937 rng(o.seed);
  double polled_cpu_s = 0;
  {
    // The block ends the program, tap and simulator of run 3 before run 4 starts its own, so they
    // take no processor time from it.
    std::printf("run 3: network control ...\n");
    std::fflush(stdout);
    Simulator sim(o.simulator, {"--turnaround", ta, "--trace", trace});
    // The program opens the tap's end of the line, not the simulator's, so that the F commands can
    // be timed as they pass.
    Relay relay(sim.pty());
    int port = e2e::free_port();
    std::vector<std::string> args = o.program_args;
    args.push_back(listen_at(port));
    Program prog(o.program, {{"QUORVIX_COM1", relay.path()}}, args);
    reach_control_panel(prog, sim);
    sim.set("squelch closed");
    sleep_s(1.0);
    std::unique_ptr<e2e::NetClient> client = connect_rigctld(port, 5);
    Latency get = measure_get_frequency(*client, NET_QUERIES, pass_s, rng);
    Latency set = measure_set_frequency(*client, relay, NET_SETS, pass_s, rng);
    std::printf("  %-15s %zu f and %zu F, %d and %d unanswered\n", "rigctld", get.ms.size(), set.ms.size(),
                get.lost, set.lost);
    rows.push_back({"rigctld f answer, median", get.median(), "ms", NAN, true, 2});
    rows.push_back({"rigctld f answer, 95th percentile", get.p95(), "ms", NET_ANSWER_GOAL_MS, true, 2});
    rows.push_back({"rigctld F to its frame on the line, median", set.median(), "ms", NAN, true, 1});
    // An F may have to wait for the pass in progress, so its goal is one closed pass plus the
    // slack, the same as for keys in run 2.
    rows.push_back({"rigctld F to its frame on the line, 95th pct.", set.p95(), "ms",
                    (pass_s + LATENCY_SLACK_S) * 1e3, true, 1});
    // Polls in the background from here to the end of the block, which is why it still holds a
    // place during the full house.
    RigPoller poller(port);
    sleep_s(1.0);
    Polling polled = measure_polling(prog, sim, nullptr, trace, o.closed_passes, turnaround_s);
    polled_cpu_s = polled.window.run_per_s;
    std::printf("  %-15s %ld f and l STRENGTH pairs answered, %ld failed\n", "client polling",
                poller.answered(), poller.failed());
    rows.push_back({"line efficiency, client polls f, l STRENGTH", polled.passes.efficiency(), "",
                    EFFICIENCY_GOAL, true, 3});
    rows.push_back({"CPU while a client polls", polled.window.cpu_per_s, "s/s", CPU_GOAL, true, 4});
    rows.push_back(
        {"terminal output while a client polls", polled.window.out_per_s, "B/s", OUTPUT_GOAL, true, 0});
    // The peak only ever rises, so it has to be read before measure_full_house() connects its
    // clients.
    rows.push_back({"peak resident size, rigctld with clients polling",
                    static_cast<double>(prog.peak_rss_kb()) / 1024, "MB", RSS_GOAL_MB, true, 2});
    measure_full_house(prog, port, rows);
  }
  {
    // Side by side, in the same window, each on a simulator of its own with
    // a client polling it: figures of two separate runs would differ by more
    // than the two programs do.
    std::printf("run 4: headless beside the panel, each with a client ...\n");
    std::fflush(stdout);
    Simulator panel_sim(o.simulator, {"--turnaround", ta});
    Simulator headless_sim(o.simulator, {"--turnaround", ta});
    int panel_port = e2e::free_port();
    std::vector<std::string> panel_args = o.program_args;
    panel_args.push_back(listen_at(panel_port));
    Program panel(o.program, {{"QUORVIX_COM1", panel_sim.pty()}}, panel_args);
    reach_control_panel(panel, panel_sim);
    int port = e2e::free_port();
    std::vector<std::string> args = o.program_args;
    // The headless program is given its line by --device and gets no QUORVIX_COM1 from here.
    for (std::string a :
         {std::string("--headless"), listen_at(port), std::string("--device"), headless_sim.pty()})
      args.push_back(a);
    Program prog(o.program, {}, args);
    panel_sim.set("squelch closed");
    headless_sim.set("squelch closed");
    RigPoller panel_poller(panel_port);
    RigPoller poller(port);
    sleep_s(1.0);
    Sample a = sample(prog, headless_sim, nullptr);
    Sample pa = sample(panel, panel_sim, nullptr);
    // The window is a length of time, not a count of passes: 300 passes of 0.08 s make 24 s. Both
    // programs are sampled at each end of it, one right after the other.
    sleep_s(static_cast<double>(o.closed_passes) * pass_s);
    Window w = window_between(a, sample(prog, headless_sim, nullptr));
    Window pw = window_between(pa, sample(panel, panel_sim, nullptr));
    // A program that had ended or never polled would use almost no processor time and seem to meet
    // the goal below.
    if (!prog.running() || w.status_requests == 0)
      throw std::runtime_error("the headless program did not poll");
    note(
        "headless %.4f s/s, panel %.4f s/s side by side, both with a client polling; panel in run 3 %.4f "
        "s/s, "
        "panel alone %.4f s/s",
        w.run_per_s, pw.run_per_s, polled_cpu_s, panel_cpu_s);
    // The goal is the panel's own figure from the same window: running headless must not cost more
    // than running with the panel.
    rows.push_back({"CPU headless while a client polls", w.run_per_s, "s/s", pw.run_per_s, true, 4});
  }
  NetSetup setup{o.program, o.simulator, o.program_args, o.turnaround_ms, pass_s, o.closed_passes, o.seed};
  for (const NetRow& r : measure_rigctl_rows(setup))
    rows.push_back({r.figure, r.value, r.unit, r.goal, true, r.decimals});
}

// The activity log on, on a lively channel whose transmissions it records.
void run_log(const Options& o, const std::string& dir, std::vector<Row>& rows) {
  const double turnaround_s = o.turnaround_ms / 1000;
  const std::string ta = fmt(o.turnaround_ms, 3), trace = dir + "/trace-log.txt", log = dir + "/activity.csv",
                    counter_file = dir + "/allocations-log";
  std::printf("run 5: activity log ...\n");
  std::fflush(stdout);
  CounterPage counter(counter_file);
  Simulator sim(o.simulator, {"--turnaround", ta, "--trace", trace, "--scenario", "lively"});
  Env env = counted_env(o, sim, counter_file);
  std::vector<std::string> args = o.program_args;
  args.push_back("--log");
  args.push_back(log);
  Program prog(o.program, env, args);
  reach_control_panel(prog, sim);
  sleep_s(1.0);
  const CounterPage* allocs = counter.live() ? &counter : nullptr;
  // Opens the file anew at each call and counts its lines, so the difference of two calls is what
  // the program added in between, as far as it had written it out.
  auto records = [&] {
    std::ifstream f(log);
    long n = 0;
    for (std::string line; std::getline(f, line);) ++n;
    return n;
  };
  long before = records();
  Polling p = measure_polling(prog, sim, allocs, trace, o.closed_passes, turnaround_s);
  std::printf("  %-15s %d passes on a lively channel, %ld lines logged meanwhile\n", "activity log",
              p.passes.passes, records() - before);
  rows.push_back(
      {"line efficiency with --log, lively channel", p.passes.efficiency(), "", EFFICIENCY_GOAL, true, 3});
  rows.push_back({"CPU with --log, lively channel", p.window.cpu_per_s, "s/s", CPU_GOAL, true, 4});
  if (allocs) rows.push_back({"heap allocations with --log", p.window.allocs_per_pass, "/pass", 0, false, 3});
}

// Two programs polling side by side, each on a simulator of its own, one
// writing the trace to a file: what the trace costs the line and the
// processor.
void run_trace(const Options& o, const std::string& dir, std::vector<Row>& rows) {
  const double turnaround_s = o.turnaround_ms / 1000;
  const std::string ta = fmt(o.turnaround_ms, 3), counter_file = dir + "/allocations-trace",
                    plain_trace = dir + "/sim-trace-plain.txt", traced_trace = dir + "/sim-trace-traced.txt",
                    written = dir + "/program-trace.txt";
  std::printf("run 9: the trace of the line ...\n");
  std::fflush(stdout);
  CounterPage counter(counter_file);
  Simulator plain_sim(o.simulator, {"--turnaround", ta, "--trace", plain_trace});
  Simulator traced_sim(o.simulator, {"--turnaround", ta, "--trace", traced_trace});
  Program plain(o.program, {{"QUORVIX_COM1", plain_sim.pty()}}, o.program_args);
  std::vector<std::string> args = o.program_args;
  args.push_back("--trace");
  args.push_back(written);
  // Only the traced program carries the allocation counter, as only its allocations are reported.
  Program traced(o.program, counted_env(o, traced_sim, counter_file), args);
  reach_control_panel(plain, plain_sim);
  reach_control_panel(traced, traced_sim);
  for (Simulator* s : {&plain_sim, &traced_sim}) s->set("squelch closed");
  sleep_s(1.0);
  const CounterPage* allocs = counter.live() ? &counter : nullptr;
  // The two programs are sampled one after the other at both ends, so they share one window and
  // whatever else the machine is doing weighs on both.
  Sample pa = sample(plain, plain_sim, nullptr), ta0 = sample(traced, traced_sim, allocs);
  double deadline = now_s() + o.closed_passes * 1.0 + 10;
  if (!wait_passes(plain, plain_sim, pa, o.closed_passes, deadline) ||
      !wait_passes(traced, traced_sim, ta0, o.closed_passes, deadline))
    throw std::runtime_error("a program stopped polling");
  Sample pb = sample(plain, plain_sim, nullptr), tb = sample(traced, traced_sim, allocs);
  Polling p = polling_between(pa, pb, plain_trace, turnaround_s);
  Polling t = polling_between(ta0, tb, traced_trace, turnaround_s);
  std::ifstream f(written);
  long lines = 0, dropped = 0;
  // Adds up the numbers of notes such as (12 earlier lines: from the words it goes back to the
  // nearest bracket, and atol reads the 12 and stops at the space. Lines without the words or the
  // bracket add nothing.
  for (std::string line; std::getline(f, line);) {
    ++lines;
    size_t at = line.rfind(" earlier line");
    size_t open = line.rfind('(', at);
    if (at != std::string::npos && open != std::string::npos) dropped += std::atol(line.c_str() + open + 1);
  }
  std::printf("  %-15s %d passes beside %d without it, %ld lines written\n", "trace", t.passes.passes,
              p.passes.passes, lines);
  rows.push_back(
      {"line efficiency with --trace, squelch closed", t.passes.efficiency(), "", EFFICIENCY_GOAL, true, 3});
  rows.push_back({"  without --trace, side by side", p.passes.efficiency(), "", NAN, true, 3});
  rows.push_back({"CPU with --trace, squelch closed", t.window.cpu_per_s, "s/s", CPU_GOAL, true, 4});
  rows.push_back({"  without --trace, side by side", p.window.cpu_per_s, "s/s", NAN, true, 4});
  // Both rates come from one window, so the quotient shows the cost as a factor: 1.05 would be
  // five per cent more processor time.
  rows.push_back({"CPU with/without --trace", t.window.run_per_s / p.window.run_per_s, "", NAN, true, 2});
  rows.push_back({"trace lines dropped", static_cast<double>(dropped), "", 0, false, 0});
  if (allocs)
    rows.push_back({"heap allocations with --trace", t.window.allocs_per_pass, "/pass", 0, false, 3});
}

// Each start-up on a simulator and program of its own, timed from the
// simulator's trace; the one of median ratio.
Startup median_startup(const Options& o, const std::string& dir, double turnaround_s) {
  // The key is timed by reach_control_panel(), the rest comes from the trace file, one per
  // start-up so that the traces do not mix. The program and simulator of each round are destroyed
  // at its end.
  std::vector<Startup> runs;
  for (int i = 0; i < STARTUPS; ++i) {
    std::string trace = dir + "/startup-trace-" + std::to_string(i);
    Simulator sim(o.simulator, {"--turnaround", fmt(o.turnaround_ms, 3), "--trace", trace});
    Program prog(o.program, {{"QUORVIX_COM1", sim.pty()}}, o.program_args);
    double key_s = reach_control_panel(prog, sim);
    runs.push_back(measure_startup(trace, prog, key_s, turnaround_s));
    note("start-up %d: %.4f of its line time", i + 1, runs.back().ratio());
  }
  // Sorting whole results by ratio keeps the other figures of the chosen run together, instead of
  // taking a median of each.
  std::sort(runs.begin(), runs.end(),
            [](const Startup& a, const Startup& b) { return a.ratio() < b.ratio(); });
  return runs[runs.size() / 2];
}

// Hands run_scope() the options it needs, for both --scope-only and the full run; the rows land in
// the same table.
void scope_rows(const Options& o, const std::string& dir, std::vector<Row>& rows) {
  run_scope({.program = o.program,
             .simulator = o.simulator,
             .counter = o.counter,
             .program_args = o.program_args,
             .turnaround_ms = o.turnaround_ms,
             .dir = dir},
            rows);
}

// The table's verdict as the exit status.
int verdict(const std::vector<Row>& rows) {
  // The result is 0 or 1 here; 2 is kept for bad usage and for runs that fail.
  bool all = print_table(rows);
  std::printf("\n%s\n", all ? "every goal met" : "GOALS MISSED");
  return all ? 0 : 1;
}

// The web panel's rows (bench/web_rows.cpp).
void web_rows(const Options& o, const std::string& dir, double pass_s, std::vector<Row>& rows) {
  WebSetup web{o.program, o.simulator,     o.program_args,  o.counter,      dir,   o.turnaround_ms,
               pass_s,    o.closed_passes, EFFICIENCY_GOAL, CPU_RATIO_GOAL, o.seed};
  // A goal of 0 per pass must be met exactly, so at_most is false for it; the other goals are
  // upper limits. A NAN goal compares unequal to 0, and print_table() then ignores the flag.
  for (const NetRow& r : measure_web_rows(web))
    rows.push_back({r.figure, r.value, r.unit, r.goal, !(r.goal == 0 && r.unit == "/pass"), r.decimals});
}

int run(const Options& o) {
  const double turnaround_s = o.turnaround_ms / 1000;
  const std::string ta = fmt(o.turnaround_ms, 3);
  // Declared ahead of the programs and simulators, so it is destroyed after them and the files
  // they write still have their directory.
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
  // Into a pipe or file stdout is buffered; flushing shows the progress lines before the long run
  // they announce.
  std::fflush(stdout);

  std::vector<Row> rows;
  if (o.scope_only) {
    scope_rows(o, dir.path, rows);
    return verdict(rows);
  }
  // Filled in here because both the --scan-only branch and the full run further down use it.
  ScanBench scan{o.program,       o.simulator,     o.counter, o.worker, o.program_args,
                 o.turnaround_ms, o.closed_passes, o.keys,    o.seed};
  if (o.scan_only) {
    // No pass has been measured yet, so its time goes in as 0; the usage text says this run leaves
    // out the step keys' latency.
    run_scan(scan, dir.path, 0, rows);
    return verdict(rows);
  }
  if (o.web_only) {
    // A pass with the squelch closed as the line makes it: its 65 bytes
    // and four turnarounds.
    web_rows(o, dir.path, CLOSED_PASS_BYTES * BYTE_TIME_S + 4 * turnaround_s, rows);
    return verdict(rows);
  }
  // Run 1 fills these two in. Later runs scale their random pauses, the window of run 4 and the
  // key goal by closed_pass_s, so run 1 has to come first.
  double closed_pass_s = 0;
  double closed_cpu_s = 0;  // the panel's, on a processor a second
  {
    std::printf("run 1: polling and searching ...\n");
    std::fflush(stdout);
    CounterPage counter(counter_file);
    Simulator sim(o.simulator, {"--turnaround", ta, "--trace", trace});
    Yardstick yard(o.simulator, o.worker, ta);
    Env env = counted_env(o, sim, counter_file);
    Program prog(o.program, env, o.program_args);
    reach_control_panel(prog, sim);
    // Null means no counter is at work: the samples then go without allocations and the rows about
    // them are left out. The warning is given only if a counter was asked for.
    const CounterPage* allocs = counter.live() ? &counter : nullptr;
    if (!allocs && !o.counter.empty())
      std::fprintf(stderr, "quorvix-bench: the allocation counter did not load\n");

    // One screen for both polling windows, since it has to carry the terminal's contents on from
    // the first to the second.
    ReplayedOutput screen;

    note("squelch closed");
    sim.set("squelch closed");
    // The worker's simulator is given the same state as the program's, so that their passes can be
    // compared.
    yard.start("closed", {"squelch closed"});
    sleep_s(1.0);
    SideBySide closed_sbs =
        measure_side_by_side(prog, sim, yard, screen, allocs, trace, o.closed_passes, turnaround_s);
    Polling& closed = closed_sbs.program;
    closed_pass_s = closed.passes.mean_pass_s();
    closed_cpu_s = closed.window.run_per_s;
    // Counted after the timed window, so that the counting adds nothing to the CPU and wake-up
    // figures taken above.
    CallsPerPass calls = count_calls(prog, sim, yard, dir.path);
    note("system calls a pass: program %.1f (%s); worker %.1f (%s)", calls.program, calls.program_top.c_str(),
         calls.worker, calls.worker_top.c_str());
    sleep_s(0.5);
    double draw = full_draw_bytes(prog, closed.window.out_per_s);
    sleep_s(0.5);
    if (verbose) std::fprintf(stderr, "%s", screen.replay.text().c_str());

    note("squelch open, CTCSS, DCS and a DTMF digit in every status");
    // One list for both simulators, so that the program and the worker poll receivers in the same
    // state.
    const std::vector<std::string> open_channel{"squelch open", "ctcss 88.5", "dcs 023", "dtmf-flood on"};
    for (const std::string& c : open_channel) sim.set(c);
    yard.start("open", open_channel);
    sleep_s(1.0);
    SideBySide open_sbs =
        measure_side_by_side(prog, sim, yard, screen, allocs, trace, o.open_passes, turnaround_s);
    Polling& open = open_sbs.program;
    // Four reads with the squelch closed; signal, CTCSS, DCS and DTMF on top
    // with it open. Anything else means the passes were not the ones meant.
    for (const auto& [p, want] : {std::pair{&closed, 4L}, std::pair{&open, 8L}})
      if (p->passes.exchanges != want * p->passes.passes)
        throw std::runtime_error("passes of " + std::to_string(p->passes.exchanges / p->passes.passes) +
                                 " exchanges where " + std::to_string(want) + " were meant");

    note("receiver silent: the program searches, beside the minimal searcher");
    sim.set("silent on");
    yard.start("search", {"silent on"});
    // Longer than the second allowed after the squelch changes, so that the program has left
    // polling for searching when the first sample is taken.
    sleep_s(3.0);
    Sample a = sample(prog, sim, allocs);
    Sample ya = yard.sample();
    sleep_s(o.search_s);
    Sample b = sample(prog, sim, allocs);
    Sample yb = yard.sample();
    Window search = window_between(a, b);
    Window searcher = window_between(ya, yb);
    // Requests added between the samples over the window's length: 50 in 10 s are 5 a second.
    double requests_per_s = static_cast<double>(b.stats.requests - a.stats.requests) / search.seconds;
    // Covers all of run 1 up to here, both polling windows and the search.
    long peak_kb = prog.peak_rss_kb();
    if (!prog.running()) throw std::runtime_error("the program ended during the run");

    for (const auto& [what, p] : {std::pair{"squelch closed", &closed}, std::pair{"squelch open", &open}}) {
      const Passes& ps = p->passes;
      std::printf("  %-15s %d passes of %ld bytes in %ld exchanges: %.2f ms a pass, line limit %.2f ms\n",
                  what, ps.passes, ps.bytes / ps.passes, ps.exchanges / ps.passes, ps.mean_pass_s() * 1e3,
                  ps.min_seconds / ps.passes * 1e3);
    }
    std::printf("  %-15s %.1f identity queries a second\n", "searching", requests_per_s);
    // Rows that begin with two spaces give a comparison for a row above them and have no goal.
    rows.push_back(
        {"line efficiency, squelch closed", closed.passes.efficiency(), "", EFFICIENCY_GOAL, true, 3});
    rows.push_back({"  minimal worker", closed_sbs.worker_efficiency, "", NAN, true, 3});
    rows.push_back({"line efficiency, squelch open, all decoders", open.passes.efficiency(), "",
                    EFFICIENCY_GOAL, true, 3});
    rows.push_back({"  minimal worker", open_sbs.worker_efficiency, "", NAN, true, 3});
    rows.push_back({"CPU while polling, squelch closed", closed.window.cpu_per_s, "s/s", CPU_GOAL, true, 4});
    rows.push_back({"CPU while polling, squelch open", open.window.cpu_per_s, "s/s", CPU_GOAL, true, 4});
    rows.push_back({"CPU while searching, no receiver", search.cpu_per_s, "s/s", CPU_GOAL, true, 4});
    rows.push_back(
        {"wake-ups a second while searching", search.wakes_per_s, "/s", SEARCH_WAKES_GOAL, true, 1});
    rows.push_back({"  minimal searcher", searcher.wakes_per_s, "/s", NAN, true, 1});
    rows.push_back({"CPU program/minimal searcher, searching", search.run_per_s / searcher.run_per_s, "",
                    SEARCH_CPU_RATIO_GOAL, true, 2});
    rows.push_back({"terminal output, squelch closed", closed.window.out_per_s, "B/s", OUTPUT_GOAL, true, 0});
    rows.push_back({"terminal output, squelch open", open.window.out_per_s, "B/s", OUTPUT_GOAL, true, 0});
    rows.push_back({"terminal output, searching", search.out_per_s, "B/s", OUTPUT_GOAL, true, 0});
    rows.push_back({"one full panel draw", draw, "B", NAN, true, 0});
    rows.push_back(
        {"CPU program/minimal worker, squelch closed", closed_sbs.cpu_ratio(), "", CPU_RATIO_GOAL, true, 2});
    rows.push_back(
        {"CPU program/minimal worker, squelch open", open_sbs.cpu_ratio(), "", CPU_RATIO_GOAL, true, 2});
    rows.push_back(
        {"system calls per pass, squelch closed", calls.program, "", CALLS_PER_PASS_GOAL, true, 1});
    rows.push_back({"  minimal worker", calls.worker, "", NAN, true, 1});
    rows.push_back({"waits per pass (poll calls), squelch closed", calls.program_waits, "", NAN, true, 1});
    rows.push_back({"  minimal worker", calls.worker_waits, "", NAN, true, 1});
    rows.push_back({"wake-ups per pass, squelch closed", closed.window.wakes_per_pass, "", NAN, true, 1});
    rows.push_back({"  minimal worker", closed_sbs.worker.wakes_per_pass, "", NAN, true, 1});
    rows.push_back({"wake-ups per pass, squelch open", open.window.wakes_per_pass, "", NAN, true, 1});
    rows.push_back({"  minimal worker", open_sbs.worker.wakes_per_pass, "", NAN, true, 1});
    // The floor is the bytes that the changed cells alone would take; dividing by the window's
    // seconds gives it in the unit of the output rows.
    for (const auto& [what, p, goal] : {std::tuple{"closed", &closed_sbs, FLOOR_RATIO_CLOSED_GOAL},
                                        std::tuple{"open", &open_sbs, FLOOR_RATIO_OPEN_GOAL}}) {
      double floor_per_s = static_cast<double>(p->output.floor.bytes) / p->program.window.seconds;
      rows.push_back(
          {std::string("terminal output/changed-cell floor, ") + what, p->floor_ratio(), "", goal, true, 2});
      rows.push_back({"  floor", floor_per_s, "B/s", NAN, true, 0});
    }
    rows.push_back(
        {"peak resident size (VmHWM)", static_cast<double>(peak_kb) / 1024, "MB", RSS_GOAL_MB, true, 2});
    if (allocs) {
      rows.push_back(
          {"heap allocations, squelch closed", closed.window.allocs_per_pass, "/pass", 0, false, 3});
      rows.push_back({"heap allocations, squelch open", open.window.allocs_per_pass, "/pass", 0, false, 3});
      // The mean of the two rates, each counting the same however long its window was.
      rows.push_back({"heap allocations while polling",
                      (closed.window.allocs_per_s + open.window.allocs_per_s) / 2, "/s", NAN, true, 2});
      rows.push_back({"heap allocations while searching", search.allocs_per_s, "/s", NAN, true, 2});
    }
  }
  {
    std::printf("run 2: start-up, pass to screen, key latency ...\n");
    std::fflush(stdout);
    Startup start = median_startup(o, dir.path, turnaround_s);
    std::printf(
        "  %-15s median of %d: %d exchanges, %.1f ms on the line; panel with data after %.1f ms (first "
        "request after %.2f ms, drawn %.2f ms after the last reply); %.0f us a turn between reply and "
        "request on the line\n",
        "start-up", STARTUPS, start.exchanges, start.line_seconds * 1e3, start.seconds * 1e3,
        start.first_request_s * 1e3, start.last_reply_to_panel_s * 1e3, start.mean_gap_s * 1e6);
    rows.push_back({"start-up/line time of its exchanges", start.ratio(), "", STARTUP_RATIO_GOAL, true, 3});
    Simulator sim(o.simulator, {"--turnaround", ta});
    Relay relay(sim.pty());
    Program prog(o.program, {{"QUORVIX_COM1", relay.path()}}, o.program_args);
    reach_control_panel(prog, sim);
    sim.set("squelch closed");
    sleep_s(1.0);
    ReplayedOutput screen;
    Latency shown = measure_pass_to_screen(prog, sim, relay, screen, SCREEN_CHANGES, closed_pass_s, o.seed);
    std::printf("  %-15s %zu changes, %d never shown\n", "pass to screen", shown.ms.size(), shown.lost);
    rows.push_back({"pass's last reply to the screen, median", shown.median(), "ms", NAN, true, 2});
    rows.push_back(
        {"pass's last reply to the screen, 95th pct.", shown.p95(), "ms", PASS_TO_SCREEN_GOAL_MS, true, 2});
    Latency lat = measure_keys(prog, relay, o.keys, closed_pass_s, o.seed);
    std::printf("  %-15s %zu sent, %d not taken\n", "keys", lat.ms.size(), lat.lost);
    double goal_ms = (closed_pass_s + LATENCY_SLACK_S) * 1e3;
    rows.push_back({"key to command on the line, median", lat.median(), "ms", NAN, true, 1});
    rows.push_back({"key to command on the line, 95th percentile", lat.p95(), "ms", goal_ms, true, 1});
  }
  // Options missing from the program's help skip their runs, and no row appears for them, so they
  // cannot miss a goal.
  if (program_offers(o.program, "--rigctld")) run_network(o, dir.path, closed_pass_s, closed_cpu_s, rows);
  if (program_offers(o.program, "--log")) run_log(o, dir.path, rows);
  if (program_offers(o.program, "--trace")) run_trace(o, dir.path, rows);
  if (program_offers(o.program, "--sweep")) scope_rows(o, dir.path, rows);
  if (program_offers(o.program, "--channels")) run_scan(scan, dir.path, closed_pass_s, rows);
  if (program_offers(o.program, "--web")) web_rows(o, dir.path, closed_pass_s, rows);
  if (o.farm > 0) {
    std::printf("run 10: a farm of %d ...\n", o.farm);
    std::fflush(stdout);
    FarmResult f = run_farm(o, dir.path, turnaround_s);
    // Prefix for the four rows. The goals are those of a single program, so running many at once
    // is given no allowance.
    std::string farm = "farm of " + std::to_string(o.farm) + ", worst: ";
    rows.push_back({farm + "line efficiency", f.worst_efficiency, "", EFFICIENCY_GOAL, true, 3});
    rows.push_back({farm + "CPU/worker", f.worst_cpu_ratio, "", CPU_RATIO_GOAL, true, 2});
    rows.push_back({farm + "output/floor", f.worst_floor_ratio, "", FLOOR_RATIO_CLOSED_GOAL, true, 2});
    rows.push_back({farm + "wake-ups a pass", f.worst_wakes, "", NAN, true, 1});
  }
  return verdict(rows);
}

}  // namespace
}  // namespace qvx::bench

int main(int argc, char** argv) {
  qvx::bench::Options o = qvx::bench::parse(argc, argv);
  try {
    // Catching the exception here makes sure that the stack unwinds first, so the destructors run
    // and the temporary directory is removed. The 2 marks a run that could not finish, apart from
    // the 1 of missed goals.
    return qvx::bench::run(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvix-bench: %s\n", e.what());
    return 2;
  }
}
