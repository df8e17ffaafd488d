// The benchmark's runs of the program's scanner: channels a second while
// it scans a quiet list, search steps a second, a list of mixed modes,
// each against the line's own limit for the exchanges it needs; processor
// time beside the minimal worker scanning the same way; heap allocations a
// channel; the resident size with 10 000 channels loaded and the time to
// load them; the step keys' latency to the line.
#pragma once

#include <string>
#include <vector>

#include "bench/table.h"

namespace qvx::bench {

struct ScanBench {
  std::string program, simulator, counter, worker;
  std::vector<std::string> program_args;
  double turnaround_ms = 2;
  int channels = 300;  // channel visits measured in each scan
  int keys = 100;      // step keys timed
  unsigned seed = 1;
};

// `pass_s`: a polling pass with the squelch closed, for the key latency's
// goal, as the panel's keys have it; 0: the step keys are not timed.
void run_scan(const ScanBench& bench, const std::string& dir, double pass_s, std::vector<Row>& rows);

}  // namespace qvx::bench
