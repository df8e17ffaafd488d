// The network server measured side by side with Hamlib's rigctld -m 1 (a
// server with no radio at all) where rigctld is installed: pipelined `f`
// answers a second, the `+f +m +v` line CQRLOG polls with, a client's `F`
// to its frame on the line against that frame's floor, and a hundred
// clients polling `f` and `l STRENGTH` ten times a second.
#pragma once

#include <string>
#include <vector>

namespace qvx::bench {

struct NetRow {
  std::string figure;
  double value;
  std::string unit;
  double goal;  // NAN: none; otherwise an upper bound
  int decimals;
};

struct NetSetup {
  std::string program, simulator;
  std::vector<std::string> program_args;
  double turnaround_ms;
  double pass_s;  // a polling pass with the squelch closed
  int passes;     // passes measured with the hundred clients
  unsigned seed;
};

std::vector<NetRow> measure_rigctl_rows(const NetSetup& setup);

}  // namespace qvx::bench
