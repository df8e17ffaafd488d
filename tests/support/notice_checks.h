// Checks of the notice line's messages that name a COM port and its
// device: "COM1 /dev/ttyUSB0: CAUSE" within the line's 75 columns, the
// device's path whole or, where the whole would not fit, its end after
// "...". Holds for the serial device's notices and the search's alike.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace notice {

constexpr size_t WIDTH = 75;

inline ::testing::AssertionResult names_device(const std::string& text, int com, const std::string& path,
                                               const std::string& cause) {
  const std::string head = "COM" + std::to_string(com) + " ", tail = ": " + cause;
  auto fail = [&] {
    return ::testing::AssertionFailure()
           << "\"" << text << "\" does not name COM" << com << " " << path << " with \"" << cause << "\"";
  };
  if (text.size() > WIDTH || text.rfind(head, 0) != 0 || text.size() < head.size() + tail.size() ||
      text.substr(text.size() - tail.size()) != tail)
    return fail();
  const std::string shown = text.substr(head.size(), text.size() - head.size() - tail.size());
  if (shown == path) return ::testing::AssertionSuccess();
  bool too_long = head.size() + path.size() + tail.size() > WIDTH;
  size_t kept = shown.size() >= 3 ? shown.size() - 3 : 0;
  if (too_long && shown.rfind("...", 0) == 0 && kept > 0 && kept < path.size() &&
      path.substr(path.size() - kept) == shown.substr(3))
    return ::testing::AssertionSuccess();
  return fail();
}

// How a notice names this test's own process as the holder of a device:
// "in use by qvx_e2e_tests (pid 1234)", its command name from /proc.
inline std::string in_use_by_this_process() {
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  return "in use by " + name + " (pid " + std::to_string(getpid()) + ")";
}

}  // namespace notice
