// A network control client on loopback, as a logger or a tracker talks to
// the program's rigctld server: one command a line, its answer read whole.
// Answers are timed from the last byte sent to the last byte received.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace qvx::bench {

// A TCP port on 127.0.0.1 that nothing listens on just now.
int free_port();

class RigClient {
 public:
  // Connects, trying again while the server is not up yet.
  RigClient(int port, double timeout_s);
  ~RigClient();
  RigClient(const RigClient&) = delete;
  RigClient& operator=(const RigClient&) = delete;

  // Sends `command` and a newline and reads `lines` lines of answer;
  // throws when they do not come in time.
  std::string ask(const std::string& command, int lines = 1, double* seconds = nullptr);
  // Sends without waiting; read the answer with answer().
  void send(const std::string& command);
  std::string answer(int lines, double timeout_s);

 private:
  int fd_ = -1;
  std::string pending_;
};

// A client in a thread of its own asking `f` and `l STRENGTH` ten times a
// second, as a logger and a signal meter would.
class RigPoller {
 public:
  explicit RigPoller(int port);
  ~RigPoller();
  RigPoller(const RigPoller&) = delete;
  RigPoller& operator=(const RigPoller&) = delete;
  long answered() const { return answered_.load(); }
  long failed() const { return failed_.load(); }

 private:
  RigClient client_;
  std::atomic<bool> stop_{false};
  std::atomic<long> answered_{0}, failed_{0};
  std::thread thread_;
};

}  // namespace qvx::bench
