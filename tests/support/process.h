// A program without a terminal: a session of its own (no controlling
// terminal), standard input from /dev/null, standard output and error kept
// for the test to read, as a service manager would start it; or, for the
// tests of how it copes, any of the three closed or given a descriptor of
// the test's own.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child.h"

namespace e2e {

// Standard input, output and error of the child: DEFAULT (input from
// /dev/null; output and error into pipes the test reads), CLOSED, or a
// descriptor of the test's, which the child gets in that place.
struct Stdio {
  static constexpr int DEFAULT = -1;
  static constexpr int CLOSED = -2;
  int in = DEFAULT;
  int out = DEFAULT;
  int err = DEFAULT;
};

class Process {
 public:
  Process(std::vector<std::string> argv, const Env& env = {}, Stdio stdio = {});
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Everything it wrote so far (pumps its pipes first; "" for a stream
  // that is not the test's pipe).
  const std::string& err();
  const std::string& out();
  // Waits until what it wrote on standard error (output) satisfies `pred`.
  bool wait_err(const std::function<bool(const std::string&)>& pred, milliseconds timeout = kTimeout);
  bool wait_out(const std::function<bool(const std::string&)>& pred, milliseconds timeout = kTimeout);
  void signal(int sig) { child_.signal(sig); }
  bool running() { return child_.running(); }
  pid_t pid() const { return child_.pid(); }
  std::optional<Exit> wait_exit(milliseconds timeout = kTimeout);

 private:
  void pump(int timeout_ms);
  bool wait_text(const std::string& text, const std::function<bool(const std::string&)>& pred,
                 milliseconds timeout);

  Child child_;  // killed on the way out if it has not ended
  std::string out_;
  std::string err_;
};

}  // namespace e2e
