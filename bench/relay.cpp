#include "bench/relay.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "bench/processes.h"

namespace qvx::bench {
namespace {

constexpr uint8_t PREAMBLE = 0xFE;
constexpr uint8_t END = 0xFD;

void make_raw(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  tcsetattr(fd, TCSANOW, &t);
}

void write_all(int fd, const uint8_t* data, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, data, n);
    if (w > 0) {
      data += w;
      n -= static_cast<size_t>(w);
    } else if (w < 0 && errno != EINTR && errno != EAGAIN) {
      return;  // the other side has gone: the bytes are lost, as on a cut wire
    } else if (w < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 10);
    }
  }
}

}  // namespace

Relay::Relay(const std::string& line_path) {
  if (openpty(&master_, &slave_hold_, nullptr, nullptr, nullptr) != 0)
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  make_raw(slave_hold_);
  path_ = ttyname(slave_hold_);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_hold_, F_SETFD, FD_CLOEXEC);
  line_ = open(line_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (line_ < 0) throw std::runtime_error(line_path + ": " + std::strerror(errno));
  // The line for the relay alone, as the program would hold it: flock keeps
  // out those that ask, TIOCEXCL those that do not (root excepted).
  if (flock(line_, LOCK_EX | LOCK_NB) != 0 || ioctl(line_, TIOCEXCL) != 0)
    throw std::runtime_error(line_path + ": in use by another program");
  make_raw(line_);
  thread_ = std::thread([this] { run(); });
}

Relay::~Relay() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  close(master_);
  close(slave_hold_);
  ioctl(line_, TIOCNXCL);  // the flag outlives this descriptor: the simulator holds the line open
  close(line_);
}

void Relay::run() {
  uint8_t buf[4096];
  while (!stop_) {
    pollfd p[2] = {{master_, POLLIN, 0}, {line_, POLLIN, 0}};
    // The 50 ms limit lets an idle thread see stop_ soon, so the destructor's join does not hang
    // on a quiet line.
    if (poll(p, 2, 50) <= 0) continue;
    if (p[0].revents & POLLIN) {
      ssize_t n = read(master_, buf, sizeof buf);
      // Taken before the write, which may wait. All bytes of one read share this time, so a frame
      // read whole has equal first and last times.
      double t = now_s();
      if (n > 0) {
        write_all(line_, buf, static_cast<size_t>(n));
        take(requests_, frames_, buf, static_cast<size_t>(n), t);
      }
    }
    if (p[1].revents & POLLIN) {
      ssize_t n = read(line_, buf, sizeof buf);
      double t = now_s();
      if (n > 0) {
        write_all(master_, buf, static_cast<size_t>(n));
        take(replies_in_, replies_, buf, static_cast<size_t>(n), t);
      }
    }
  }
}

// The first FE of a preamble starts a frame and its time; every further FE
// starts the body over, as the receiver counts it.
void Relay::take(Assembler& a, std::vector<Frame>& into, const uint8_t* data, size_t n, double t) {
  // FE FE 03 FD leaves the body 03 FD, timed from the first FE; another FE straight after the 03
  // would drop it and set a new start time.
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = data[i];
    if (b == PREAMBLE) {
      if (!a.after_preamble) a.start_s = t;
      a.after_preamble = true;
      a.in_frame = true;
      a.body.clear();
      continue;
    }
    a.after_preamble = false;
    if (!a.in_frame) continue;
    a.body.push_back(b);
    if (b == END) {
      std::lock_guard<std::mutex> lock(mu_);
      into.push_back({a.start_s, t, a.body});
      a.in_frame = false;
    }
  }
}

std::vector<Relay::Frame> Relay::frames_since(size_t from) {
  std::lock_guard<std::mutex> lock(mu_);
  // With five frames kept, from = 3 copies out the last two and from = 5 gives none.
  if (from >= frames_.size()) return {};
  return {frames_.begin() + static_cast<long>(from), frames_.end()};
}

std::vector<Relay::Frame> Relay::replies_since(size_t from) {
  std::lock_guard<std::mutex> lock(mu_);
  if (from >= replies_.size()) return {};
  return {replies_.begin() + static_cast<long>(from), replies_.end()};
}

size_t Relay::frame_count() {
  std::lock_guard<std::mutex> lock(mu_);
  return frames_.size();
}

size_t Relay::reply_count() {
  std::lock_guard<std::mutex> lock(mu_);
  return replies_.size();
}

}  // namespace qvx::bench
