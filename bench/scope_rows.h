// The band scope's run of the benchmark: the program sweeping the
// simulator's band (--sweep, the view on the panel) through the line tap,
// measured against the line's own limit for a tune and a signal read a
// point, from a point's reply to the screen that shows it, and its terminal
// output against the changed-cell floor.
#pragma once

#include <string>
#include <vector>

#include "bench/table.h"

namespace qvx::bench {

struct ScopeRun {
  std::string program, simulator, counter;  // counter: "" counts no allocations
  std::vector<std::string> program_args;
  double turnaround_ms = 2;
  int sweeps = 8;  // measured, of 41 points each
  std::string dir;
};

constexpr double SCOPE_POINTS_RATIO_GOAL = 0.9;  // of the line's limit
constexpr double SCOPE_TO_SCREEN_GOAL_MS = 5;
constexpr double SCOPE_FLOOR_RATIO_GOAL = 2;

void run_scope(const ScopeRun& run, std::vector<Row>& rows);

}  // namespace qvx::bench
