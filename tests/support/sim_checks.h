// The simulator's control lines as a test's assertion.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/simulator.h"

namespace e2e {

// Sends each control line in turn; fails with the first one the simulator
// did not take, and its answer.
inline ::testing::AssertionResult sim_commands(Simulator& sim, const std::vector<std::string>& lines) {
  std::string why = sim.commands(lines);
  return why.empty() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << why;
}

}  // namespace e2e
