// The web panel measured from outside, with WebSocket clients standing in
// for browsers: a reply's value in the browser after its last byte on the
// line; the program with 16 browsers beside the same program with none,
// each on a lively simulated channel: processor time, line efficiency and
// heap allocations a pass.
#pragma once

#include <string>
#include <vector>

#include "bench/rigctl_rows.h"

namespace qvx::bench {

struct WebSetup {
  std::string program, simulator;
  std::vector<std::string> program_args;
  std::string counter;  // the allocation counter library; "": count nothing
  std::string dir;      // for the traces and the counters' pages
  double turnaround_ms;
  double pass_s;  // a polling pass with the squelch closed
  int passes;     // passes measured side by side
  double efficiency_goal, cpu_ratio_goal;
  unsigned seed;
};

std::vector<NetRow> measure_web_rows(const WebSetup& setup);

}  // namespace qvx::bench
