/*
 * Measures what serving the web panel adds to the program, in two runs whose figures go into one
 * list of rows. The first tunes the simulated receiver again and again and times each new
 * frequency from its reply on the line, stamped by a relay, to the message that carries it to a
 * browser client. The second runs two programs at the same time, one with reading browsers and one
 * without, and compares their processor time over the same window. Simulators are set up before
 * the programs that poll them, and clients connect only after the control panel is reached.
 */
#include "bench/web_rows.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>

#include "bench/line_timing.h"
#include "bench/polling.h"
#include "bench/processes.h"
#include "bench/relay.h"
#include "bench/ws_client.h"

namespace qvx::bench {
namespace {

constexpr int CHANGES = 40;
constexpr double REPLY_GOAL_MS = 5;
constexpr int BROWSERS = 16;
constexpr double MESSAGE_TIMEOUT_S = 2;

std::string web_at(int port) { return "--web=127.0.0.1:" + std::to_string(port); }

std::string fmt3(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.3f", v);
  return b;
}

// The receiver tuned from its front panel (the simulator's control line),
// then the page's update with that frequency: from the last byte of the
// frequency reply that carried it to the message's last byte read.
Latency measure_reply_to_browser(const WebSetup& s) {
  Simulator sim(s.simulator, {"--turnaround", fmt3(s.turnaround_ms)});
  Relay relay(sim.pty());
  int port = e2e::free_port();
  std::vector<std::string> args = s.program_args;
  args.push_back(web_at(port));
  Program prog(s.program, {{"QUORVIX_COM1", relay.path()}}, args);
  reach_control_panel(prog, sim);
  sim.set("squelch closed");
  sleep_s(1.0);
  WsClient browser(port);
  browser.drain();
  std::mt19937 rng(s.seed);
  // The range is two whole passes wide, so tunings fall evenly over every phase of a pass: with a
  // pass of 0.2 s, the pause runs from 0.06 s to 0.46 s.
  std::uniform_real_distribution<double> pause(0.3 * s.pass_s, 2.3 * s.pass_s);
  Latency lat;
  for (int i = 0; i < CHANGES; ++i) {
    // Alternates around 146 MHz with a growing offset: 146000000, 146012500, 145975000, 146037500.
    // No value comes twice, so a late message for an earlier tuning cannot match the present one.
    long hz = 146'000'000 + 12'500L * (i % 2 ? i : -i);
    sleep_s(pause(rng));
    // Taken before the tuning, so that the reply that first carries the new value lies after this
    // mark.
    size_t from = relay.reply_count();
    sim.set("frequency " + std::to_string(hz));
    std::string want = "\"hz\":" + std::to_string(hz), text;
    double at = -1, got;
    double deadline = now_s() + MESSAGE_TIMEOUT_S;
    while (at < 0 && now_s() < deadline && browser.next(text, got, deadline - now_s()))
      if (text.find(want) != std::string::npos) at = got;
    double reply = -1;
    // Later passes report the same frequency again, so the search stops at the earliest match; a
    // later one would make the latency look too short.
    for (const Relay::Frame& f : relay.replies_since(from))
      if (is_frequency_reply(f, hz)) {
        reply = f.last_byte_s;
        break;
      }
    if (at < 0 || reply < 0) ++lat.lost;
    // A lost change still gets an entry, as infinity, so it counts among the slowest instead of
    // dropping out of the figures.
    lat.ms.push_back(at < 0 || reply < 0 ? INFINITY : (at - reply) * 1e3);
  }
  return lat;
}

Env env_for(const WebSetup& s, const Simulator& sim, const std::string& counter_file) {
  Env env{{"QUORVIX_COM1", sim.pty()}};
  if (!s.counter.empty()) {
    env.push_back({"LD_PRELOAD", s.counter});
    env.push_back({ALLOC_COUNTER_ENV, counter_file});
  }
  return env;
}

// Browsers that read every message as it comes, as a page does.
class Browsers {
 public:
  Browsers(int port, int n) {
    for (int i = 0; i < n; ++i) clients_.push_back(std::make_unique<WsClient>(port));
    for (auto& c : clients_)
      threads_.emplace_back([this, client = c.get()] {
        std::string text;
        double at;
        while (!stop_)
          if (client->next(text, at, 0.1)) ++messages_;
      });
  }
  // The flag must be set before the joins, and the joins must end before the members go, since the
  // threads use the clients through plain pointers. A reader looks at the flag between waits of
  // 0.1 s.
  ~Browsers() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }
  long messages() const { return messages_; }

