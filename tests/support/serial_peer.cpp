/*
 * Holds both ends of a pty and keeps each byte the program sends with its arrival time. Reading
 * happens only in pump(), which the queries and waits call first, so a time is when the byte was
 * read here. received_ and times_ grow together, one time per byte. Nothing locks, so one thread
 * at a time must do the reading.
 */
#include "tests/support/serial_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace e2e {

std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += static_cast<char>(v);
  return s;
}

std::string hex(std::string_view b) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  // unsigned char keeps bytes from 80 up positive, so both shifts index within `digits`.
  for (unsigned char c : b) {
    if (!s.empty()) s += ' ';
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

SerialPeer::SerialPeer() {
  char name[256] = {};
  if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
    throw std::runtime_error(std::string("openpty: ") + strerror(errno));
  path_ = name;
  termios t{};
  tcgetattr(slave_, &t);
  // Raw mode stops the terminal layer from echoing, translating bytes or holding them back until a
  // newline.
  cfmakeraw(&t);
  cfsetspeed(&t, B9600);
  tcsetattr(slave_, TCSANOW, &t);
  // pump() reads until nothing is left, which would hang on a blocking descriptor.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

SerialPeer::~SerialPeer() {
  close(master_);
  close(slave_);
}

void SerialPeer::pump() {
  char buf[4096];
  for (;;) {
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return;
    received_.append(buf, static_cast<size_t>(n));
    times_.insert(times_.end(), static_cast<size_t>(n), Clock::now());
  }
}

const std::string& SerialPeer::received() {
  pump();
  return received_;
}

std::vector<Clock::time_point> SerialPeer::arrivals(std::string_view pattern) {
  pump();
  std::vector<Clock::time_point> out;
  // "ABAB" searched for "AB" gives the times of bytes 1 and 3. An empty pattern gives none.
  for (size_t at = received_.find(pattern); at != std::string::npos && !pattern.empty();
       at = received_.find(pattern, at + pattern.size()))
    out.push_back(times_[at + pattern.size() - 1]);
  return out;
}

size_t SerialPeer::occurrences(std::string_view pattern) { return arrivals(pattern).size(); }

bool SerialPeer::wait_for(const std::function<bool(const std::string&)>& pred, milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    pump();
    if (pred(received_)) return true;
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{master_, POLLIN, 0};
    // Capped at 20 ms, so a predicate that depends on more than new bytes is still retried.
    poll(&p, 1, static_cast<int>(std::min<long>(left, 20)));
  }
}

bool SerialPeer::wait_count(std::string_view pattern, size_t n, milliseconds timeout) {
  return wait_for([&](const std::string&) { return occurrences(pattern) >= n; }, timeout);
}

void SerialPeer::write(std::string_view b) {
  while (!b.empty()) {
    ssize_t n = ::write(master_, b.data(), b.size());
    if (n < 0) {
      if (errno != EAGAIN && errno != EINTR) return;
      pollfd p{master_, POLLOUT, 0};
      poll(&p, 1, 20);
      continue;
    }
    b.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace e2e
