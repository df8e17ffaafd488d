// The far end of a serial line that the test holds itself: a pty pair in raw
// mode whose slave path the program is given as a COM port. The test reads
// what the program transmits, with the time each byte arrived, and writes
// the receiver's side.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child.h"

namespace e2e {

// Bytes as a string, for find() and readable comparisons.
std::string bytes(std::initializer_list<int> b);
std::string hex(std::string_view b);

class SerialPeer {
 public:
  SerialPeer();
  ~SerialPeer();
  SerialPeer(const SerialPeer&) = delete;
  SerialPeer& operator=(const SerialPeer&) = delete;

  const std::string& path() const { return path_; }

  // Everything received so far.
  const std::string& received();
  // Moments at which each non-overlapping occurrence of `pattern` in the
  // received bytes was complete.
  std::vector<Clock::time_point> arrivals(std::string_view pattern);
  size_t occurrences(std::string_view pattern);
  bool wait_for(const std::function<bool(const std::string&)>& pred, milliseconds timeout = kTimeout);
  // Waits until `pattern` has arrived `n` times in all.
  bool wait_count(std::string_view pattern, size_t n, milliseconds timeout = kTimeout);

  void write(std::string_view b);

 private:
  void pump();

  int master_ = -1;
  int slave_ = -1;  // kept open: the line stays up while the program reopens it
  std::string path_;
  std::string received_;
  std::vector<Clock::time_point> times_;  // arrival of each received byte
};

}  // namespace e2e
