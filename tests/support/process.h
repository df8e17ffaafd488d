// A program without a terminal: a session of its own (no controlling
// terminal), standard input from /dev/null, standard output and error kept
// for the test to read, as a service manager would start it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/child.h"

namespace e2e {

class Process {
 public:
  Process(std::vector<std::string> argv, const Env& env = {});
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Everything it wrote so far (pumps its pipes first).
  const std::string& err();
  const std::string& out();
  // Waits until what it wrote on standard error (output) satisfies `pred`.
  bool wait_err(const std::function<bool(const std::string&)>& pred, milliseconds timeout = kTimeout);
  bool wait_out(const std::function<bool(const std::string&)>& pred, milliseconds timeout = kTimeout);
  void signal(int sig);
  bool running();
  pid_t pid() const { return pid_; }
  std::optional<Exit> wait_exit(milliseconds timeout = kTimeout);

 private:
  void pump(int timeout_ms);
  bool wait_text(const std::string& text, const std::function<bool(const std::string&)>& pred,
                 milliseconds timeout);

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string out_;
  std::string err_;
  std::optional<Exit> exit_;
};

}  // namespace e2e
