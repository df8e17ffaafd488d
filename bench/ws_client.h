// A WebSocket client standing in for a browser (RFC 6455): the page's
// socket at /ws with its subprotocol and Origin, the messages the program
// pushes read as they come, each with the time its last byte was read.
#pragma once

#include <string>

namespace qvx::bench {

class WsClient {
 public:
  // Connects and upgrades; throws when the server does not take it.
  explicit WsClient(int port);
  ~WsClient();
  WsClient(const WsClient&) = delete;
  WsClient& operator=(const WsClient&) = delete;

  // The next text message within `timeout_s`; false when none came. `at`:
  // CLOCK_MONOTONIC when its last byte was read.
  bool next(std::string& text, double& at, double timeout_s);
  // Reads and drops what has come, without waiting.
  void drain();
  bool send(const std::string& text);

 private:
  bool fill(double deadline);  // more bytes into buffer_, false at the deadline or the end
  int fd_ = -1;
  std::string buffer_;
};

}  // namespace qvx::bench
