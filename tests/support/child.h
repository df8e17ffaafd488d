// Child processes of the end-to-end tests: environment building, start with
// a parent-death signal (a crashed or killed test leaves no program behind),
// waiting with a deadline and forced clean-up.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Generous: the suite runs in parallel, sometimes under the sanitizers.
constexpr milliseconds kTimeout{10000};

// Name/value pairs set in a child's environment. A pair with an empty value
// removes the variable; of a name given twice the last pair counts.
using Env = std::vector<std::pair<std::string, std::string>>;

// The test process's own environment with `overrides` applied, as the
// "NAME=value" strings execve wants.
std::vector<std::string> make_environment(const Env& overrides);

// Pointers into `strings` ending in nullptr, for execve.
std::vector<char*> c_strings(std::vector<std::string>& strings);

// Called in the child right after fork: dies with the test process, default
// signal dispositions and an empty signal mask.
void prepare_child();

// How a child ended, from a wait status.
struct Exit {
  bool exited = false;  // ended through exit(), with `code`
  int code = -1;
  int signal = 0;  // killed by this signal
};
Exit decode_wait_status(int status);

// Reaps `pid` if it ended before `deadline`; nullopt if it still runs.
std::optional<Exit> wait_child(pid_t pid, Clock::time_point deadline);

// SIGKILL and reap; for destructors.
void kill_child(pid_t pid);

std::string describe(const Exit& e);

}  // namespace e2e
