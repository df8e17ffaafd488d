// The real network face on loopback: a client that shuts its side is
// ended, not gone, and still reads its answers; one that closes is read to
// its end; handles are not given twice; where a listener counts as
// loopback (an IPv4-mapped address included); and the places: every one up
// to NET_MAX_CLIENTS and the one more, with the descriptors they need.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace qvx {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(10);

// A blocking IPv4 client of 127.0.0.1:port.
int connect_to(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

void send_all(int fd, const std::string& text) {
  ASSERT_EQ(send(fd, text.data(), text.size(), 0), ssize_t(text.size()));
}

// What the client reads until the server closes, or the deadline.
std::string read_to_end(int fd) {
  std::string got;
  auto end = Clock::now() + kDeadline;
  while (Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[256];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// The next client the platform takes, waiting for it as the loop would.
int accept_one() {
  auto end = Clock::now() + kDeadline;
  while (Clock::now() < end) {
    if (int h = net_accept(); h != 0) return h;
    std::this_thread::sleep_for(std::chrono::milliseconds(6));  // past the face's look interval
  }
  return 0;
}

// Reads until `client` says it sends no more or has gone: the bytes, and
// the last result.
std::pair<std::string, int> read_until_end(int client) {
  std::string got;
  auto end = Clock::now() + kDeadline;
  while (Clock::now() < end) {
    char buf[256];
    int n = net_read(client, buf, sizeof buf);
    if (n < 0) return {got, n};
    if (n > 0) got.append(buf, static_cast<size_t>(n));
    if (n == 0) {
      net_accept();  // lets the face look at the sockets
      std::this_thread::sleep_for(std::chrono::milliseconds(6));
    }
  }
  return {got, 0};
}

class RealNet : public ::testing::Test {
 protected:
  void TearDown() override {
    net_stop();
    for (int fd : fds) close(fd);
  }
  int listen_on(const char* address) {
    char why[128] = "";
    int port = net_listen(address, 0, why, sizeof why);
    EXPECT_GT(port, 0) << address << ": " << why;
    return port;
  }
  int client(int port) {
    int fd = connect_to(port);
    if (fd >= 0) fds.push_back(fd);
    return fd;
  }
  std::vector<int> fds;
};

// `echo F 146520000 | nc -N`: the lines, then the end of the client's input;
// the answer still reaches it, and closing sends the end back.
TEST_F(RealNet, AClientThatShutsItsSideIsEndedAndStillReadsItsAnswer) {
  int port = listen_on("127.0.0.1");
  int fd = client(port);
  ASSERT_GE(fd, 0);
  send_all(fd, "F 146520000\n");
  ASSERT_EQ(shutdown(fd, SHUT_WR), 0);
  int h = accept_one();
  ASSERT_GT(h, 0);
  auto [got, end] = read_until_end(h);
  EXPECT_EQ(got, "F 146520000\n");
  EXPECT_EQ(end, NET_ENDED);
  char buf[8];
  EXPECT_EQ(net_read(h, buf, sizeof buf), NET_ENDED) << "every later read says so too";
  EXPECT_EQ(net_send(h, "RPRT 0\n", 7), NET_SENT);
  net_close(h);
  EXPECT_EQ(read_to_end(fd), "RPRT 0\n");
}

// A client that writes and closes at once: what it wrote is read, then its
// end; answers to it fail once its side has said it is gone.
TEST_F(RealNet, AClientThatClosesIsReadToItsEndThenGone) {
  int port = listen_on("127.0.0.1");
  int fd = connect_to(port);
  ASSERT_GE(fd, 0);
  send_all(fd, "F 146520000\nf\n");
  close(fd);
  int h = accept_one();
  ASSERT_GT(h, 0);
  auto [got, end] = read_until_end(h);
  EXPECT_EQ(got, "F 146520000\nf\n");
  EXPECT_EQ(end, NET_ENDED);
  int sent = NET_SENT;
  for (auto until = Clock::now() + kDeadline; sent == NET_SENT && Clock::now() < until;) {
    sent = net_send(h, "RPRT 0\n", 7);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(sent, NET_GONE);
  char buf[8];
  EXPECT_EQ(net_read(h, buf, sizeof buf), NET_GONE);
}

TEST_F(RealNet, AHandleIsNotGivenAgain) {
  int port = listen_on("127.0.0.1");
  ASSERT_GE(client(port), 0);
  int first = accept_one();
  ASSERT_GT(first, 0);
  net_close(first);
  ASSERT_GE(client(port), 0);
  int second = accept_one();
  ASSERT_GT(second, 0);
  EXPECT_NE(second, first) << "the same place, a new handle";
  char buf[8];
  EXPECT_EQ(net_read(first, buf, sizeof buf), NET_GONE);
  EXPECT_EQ(net_send(first, "x\n", 2), NET_GONE);
  EXPECT_EQ(std::string(net_peer(first)), "");
  EXPECT_EQ(std::string(net_peer(second)).rfind("127.0.0.1:", 0), 0u) << net_peer(second);
}

TEST_F(RealNet, ListenersOnLoopbackAndBeyond) {
  struct {
    const char* address;
    bool loopback;
  } cases[] = {
      {"127.0.0.1", true},        {"127.4.5.6", true}, {"localhost", true}, {"::1", true},
      {"::ffff:127.0.0.1", true}, {"0.0.0.0", false},  {"::", false},       {"::ffff:0.0.0.0", false},
  };
  for (const auto& k : cases) {
    char why[128] = "";
    int port = net_listen(k.address, 0, why, sizeof why);
    bool no_ipv6 =
        std::string(why) == std::strerror(EADDRNOTAVAIL) || std::string(why) == std::strerror(EAFNOSUPPORT);
    if (port < 0 && k.address[0] == ':' && no_ipv6) {
      std::printf("no IPv6 here for %s: %s\n", k.address, why);
      continue;
    }
    ASSERT_GT(port, 0) << k.address << ": " << why;
    EXPECT_EQ(net_loopback_only(), k.loopback) << k.address;
    net_stop();
  }
}

// An IPv4 address written the IPv6 way is listened on, and IPv4 clients
// reach it.
TEST_F(RealNet, AnIpv4MappedAddressTakesIpv4Clients) {
  int port = listen_on("::ffff:127.0.0.1");
  ASSERT_GT(port, 0);
  int fd = client(port);
  ASSERT_GE(fd, 0);
  send_all(fd, "f\n");
  int h = accept_one();
  ASSERT_GT(h, 0);
  EXPECT_EQ(std::string(net_peer(h)).rfind("[::ffff:127.0.0.1]:", 0), 0u) << net_peer(h);
  char buf[8];
  int n = 0;
  for (auto until = Clock::now() + kDeadline; n == 0 && Clock::now() < until;)
    n = net_read(h, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "f\n");
}

// With the usual limit of 1024 open files the last places could not be
// used: listening makes room for them. Every place up to one more than
// NET_MAX_CLIENTS takes a client; the next is turned away.
TEST_F(RealNet, EveryPlaceTakesAClientThenTheNextIsTurnedAway) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlim_t test_needs = 2 * NET_MAX_CLIENTS + 64;  // both ends of every connection
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < test_needs) GTEST_SKIP() << "too few descriptors";
  limit.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  int port = listen_on("127.0.0.1");
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  EXPECT_GT(limit.rlim_cur, rlim_t(NET_MAX_CLIENTS + 1)) << "room for every place";
  limit.rlim_cur = test_needs;  // this process holds the clients' ends as well
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);

  int taken = 0;
  int refused = 0;
  for (int i = 0; i < NET_MAX_CLIENTS + 2; ++i) {
    ASSERT_GE(client(port), 0) << i;
    int h = accept_one();
    if (h > 0) ++taken;
    if (h == NET_REFUSED) ++refused;
  }
  EXPECT_EQ(taken, NET_MAX_CLIENTS + 1);
  EXPECT_EQ(refused, 1);
}

}  // namespace
}  // namespace qvx