 private:
  std::vector<std::unique_ptr<WsClient>> clients_;
  std::vector<std::thread> threads_;
  std::atomic<bool> stop_{false};
  std::atomic<long> messages_{0};
};

}  // namespace

std::vector<NetRow> measure_web_rows(const WebSetup& s) {
  std::vector<NetRow> rows;
  std::printf("run 11: web panel ...\n");
  std::fflush(stdout);
  Latency lat = measure_reply_to_browser(s);
  std::printf("  %-15s %zu tunes at the front panel, %d not seen in the browser\n", "web panel",
              lat.ms.size(), lat.lost);
  rows.push_back({"web: reply to its value in the browser, median", lat.median(), "ms", NAN, 2});
  rows.push_back({"web: reply to its value in the browser, 95th", lat.p95(), "ms", REPLY_GOAL_MS, 2});

  // Side by side, each on a lively channel of its own with the same seed:
  // one program with 16 browsers, one with none.
  const std::string ta = fmt3(s.turnaround_ms), trace = s.dir + "/trace-web.txt";
  const std::string seed = std::to_string(s.seed);
  const std::string counted = s.dir + "/allocations-web", uncounted = s.dir + "/allocations-web-0";
  CounterPage counter(counted), counter0(uncounted);
  Simulator sim(s.simulator, {"--turnaround", ta, "--trace", trace, "--scenario", "lively", "--seed", seed});
  Simulator sim0(s.simulator, {"--turnaround", ta, "--scenario", "lively", "--seed", seed});
  int port = e2e::free_port(), port0 = e2e::free_port();
  std::vector<std::string> args = s.program_args, args0 = s.program_args;
  args.push_back(web_at(port));
  args0.push_back(web_at(port0));
  Program prog(s.program, env_for(s, sim, counted), args);
  // This program gets the preloaded counter too, though its count is not read, so that the
  // counter's own cost falls on both sides of the ratio.
  Program prog0(s.program, env_for(s, sim0, uncounted), args0);
  reach_control_panel(prog, sim);
  reach_control_panel(prog0, sim0);
  Browsers browsers(port, BROWSERS);
  sleep_s(1.0);
  const CounterPage* allocs = counter.live() ? &counter : nullptr;
  // Both ends of the window sample the programs in the same order, which keeps the two windows
  // about equally long.
  Sample a = sample(prog, sim, allocs), a0 = sample(prog0, sim0, nullptr);
  long messages = browsers.messages();
  sleep_s(static_cast<double>(s.passes) * s.pass_s);
  Sample b = sample(prog, sim, allocs), b0 = sample(prog0, sim0, nullptr);
  messages = browsers.messages() - messages;
  if (!prog.running() || !prog0.running()) throw std::runtime_error("a program with --web ended");
  Polling with = polling_between(a, b, trace, s.turnaround_ms / 1000);
  Window without = window_between(a0, b0);
  std::printf("  %-15s %d passes with %d browsers, %ld messages to them; %.4f s/s, none %.4f s/s\n",
              "web panel", with.passes.passes, BROWSERS, messages, with.window.run_per_s, without.run_per_s);
  rows.push_back({"web: CPU with 16 browsers/with none", with.window.run_per_s / without.run_per_s, "",
                  s.cpu_ratio_goal, 2});
  rows.push_back(
      {"web: line efficiency, 16 browsers, lively", with.passes.efficiency(), "", s.efficiency_goal, 3});
  if (allocs)
    rows.push_back({"web: heap allocations, 16 browsers", with.window.allocs_per_pass, "/pass", 0, 3});
  return rows;
}

}  // namespace qvx::bench
