// A program run to its end with its standard output and standard error
// caught apart and its standard input on /dev/null, for the options that
// answer and leave (--help, --version, bad usage, --list-ports).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/support/child.h"

namespace e2e {

struct Finished {
  Exit exit;
  std::string out;
  std::string err;
};

// nullopt when it has not ended by the deadline (it is then killed).
std::optional<Finished> run_to_end(std::vector<std::string> argv, const Env& env = {},
                                   milliseconds timeout = kTimeout);

}  // namespace e2e
