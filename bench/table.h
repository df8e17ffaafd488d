// A row of the benchmark's table: a figure, what was measured and its goal.
#pragma once

#include <string>

namespace qvx::bench {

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
