/*
 * Puts the program through its scanning work on a simulated line and turns what it measures into
 * table rows. The runs have a common shape: start a simulator, start the program on it, wait for
 * the control panel, measure, append to the caller's rows. The program is declared after its
 * simulator, so it is destroyed first and does not lose its line while running. A run that does
 * not go as it was meant to throws, which ends the sequence and leaves the rows added so far.
 */
#include "bench/scan_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>

#include "bench/alloc_counter.h"
#include "bench/polling.h"
#include "bench/processes.h"
#include "bench/relay.h"
#include "bench/side_by_side.h"
#include "bench/table.h"
#include "scan/list_csv.h"

namespace qvx::bench {
namespace {

// At least this share of the line's own limit for the exchanges a channel
// (or a search step) needs: the program's own work between them is small.
constexpr double SPEED_SHARE_GOAL = 0.9;
constexpr double LOAD_GOAL_MS = 50;
constexpr int BIG_LIST = 10'000;
constexpr int LOADS = 5;
// The quiet list: as many channels as the minimal worker's scan, on the
// same frequencies (bench/min_worker.c).
constexpr int QUIET_CHANNELS = 200;
constexpr long QUIET_FIRST_HZ = 146'000'000, QUIET_STEP_HZ = 12'500;

// A CHIRP list of `n` channels from `first_hz`, `step_hz` apart, in the
// modes `mode(i)` gives.
void write_list(const std::string& path, int n, long first_hz, long step_hz, const char* (*mode)(int)) {
  std::ofstream out(path);
  out << CHIRP_HEADER;
  for (int i = 0; i < n; ++i) {
    long hz = first_hz + i * step_hz;
    char row[200];
    // The MHz part and the remainder are printed apart, so no floating point rounds a frequency.
    // The remainder is padded to six digits: 146,012,500 Hz gives 146 and 12500, written
    // 146.012500; unpadded it would read 146.12500, another frequency.
    std::snprintf(row, sizeof row,
                  "%d,Ch %d,%ld.%06ld,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,%s,5.00,,,,,,,\n", i, i,
                  hz / 1'000'000, hz % 1'000'000, mode(i));
    out << row;
  }
  if (!out) throw std::runtime_error(path + ": cannot be written");
}

// One mode throughout, so a visit needs no mode command; run_quiet relies on that when it insists
// on two exchanges.
const char* narrow(int) { return "FM"; }
// Each channel's mode differs from the one before: every channel takes the
// mode command.
const char* mixed(int i) {
  static const char* const MODES[] = {"FM", "WFM", "AM"};
  return MODES[i % 3];
}

Env counted_env(const ScanBench& b, const Simulator& sim, const std::string& counter_file) {
  Env env{{"QUORVIX_COM1", sim.pty()}};
  if (!b.counter.empty()) {
    env.push_back({"LD_PRELOAD", b.counter});
    env.push_back({ALLOC_COUNTER_ENV, counter_file});
  }
  return env;
}

std::vector<std::string> with(std::vector<std::string> args, std::initializer_list<std::string> more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The figures of one scan: its visits a second against the line's limit
// for the same frames, and the exchanges a visit took.
struct ScanSpeed {
  Polling polling;
  // 300 visits in 3.0 s on a line that needs at least 2.7 s give 100 a second against 111.1, a
  // share of 0.9. The visits cancel out, so the share is min_seconds / seconds.
  double per_s() const { return polling.passes.passes / polling.passes.seconds; }
  double limit_per_s() const { return polling.passes.passes / polling.passes.min_seconds; }
  double share() const { return per_s() / limit_per_s(); }
  double exchanges() const { return static_cast<double>(polling.passes.exchanges) / polling.passes.passes; }
};

void speed_rows(const std::string& what, const std::string& unit, const ScanSpeed& s,
                std::vector<Row>& rows) {
  // The first and third rows hold the same goal in two forms, a speed of 0.9 times the limit and a
  // share of 0.9. NAN takes the goal's place in the limit's own row.
  rows.push_back({what, s.per_s(), unit, SPEED_SHARE_GOAL * s.limit_per_s(), false, 1, true});
  rows.push_back({"  the line's limit, " + fmt(s.exchanges(), 1) + " exchanges each", s.limit_per_s(), unit,
                  NAN, true, 1});
  rows.push_back({"  share of the line's limit", s.share(), "", SPEED_SHARE_GOAL, false, 3, true});
}

// The program scanning beside the minimal worker scanning the same way:
// speed, processor time, allocations a channel.
void run_quiet(const ScanBench& b, const std::string& dir, std::vector<Row>& rows) {
  const double turnaround_s = b.turnaround_ms / 1000;
  const std::string ta = fmt(b.turnaround_ms, 3), trace = dir + "/trace-scan.txt", list = dir + "/quiet.csv",
                    counter_file = dir + "/allocations-scan";
  write_list(list, QUIET_CHANNELS, QUIET_FIRST_HZ, QUIET_STEP_HZ, narrow);
  std::printf("run 7: scanning a quiet list beside the minimal worker ...\n");
  std::fflush(stdout);
  CounterPage counter(counter_file);
  Simulator sim(b.simulator, {"--turnaround", ta, "--trace", trace});
  Yardstick yard(b.simulator, b.worker, ta);
  Program prog(b.program, counted_env(b, sim, counter_file),
               with(b.program_args, {"--channels", list, "--scan"}));
  reach_control_panel(prog, sim);
  yard.start("scan", {});
  sleep_s(1.0);
  // Without a live counter page the measurement gets a null pointer, and the allocations row is
  // left out below rather than shown as zero.
  const CounterPage* allocs = counter.live() ? &counter : nullptr;
  ReplayedOutput screen;
  SideBySide s = measure_side_by_side(prog, sim, yard, screen, allocs, trace, b.channels, turnaround_s);
  ScanSpeed speed{s.program};
  // The limit is worked out for the frames actually sent, so an extra exchange would lower speed
  // and limit alike and the share would hide it. Over 300 visits, 602 exchanges make 2.007 and
  // pass; 604 make 2.013 and throw.
  if (std::fabs(speed.exchanges() - 2) > 0.01)
    throw std::runtime_error("a quiet channel took " + fmt(speed.exchanges(), 2) +
                             " exchanges where a tune and a status read were meant");
  std::printf("  %-15s %d channels in %.2f s: %.1f a second, the line's limit %.1f\n", "quiet list",
              speed.polling.passes.passes, speed.polling.passes.seconds, speed.per_s(), speed.limit_per_s());
  speed_rows("scan: channels per second, quiet list", "/s", speed, rows);
  rows.push_back({"  minimal worker, same exchanges",
                  static_cast<double>(s.worker.status_requests) / s.worker.seconds, "/s", NAN, true, 1});
  rows.push_back({"CPU program/minimal worker, scanning", s.cpu_ratio(), "", CPU_RATIO_GOAL, true, 2});
  rows.push_back({"CPU while scanning", s.program.window.cpu_per_s, "s/s", NAN, true, 4});
  if (allocs)
    rows.push_back({"heap allocations a scanned channel", s.program.window.allocs_per_pass, "", 0, false, 3});
}

// A search, or a list of mixed modes: its visits a second against its own
// line limit.
void run_speed(const ScanBench& b, const std::string& dir, const std::string& name,
               const std::vector<std::string>& scan_args, const std::string& figure, const std::string& unit,
               double exchanges, std::vector<Row>& rows) {
  const double turnaround_s = b.turnaround_ms / 1000;
  const std::string ta = fmt(b.turnaround_ms, 3), trace = dir + "/trace-" + name + ".txt";
  Simulator sim(b.simulator, {"--turnaround", ta, "--trace", trace});
  std::vector<std::string> args = b.program_args;
  args.insert(args.end(), scan_args.begin(), scan_args.end());
  Program prog(b.program, {{"QUORVIX_COM1", sim.pty()}}, args);
  reach_control_panel(prog, sim);
  sleep_s(1.0);
  ScanSpeed speed{measure_polling(prog, sim, nullptr, trace, b.channels, turnaround_s)};
  if (std::fabs(speed.exchanges() - exchanges) > 0.01)
    throw std::runtime_error(name + ": " + fmt(speed.exchanges(), 2) + " exchanges a visit where " +
                             fmt(exchanges, 0) + " were meant");
  std::printf("  %-15s %d in %.2f s: %.1f a second, the line's limit %.1f\n", name.c_str(),
              speed.polling.passes.passes, speed.polling.passes.seconds, speed.per_s(), speed.limit_per_s());
  speed_rows(figure, unit, speed, rows);
}

// 10 000 channels loaded and scanned: the program's resident size.
void run_big_list(const ScanBench& b, const std::string& dir, std::vector<Row>& rows) {
  const std::string ta = fmt(b.turnaround_ms, 3), list = dir + "/big.csv";
  write_list(list, BIG_LIST, 25'000'000, 5'000, narrow);
  Simulator sim(b.simulator, {"--turnaround", ta});
  Program prog(b.program, {{"QUORVIX_COM1", sim.pty()}},
               with(b.program_args, {"--channels", list, "--scan"}));
  reach_control_panel(prog, sim);
  sleep_s(3.0);
  if (!prog.running()) throw std::runtime_error("the program ended with 10 000 channels");
  rows.push_back({"peak resident size, 10 000 channels, scanning",
                  static_cast<double>(prog.peak_rss_kb()) / 1024, "MB", RSS_GOAL_MB, true, 2});

  // The load alone, in this process, the median of a few.
  std::vector<double> ms;
  for (int i = 0; i < LOADS; ++i) {
    // A new list for each load, so each starts from empty; building the list object stays outside
    // the clock.
    ChannelList l;
    double t0 = now_s();
    LoadResult r = load_channel_list(list.c_str(), &l);
    ms.push_back((now_s() - t0) * 1e3);
    if (!r.loaded || l.size() != BIG_LIST) throw std::runtime_error("the big list did not load whole");
  }
  std::sort(ms.begin(), ms.end());
  // Five sorted times put the median at index 2. LOADS has to stay odd for one time to be the
  // middle, and the 5 and 10 000 in the labels are written out, so they have to follow the
  // constants.
  rows.push_back({"loading 10 000 channels, median of 5", ms[ms.size() / 2], "ms", LOAD_GOAL_MS, true, 1});
}

// > and < in turn, at random moments of the pass: each to its tune on the
// line.
void run_step_keys(const ScanBench& b, double pass_s, std::vector<Row>& rows) {
  const std::string ta = fmt(b.turnaround_ms, 3);
  Simulator sim(b.simulator, {"--turnaround", ta});
  // The relay sits between program and simulator and stamps the frames that pass, so the latency
  // is taken on the line itself.
  Relay relay(sim.pty());
  Program prog(b.program, {{"QUORVIX_COM1", relay.path()}}, b.program_args);
  reach_control_panel(prog, sim);
  // pass_s stands for a pass with the squelch closed, so the same state is set here; the pauses
  // and the goal are both built from it.
  sim.set("squelch closed");
  sleep_s(1.0);
  std::mt19937 rng(b.seed);
  // The range is two passes wide, so the keys fall evenly over the phases of a pass. With a pass
  // of 0.1 s the pauses run from 30 to 230 ms.
  std::uniform_real_distribution<double> pause(0.3 * pass_s, 2.3 * pass_s);
  Latency lat;
  for (int i = 0; i < b.keys; ++i) {
    sleep_s(pause(rng));
    // Taken before the key goes out: frames already on the line are left out, and a tune that
    // follows at once is still found.
    size_t from = relay.frame_count();
    double sent = now_s();
    prog.send(i % 2 ? "<" : ">");
    double seen = -1;
    // Looks about once a millisecond for up to 2 s. The latency uses the frame's own stamp, so
    // this sleep does not add to it.
    for (double deadline = now_s() + 2; seen < 0 && now_s() < deadline; sleep_s(0.001))
      for (const Relay::Frame& f : relay.frames_since(from))
        if (f.body.size() == 9 && f.body[2] == 0x05) {
          seen = f.first_byte_s;
          break;
        }
    if (seen < 0) {
      ++lat.lost;
      // A lost key stays in the list as an infinite time, so it worsens the percentiles instead of
      // vanishing from them.
      lat.ms.push_back(INFINITY);
    } else {
      lat.ms.push_back((seen - sent) * 1e3);
    }
  }
  std::printf("  %-15s %zu sent, %d not taken\n", "step keys", lat.ms.size(), lat.lost);
  rows.push_back({"step key to its tune on the line, median", lat.median(), "ms", NAN, true, 1});
  rows.push_back({"step key to its tune on the line, 95th pct.", lat.p95(), "ms",
                  (pass_s + LATENCY_SLACK_S) * 1e3, true, 1});
}

}  // namespace

void run_scan(const ScanBench& b, const std::string& dir, double pass_s, std::vector<Row>& rows) {
  run_quiet(b, dir, rows);
  std::printf("run 8: a search, a list of mixed modes, 10 000 channels, the step keys ...\n");
  std::fflush(stdout);
  run_speed(b, dir, "search", {"--search", "146.000:148.000:5", "--scan"}, "search: steps per second", "/s",
            2, rows);
  const std::string mixed_list = dir + "/mixed.csv";
  // 99 is a multiple of 3: channel 98 is AM and channel 0 is FM, so the mode also changes where
  // the scan wraps round. A count of 100 would put FM next to FM there, and the average would fall
  // short of 3 exchanges.
  write_list(mixed_list, 99, 25'000'000, 1'000'000, mixed);
  run_speed(b, dir, "mixed modes", {"--channels", mixed_list, "--scan"},
            "scan: channels per second, mixed modes", "/s", 3, rows);
  run_big_list(b, dir, rows);
  if (pass_s > 0) run_step_keys(b, pass_s, rows);
}

}  // namespace qvx::bench
