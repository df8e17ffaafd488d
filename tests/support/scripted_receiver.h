// A receiver that the test plays itself on a serial line it holds (a
// SerialPeer): each request frame the program sends is answered by a
// function of its bytes, from a thread of its own, so that the test can
// wait on the program's screen, output or exit meanwhile.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/serial_peer.h"

namespace e2e {

class ScriptedReceiver {
 public:
  // `request` is the frame without its preamble and FD, as hex: "80 E0 03".
  // The answer is the bytes to put on the line, "" for none.
  using Answer = std::function<std::string(const std::string& request)>;

  explicit ScriptedReceiver(Answer answer);
  ~ScriptedReceiver();
  ScriptedReceiver(const ScriptedReceiver&) = delete;
  ScriptedReceiver& operator=(const ScriptedReceiver&) = delete;

  const std::string& path() const { return peer_.path(); }
  // The requests so far that begin with `prefix` ("80 E0 7F 15" counts
  // every volume write).
  size_t count(const std::string& prefix) const;
  bool wait_count(const std::string& prefix, size_t n, milliseconds timeout = kTimeout) const;
  std::vector<std::string> requests() const;

 private:
  void run();
  void answer_new_frames();

  SerialPeer peer_;
  Answer answer_;
  size_t parsed_ = 0;  // of peer_.received(), by the thread alone
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A reply frame from the receiver: FE FE E0 80 <body> FD.
std::string reply_frame(std::initializer_list<int> body);

}  // namespace e2e
