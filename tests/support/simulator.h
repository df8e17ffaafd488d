// The receiver simulator as a child process: it plays the receiver on a
// pseudo-terminal of its own, announced on its first output line
// ("pty /dev/pts/N"), and takes control lines on its standard input
// ("silent on", "stats", ...), answering each with one line on its standard
// output. Every frame on the line is traced to a file the test can read.
// The benchmark and the soak run use it too.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child.h"

namespace e2e {

#ifndef QVX_SIM
#error "QVX_SIM must name the simulator binary"
#endif

// Which simulator, and whether its frames are traced.
struct SimulatorSetup {
  std::string program = QVX_SIM;
  // To a temporary file of its own, or to the file `args` name after
  // --trace (left in place); false: no trace at all (the benchmark's
  // yardstick, whose simulator is to do no more than the line needs).
  bool traced = true;
  milliseconds timeout = kTimeout;  // for the pty line
};

class Simulator {
 public:
  // Starts the simulator with `args` and waits for its pty line; throws
  // when it does not come.
  explicit Simulator(std::vector<std::string> args = {}, const SimulatorSetup& setup = {});
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  const std::string& pty() const { return pty_; }

  void send(const std::string& line);  // a control line; the newline is added
  // The next output line not yet read, nullopt at the deadline.
  std::optional<std::string> read_line(milliseconds timeout = kTimeout);
  // Reads lines until one satisfies `pred`, which is returned.
  std::optional<std::string> wait_line(const std::function<bool(const std::string&)>& pred,
                                       milliseconds timeout = kTimeout);
  // Sends a control line and returns its one-line answer ("ok", "error: ...").
  std::optional<std::string> command(const std::string& line, milliseconds timeout = kTimeout);
  // Sends each line in turn; "" when every one answered "ok", else the first
  // line that did not, with its answer.
  std::string commands(const std::vector<std::string>& lines);

  // Its counters, from the answer to "stats"; nullopt when none came.
  struct Stats {
    uint64_t status = 0, requests = 0, rx_bytes = 0, tx_bytes = 0, frames_in = 0, frames_out = 0;
  };
  std::optional<Stats> stats();

  pid_t pid() const { return child_.pid(); }

  // The trace: one line per frame, "0.412000 -> 80 E0 7F 05   read status" for
  // what the program sent, "<-" for the replies.
  std::string trace() const;
  bool wait_trace(const std::function<bool(const std::string&)>& pred, milliseconds timeout = kTimeout);
  // Lines of the trace that the program sent, from the request bytes on
  // (the part after "-> "), in order.
  std::vector<std::string> requests() const;
  // The index of the first request from the `after`th on that is `frame`
  // ("80 E0 06 06") whole, not only the start of a longer frame; SIZE_MAX
  // when there is none.
  size_t find_request(const std::string& frame, size_t after = 0) const;
  // Waits until the program has sent `n` requests more than it had now.
  bool wait_requests(size_t n, milliseconds timeout = kTimeout);
  // The last `lines` lines of the trace, for a failing test's message.
  std::string trace_tail(int lines) const;

  // Closes its input and waits for it to end; kills it after `timeout`.
  std::optional<Exit> stop(milliseconds timeout = milliseconds(3000));

 private:
  bool fill(Clock::time_point deadline);

  Launch launch(std::vector<std::string> args, const SimulatorSetup& setup);

  std::string trace_path_;  // "" when it is not traced
  bool own_trace_ = false;  // a temporary file, removed at the end
  Child child_;
  std::string pending_;
  std::vector<std::string> lines_;
  size_t next_ = 0;
  std::string pty_;
  bool stopped_ = false;
};

}  // namespace e2e
