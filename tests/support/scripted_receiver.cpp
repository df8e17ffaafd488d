/*
 * Plays the receiver from its own thread: run() waits for bytes on the peer, and
 * answer_new_frames() cuts them into frames, records each as hex and writes back what the answer
 * function returns. The test's thread reads only the recorded requests, under mutex_. The answer
 * function runs on the receiver's thread, so state it shares with the test needs its own guarding.
 */
#include "tests/support/scripted_receiver.h"

namespace e2e {

std::string reply_frame(std::initializer_list<int> body) {
  std::string f = bytes({0xFE, 0xFE, 0xE0, 0x80});
  for (int b : body) f += static_cast<char>(b);
  return f + '\xFD';
}

ScriptedReceiver::ScriptedReceiver(Answer answer) : answer_(std::move(answer)) {
  // Started last, when the members that run() uses are built.
  thread_ = std::thread([this] { run(); });
}

ScriptedReceiver::~ScriptedReceiver() {
  // run() looks at stop_ between short waits, so join returns soon; the members must outlive the
  // thread.
  stop_ = true;
  thread_.join();
}

void ScriptedReceiver::run() {
  while (!stop_) {
    peer_.wait_for([&](const std::string& r) { return r.size() > parsed_; }, milliseconds(20));
    answer_new_frames();
  }
}

// A frame starts at its last FE and ends at the first FD after it; bytes
// before an FE are passed over.
void ScriptedReceiver::answer_new_frames() {
  const std::string rx = peer_.received();
  for (;;) {
    size_t fe = rx.find('\xFE', parsed_);
    if (fe == std::string::npos) {
      parsed_ = rx.size();
      return;
    }
    size_t start = rx.find_first_not_of('\xFE', fe);
    size_t fd = start == std::string::npos ? std::string::npos : rx.find('\xFD', start);
    if (fd == std::string::npos) return;  // the rest is still coming
    // For FE FE 80 E0 03 FD from 0, `start` is 2, `fd` 5 and parsed_ becomes 6; the request is "80
    // E0 03".
    parsed_ = fd + 1;
    std::string request = hex(std::string_view(rx).substr(start, fd - start));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
    }
    // Called without the lock, so an answer function may itself call count().
    std::string reply = answer_(request);
    if (!reply.empty()) peer_.write(reply);
  }
}

size_t ScriptedReceiver::count(const std::string& prefix) const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const std::string& r : requests_) n += r.rfind(prefix, 0) == 0;
  return n;
}

bool ScriptedReceiver::wait_count(const std::string& prefix, size_t n, milliseconds timeout) const {
  auto deadline = Clock::now() + timeout;
  while (count(prefix) < n) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

std::vector<std::string> ScriptedReceiver::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

}  // namespace e2e
