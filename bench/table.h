// A row of the benchmark's table: a figure, what was measured and its goal.
#pragma once

#include <cstdio>
#include <string>

namespace qvx::bench {

// Goals more than one run of the benchmark measures against.
constexpr double CPU_GOAL = 0.03;          // seconds of processor a second
constexpr double EFFICIENCY_GOAL = 1.05;   // line time over the exchanges' floor
constexpr double CPU_RATIO_GOAL = 1.5;     // against the minimal worker
constexpr double RSS_GOAL_MB = 8;          // peak resident size
constexpr double LATENCY_SLACK_S = 0.005;  // a key's latency over a pass's time

// `v` with `decimals` places, as the table and the runs' arguments write it.
inline std::string fmt(double v, int decimals) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", decimals, v);
  return b;
}

struct Row {
  std::string figure;
  double value;
  std::string unit;
  double goal;   // NAN: no goal, shown for information
  bool at_most;  // goal is an upper bound (else: must equal it)
  int decimals;
  bool at_least = false;  // goal is a lower bound instead
};

}  // namespace qvx::bench
