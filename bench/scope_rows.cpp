/*
 * Has the program sweep 41 points while a relay records the replies on the line, and measures
 * speed, time to the screen, terminal output and load. Its records are tied together by counting:
 * the nth signal reply in the relay belongs to the nth signal read in the simulator's trace, and
 * the title on the replayed screen moves on by one for a point read. run_scope therefore waits for
 * the view, then a first point, then more than a full sweep, and only then opens its measured
 * window. A wait that runs out throws.
 */
#include "bench/scope_rows.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "bench/alloc_counter.h"
#include "bench/polling.h"
#include "bench/processes.h"
#include "bench/relay.h"
#include "bench/side_by_side.h"

namespace qvx::bench {
namespace {

// Around the band's weather carrier: 41 points at 5 kHz.
constexpr const char* RANGE = "162.45:162.65";
// Follows from RANGE: 0.2 MHz in 5 kHz steps is 40 steps, so 41 points with both ends. title_state
// and the length of the measured window use it too, so it has to change together with RANGE.
constexpr long POINTS = 41;

bool is_signal_reply(const Relay::Frame& f) {
  return f.body.size() == 7 && f.body[0] == 0xE0 && f.body[1] == 0x80 && f.body[2] == 0x15 &&
         f.body[3] == 0x02;
}

std::vector<Relay::Frame> signal_replies(Relay& relay) {
  // Searches from the relay's first frame at each call, so an index in the result is a reply's
  // number since the start; run_scope slices by such numbers.
  std::vector<Relay::Frame> out;
  for (const Relay::Frame& f : relay.replies_since(0))
    if (is_signal_reply(f)) out.push_back(f);
  return out;
}

// The view's title, "... sweep S  point P/41": the points shown measured,
// (S - 1) * 41 + P; -1 while no view shows.
long title_state(const std::string& screen) {
  std::string first = screen.substr(0, screen.find('\n'));
  size_t at = first.find(" sweep ");
  int sweep = 0, point = 0, points = 0;
  if (at == std::string::npos ||
      std::sscanf(first.c_str() + at, " sweep %d  point %d/%d", &sweep, &point, &points) != 3)
    return -1;
  // Sweep 1 point 41 gives 41 and sweep 2 point 1 gives 42, so the count runs on without a gap
  // from sweep to sweep.
  return (sweep - 1) * POINTS + point;
}

// A braille cell in the chart's rows (3 to 20): U+2800-U+28FF, E2 A0-A3 in
// UTF-8.
bool chart_drawn(const std::string& screen) {
  size_t from = 0;
  for (int row = 0; row < 2; ++row) from = screen.find('\n', from) + 1;
  size_t to = from;
  for (int row = 2; row < 20; ++row) to = screen.find('\n', to) + 1;
  // The mask drops the low two bits, so A0 to A3 match alike. Stopping one short of the end keeps
  // i + 1 inside the rows.
  for (size_t i = from; i + 1 < to; ++i)
    if (static_cast<unsigned char>(screen[i]) == 0xE2 &&
        (static_cast<unsigned char>(screen[i + 1]) & 0xFC) == 0xA0)
      return true;
  return false;
}

// The screen after each chunk of output: when, the title's count, a chart.
struct Shown {
  double t;
  long state;
  bool chart;
};

// Feeds what the program wrote since the last call into the replay.
std::vector<Shown> feed(Program& prog, ReplayedOutput& screen, ReplayedOutput::Cost* cost = nullptr) {
  // screen.fed is the number of the next chunk, so a chunk is replayed once however often this is
  // called. Output outside the measured window still has to pass through here, without a cost,
  // because the floor counts changes against the screen as it stood before.
  std::vector<Shown> shown;
  for (const Program::Chunk& k : prog.output_chunks(screen.fed)) {
    Replay::Change ch = screen.replay.feed(k.bytes);
    ++screen.fed;
    if (cost) {
      cost->floor.cells += ch.cells;
      cost->floor.bytes += ch.bytes;
      cost->bytes += k.bytes.size();
    }
    std::string text = screen.replay.text();
    shown.push_back({k.t, title_state(text), chart_drawn(text)});
  }
  return shown;
}

// From the reply of each point to the first screen that counts it: the
// title's count moves on by one with every point read.
Latency reply_to_screen(const std::vector<Relay::Frame>& replies, const std::vector<Shown>& shown) {
  Latency lat;
  size_t at = 0;
  long expected = -1;
  for (const Relay::Frame& r : replies) {
    while (at < shown.size() && shown[at].t < r.last_byte_s) ++at;
    // The count on the last screen before the reply is the base. If that screen showed 87, this
    // reply is expected as 88 and the next as 89. With no such screen, or one without a title, the
    // reply is skipped, neither timed nor lost.
    if (expected < 0) expected = at > 0 ? shown[at - 1].state : -1;
    if (expected < 0) continue;
    ++expected;
    // A separate index, since the next reply's search goes on from at. The match is exact: a
    // screen that jumps from 87 to 89 leaves 88 lost, with an infinite time.
    size_t k = at;
    while (k < shown.size() && shown[k].state != expected) ++k;
    if (k == shown.size()) {
      ++lat.lost;
      lat.ms.push_back(INFINITY);
      continue;
    }
    lat.ms.push_back((shown[k].t - r.last_byte_s) * 1e3);
  }
  return lat;
}

// Whole points between the signal reads numbered `first` and `last` (from
// 1) in the simulator's trace: their time against the line's own for
// their bytes and turnarounds.
struct Points {
  long points = 0;
  double seconds = 0, min_seconds = 0;
  double per_s() const { return static_cast<double>(points) / seconds; }
  double limit_per_s() const { return static_cast<double>(points) / min_seconds; }
};
Points points_between(const std::vector<TraceFrame>& trace, long first, long last, double turnaround_s) {
  Points p;
  long seen = 0, bytes = 0, exchanges = 0;
  double t0 = 0;
  for (const TraceFrame& f : trace) {
    bool read = f.is_request({0x15, 0x02});
    if (read && ++seen == first) t0 = f.t;
    // The closing read is only a time mark: the loop ends before its bytes are added, while those
    // of the opening read are counted. Reads 83 and 410 thus enclose 327 whole points.
    if (read && seen == last) {
      p.points = last - first;
      p.seconds = f.t - t0;
      break;
    }
    if (seen < first) continue;
    bytes += f.wire_bytes();
    if (f.request) ++exchanges;
  }
  if (p.points <= 0) throw std::runtime_error("the trace lacks the band scope's signal reads");
  p.min_seconds = static_cast<double>(bytes) * BYTE_TIME_S + static_cast<double>(exchanges) * turnaround_s;
  return p;
}

void wait_for(const char* what, double timeout_s, const std::function<bool()>& done) {
  double deadline = now_s() + timeout_s;
  // The condition is tried before the clock, so it runs at least once. Some conditions passed in
  // also feed the screen, so a call does work even when it returns false.
  while (!done()) {
    if (now_s() > deadline) throw std::runtime_error(std::string("band scope: ") + what);
    sleep_s(0.01);
  }
}

}  // namespace

void run_scope(const ScopeRun& run, std::vector<Row>& rows) {
  std::printf("run 6: band scope ...\n");
  std::fflush(stdout);
  const double turnaround_s = run.turnaround_ms / 1000;
  const std::string trace = run.dir + "/trace-scope.txt", counter_file = run.dir + "/allocations-scope";
  char ta[32];
  std::snprintf(ta, sizeof ta, "%.3f", run.turnaround_ms);
  CounterPage counter(counter_file);
  Simulator sim(run.simulator, {"--turnaround", ta, "--trace", trace, "--scenario", "band"});
  Relay relay(sim.pty());
  Env env{{"QUORVIX_COM1", relay.path()}};
  if (!run.counter.empty()) {
    env.push_back({"LD_PRELOAD", run.counter});
    env.push_back({ALLOC_COUNTER_ENV, counter_file});
  }
  std::vector<std::string> args = run.program_args;
  for (const char* a : {"--com", "1", "--sweep", RANGE}) args.push_back(a);
  Program prog(run.program, env, args);

  // The view opens at the link; its first point on the screen.
  ReplayedOutput screen;
  std::vector<Shown> opened;
  wait_for("the view never opened", 20, [&] {
    for (const Shown& s : feed(prog, screen)) opened.push_back(s);
    return !opened.empty() && opened.back().state > 0;
  });
  double view_at = opened.back().t;
  double first_reply = -1, first_shown = -1;
  wait_for("no first point on the screen", 10, [&] {
    for (const Relay::Frame& r : signal_replies(relay))
      if (first_reply < 0 && r.last_byte_s >= view_at) first_reply = r.last_byte_s;
    // Only a chart screen no earlier than the reply counts, so a chart drawn before it is not
    // taken for its result.
    for (const Shown& s : feed(prog, screen))
      if (first_shown < 0 && s.chart && first_reply >= 0 && s.t >= first_reply) first_shown = s.t;
    return first_shown >= 0;
  });

  // A sweep in, whole sweeps measured.
  wait_for("the sweep stopped", 20,
           [&] { return signal_replies(relay).size() > static_cast<size_t>(POINTS); });
  const CounterPage* allocs = counter.live() ? &counter : nullptr;
  // Replays what came before the window without a cost, so its bytes are not charged to the sweeps
  // measured.
  feed(prog, screen);
  Sample a = sample(prog, sim, allocs);
  size_t replies_a = signal_replies(relay).size();
  ReplayedOutput::Cost cost;
  std::vector<Shown> shown;
  size_t wanted = replies_a + static_cast<size_t>(run.sweeps * POINTS);
  wait_for("the sweep stopped", run.sweeps * 5.0 + 20, [&] {
    for (const Shown& s : feed(prog, screen, &cost)) shown.push_back(s);
    return signal_replies(relay).size() >= wanted;
  });
  Sample b = sample(prog, sim, allocs);
  for (const Shown& s : feed(prog, screen, &cost)) shown.push_back(s);
  std::vector<Relay::Frame> replies = signal_replies(relay);
  size_t replies_b = replies.size();
  if (!prog.running()) throw std::runtime_error("band scope: the program ended");

  // The first read in the window has the number after the replies already in: 82 before and 410 at
  // the end give reads 83 to 410.
  Points p = points_between(read_trace(trace), static_cast<long>(replies_a) + 1, static_cast<long>(replies_b),
                            turnaround_s);
  // The last reply is left out, since its screen may not have been drawn when the window closed.
  Latency lat = reply_to_screen({replies.begin() + static_cast<long>(replies_a), replies.end() - 1}, shown);
  Window w = window_between(a, b);
  double points = static_cast<double>(replies_b - replies_a);
  std::printf("  %-15s %ld points in %.2f s, %.2f ms a point, line limit %.2f ms; %zu shown, %d never\n",
              "band scope", p.points, p.seconds, p.seconds / static_cast<double>(p.points) * 1e3,
              p.min_seconds / static_cast<double>(p.points) * 1e3, lat.ms.size(), lat.lost);
  rows.push_back({"band scope points a second", p.per_s(), "/s", NAN, true, 1});
  rows.push_back({"  line limit for a tune and a signal read", p.limit_per_s(), "/s", NAN, true, 1});
  rows.push_back({"band scope points a second/line limit", p.per_s() / p.limit_per_s(), "",
                  SCOPE_POINTS_RATIO_GOAL, false, 3, true});
  rows.push_back({"band scope first point's reply to the screen", (first_shown - first_reply) * 1e3, "ms",
                  SCOPE_TO_SCREEN_GOAL_MS, true, 2});
  rows.push_back({"band scope point's reply to the screen, median", lat.median(), "ms", NAN, true, 2});
  rows.push_back({"band scope point's reply to the screen, 95th pct.", lat.p95(), "ms",
                  SCOPE_TO_SCREEN_GOAL_MS, true, 2});
  rows.push_back({"band scope terminal output/changed-cell floor",
                  static_cast<double>(cost.bytes) / static_cast<double>(cost.floor.bytes), "",
                  SCOPE_FLOOR_RATIO_GOAL, true, 2});
  rows.push_back({"  floor", static_cast<double>(cost.floor.bytes) / w.seconds, "B/s", NAN, true, 0});
  rows.push_back({"CPU while sweeping", w.cpu_per_s, "s/s", NAN, true, 4});
  if (allocs)
    rows.push_back(
        {"heap allocations while sweeping", static_cast<double>(w.allocs) / points, "/point", 0, false, 3});
}

}  // namespace qvx::bench
