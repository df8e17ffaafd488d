#include "bench/rig_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "bench/processes.h"

namespace qvx::bench {
namespace {

constexpr double POLL_PERIOD_S = 0.1;
constexpr double ANSWER_TIMEOUT_S = 2;

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

}  // namespace

int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = loopback(0);
  socklen_t len = sizeof a;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error(std::string("no free port: ") + std::strerror(errno));
  close(fd);
  return ntohs(a.sin_port);
}

RigClient::RigClient(int port, double timeout_s) {
  double deadline = now_s() + timeout_s;
  for (;;) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(port);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) break;
    close(fd_);
    fd_ = -1;
    if (now_s() > deadline) throw std::runtime_error("the rigctld server never answered on its port");
    sleep_s(0.05);
  }
  int one = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

RigClient::~RigClient() {
  if (fd_ >= 0) close(fd_);
}

void RigClient::send(const std::string& command) {
  std::string line = command + "\n";
  if (write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    throw std::runtime_error("rigctld client: cannot send");
}

std::string RigClient::answer(int lines, double timeout_s) {
  double deadline = now_s() + timeout_s;
  size_t end = 0;
  for (int seen = 0;;) {
    size_t eol = pending_.find('\n', end);
    if (eol != std::string::npos) {
      end = eol + 1;
      if (++seen == lines) break;
      continue;
    }
    double left = deadline - now_s();
    if (left <= 0) throw std::runtime_error("rigctld client: no answer");
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) throw std::runtime_error("rigctld client: the server closed the connection");
    pending_.append(buf, static_cast<size_t>(n));
  }
  std::string out = pending_.substr(0, end);
  pending_.erase(0, end);
  return out;
}

std::string RigClient::ask(const std::string& command, int lines, double* seconds) {
  send(command);
  double sent = now_s();
  std::string a = answer(lines, ANSWER_TIMEOUT_S);
  if (seconds) *seconds = now_s() - sent;
  return a;
}

RigPoller::RigPoller(int port) : client_(port, 5) {
  thread_ = std::thread([this] {
    double next = now_s();
    while (!stop_) {
      try {
        client_.ask("f");
        client_.ask("l STRENGTH");
        ++answered_;
      } catch (const std::exception&) {
        ++failed_;
      }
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
