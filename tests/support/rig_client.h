// Clients of the program's rigctld-compatible server: Hamlib's own rigctl
// (model 2, the network client) as a child process, and a plain TCP client
// the test writes lines to itself, for what rigctl never sends.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/support/child.h"

namespace e2e {

// Where the program `name` is on the PATH, or "" when it is not installed.
std::string program_path(const std::string& name);
// Where rigctl is, or "" when it is not installed.
std::string rigctl_path();

// A loopback port that was free a moment ago (bound with port 0 and let go).
int free_port();

struct RigctlRun {
  std::string out;  // what rigctl printed on standard output
  std::string err;
  std::optional<Exit> exit;  // nullopt: killed at the deadline
};
// rigctl -m 2 -r HOST:PORT ARGS..., to its end or the deadline.
RigctlRun run_rigctl(const std::string& host, int port, const std::vector<std::string>& args,
                     milliseconds timeout = kTimeout);

class NetClient {
 public:
  // Connects to `host` (IPv4 or IPv6 address) and `port`; `receive_buffer` > 0
  // makes the socket's receive buffer that small first. Throws on failure.
  NetClient(const std::string& host, int port, int receive_buffer = 0);
  ~NetClient();
  NetClient(const NetClient&) = delete;
  NetClient& operator=(const NetClient&) = delete;

  // Sends everything; false when the server has gone.
  bool send(const std::string& bytes);
  // Shuts the sending side, as `nc -N` does at the end of its input; the
  // answers can still be read.
  void shut_write();
  // Closes the socket at once, as a script that writes and leaves does.
  void close_now();
  // The next line without its newline; nullopt at the deadline or the end.
  std::optional<std::string> line(milliseconds timeout = kTimeout);
  // True once the server has closed the connection (what it sent before
  // is read and dropped on the way); false at the deadline.
  bool closed_by_server(milliseconds timeout = kTimeout);

 private:
  bool fill(Clock::time_point deadline);

  int fd_ = -1;
  std::string pending_;
  bool ended_ = false;
};

}  // namespace e2e
