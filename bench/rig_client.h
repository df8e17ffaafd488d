// A client in a thread of its own asking the program's rigctld server for
// `f` and `l STRENGTH` ten times a second, as a logger and a signal meter
// would, through the end-to-end harness's network client.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "tests/support/rig_client.h"

namespace qvx::bench {

// Connects, trying again while the server is not up yet; throws when it
// never is.
std::unique_ptr<e2e::NetClient> connect_rigctld(int port, double timeout_s);

class RigPoller {
 public:
  explicit RigPoller(int port);
  ~RigPoller();
  RigPoller(const RigPoller&) = delete;
  RigPoller& operator=(const RigPoller&) = delete;
  long answered() const { return answered_.load(); }
  long failed() const { return failed_.load(); }

 private:
  std::unique_ptr<e2e::NetClient> client_;
  std::atomic<bool> stop_{false};
  std::atomic<long> answered_{0}, failed_{0};
  std::thread thread_;
};

}  // namespace qvx::bench
