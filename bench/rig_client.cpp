/*
 * Retries a local connection until a deadline, then polls over it from a thread that counts each
 * round of two queries once, as answered or failed.
 */
#include "bench/rig_client.h"

#include <stdexcept>

#include "bench/processes.h"

namespace qvx::bench {
namespace {

constexpr double POLL_PERIOD_S = 0.1;
constexpr e2e::milliseconds ANSWER_TIMEOUT{2000};

}  // namespace

std::unique_ptr<e2e::NetClient> connect_rigctld(int port, double timeout_s) {
  double deadline = now_s() + timeout_s;
  for (;;) {
    try {
      return std::make_unique<e2e::NetClient>("127.0.0.1", port);
    } catch (const std::exception&) {
      if (now_s() > deadline) throw std::runtime_error("the rigctld server never answered on its port");
      sleep_s(0.05);
    }
  }
}

RigPoller::RigPoller(int port) : client_(connect_rigctld(port, 5)) {
  thread_ = std::thread([this] {
    double next = now_s();
    while (!stop_) {
      // Each reply is read before the next query goes out, and the first failure skips the rest of
      // the round.
      bool ok = client_->send("f\n") && client_->line(ANSWER_TIMEOUT) && client_->send("l STRENGTH\n") &&
                client_->line(ANSWER_TIMEOUT);
      ++(ok ? answered_ : failed_);
      // Stepping from the schedule, not from the present time, keeps the rate: a 30 ms round
      // sleeps 70 ms.
      next += POLL_PERIOD_S;
      sleep_s(next - now_s());
    }
  });
}

RigPoller::~RigPoller() {
  stop_ = true;
  thread_.join();
}

}  // namespace qvx::bench
