/*
 * Finds rigctl on the PATH and runs it against a server, or talks to that server over a plain TCP
 * socket with deadlines. The socket stops blocking once connected: send() polls for room, while
 * line() and closed_by_server() both read through fill(), which appends to pending_. Text that
 * line() has not used yet waits there for its next call. ended_ tells a finished connection from a
 * mere timeout.
 */
#include "tests/support/rig_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "tests/support/command.h"

namespace e2e {
namespace {

// Takes numeric addresses only, IPv4 tried before IPv6; no name is looked up, so "localhost" gives
// false. `len` is the size for the family found, as connect needs it.
bool parse_address(const std::string& host, int port, sockaddr_storage& sa, socklen_t& len) {
  std::memset(&sa, 0, sizeof sa);
  auto* v4 = reinterpret_cast<sockaddr_in*>(&sa);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&sa);
  if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    len = sizeof *v4;
    return true;
  }
  if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    len = sizeof *v6;
    return true;
  }
  return false;
}

}  // namespace

std::string program_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // An empty PATH entry stands for the current directory: "/usr/bin::/bin" makes "./rigctl" the
    // second candidate.
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

std::string rigctl_path() { return program_path("rigctl"); }

int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  // sin_port is still 0 here, so bind lets the kernel pick the port and getsockname reads the
  // choice back into `sa`.
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
    throw std::runtime_error(std::string("free_port: ") + strerror(errno));
  close(fd);
  return ntohs(sa.sin_port);
}

RigctlRun run_rigctl(const std::string& host, int port, const std::vector<std::string>& args,
                     milliseconds timeout) {
  std::vector<std::string> argv = {rigctl_path(), "-m", "2", "-r", host + ":" + std::to_string(port)};
  argv.insert(argv.end(), args.begin(), args.end());
  std::optional<Finished> f = run_to_end(argv, {}, timeout);
  if (!f) return {};  // hung, and killed
  return {f->out, f->err, f->exit};
}

NetClient::NetClient(const std::string& host, int port, int receive_buffer) {
  sockaddr_storage sa;
  socklen_t len;
  if (!parse_address(host, port, sa, len)) throw std::runtime_error("not an address: " + host);
  fd_ = socket(sa.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error(std::string("socket: ") + strerror(errno));
  // Set before connect, because TCP settles its window scaling from the buffer size during the
  // handshake.
  if (receive_buffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&sa), len) != 0) {
    // Saved first, since close may change errno. The close is needed here because no destructor
    // runs when a constructor throws.
    int e = errno;
    close(fd_);
    throw std::runtime_error("connect " + host + ":" + std::to_string(port) + ": " + strerror(e));
  }
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

NetClient::~NetClient() {
  if (fd_ >= 0) close(fd_);
}

bool NetClient::send(const std::string& bytes) {
  size_t done = 0;
  auto deadline = Clock::now() + kTimeout;
  while (done < bytes.size()) {
    // With MSG_NOSIGNAL a vanished peer gives EPIPE, hence false, where SIGPIPE would end the
    // whole test process.
    ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (Clock::now() >= deadline) return false;
    pollfd p{fd_, POLLOUT, 0};
    poll(&p, 1, 50);
  }
  return true;
}

void NetClient::shut_write() { shutdown(fd_, SHUT_WR); }

void NetClient::close_now() {
  if (fd_ >= 0) close(fd_);
  // Keeps the destructor from closing the number again after it may have been reused. Lines
  // already in pending_ can still be taken.
  fd_ = -1;
  ended_ = true;
}

// Returns true after one successful read, which may hold part of a line or several. It reads
// before looking at the clock, so bytes already there are taken even past the deadline.
bool NetClient::fill(Clock::time_point deadline) {
  for (;;) {
    char buf[4096];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n > 0) {
      pending_.append(buf, static_cast<size_t>(n));
      return true;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      ended_ = true;
      return false;
    }
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    poll(&p, 1, static_cast<int>(left));
  }
}

std::optional<std::string> NetClient::line(milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    size_t nl = pending_.find('\n');
    if (nl != std::string::npos) {
      std::string l = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return l;
    }
    if (!fill(deadline)) return std::nullopt;
  }
}

bool NetClient::closed_by_server(milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!ended_) {
    pending_.clear();
    // fill() gives false both at the deadline and at the end; only ended_ separates them. A
    // connection error sets ended_ too, so a reset counts as closed.
    if (!fill(deadline) && !ended_) return false;
  }
  return true;
}

}  // namespace e2e
