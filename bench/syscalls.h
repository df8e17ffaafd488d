// The system calls of a running process over a window, counted by strace
// attached to it (-c: a count per call, no trace). Attaching slows the
// process, so the window is for counting only, never for timing.
#pragma once

#include <sys/types.h>

#include <string>

#include "tests/support/child.h"

namespace qvx::bench {

class SyscallCount {
 public:
  // Attaches and returns once strace has the process.
  SyscallCount(pid_t pid, const std::string& out_file);
  ~SyscallCount();
  SyscallCount(const SyscallCount&) = delete;
  SyscallCount& operator=(const SyscallCount&) = delete;

  struct Result {
    long total = 0;
    long waits = 0;   // poll, ppoll, select and the like: each a return from waiting
    std::string top;  // the most frequent calls, "poll 102, read 104, ..."
  };
  // Detaches and reads the counts.
  Result stop();

 private:
  e2e::Child strace_;
  std::string file_;
};

}  // namespace qvx::bench
