// TCP sockets of the program's server, in the one wait of the polling loop.
//
// Every socket is non-blocking. The idle wait watches what is not known
// yet: a listening socket or a client is watched for input until it is seen
// readable, and then left out until the server has taken what waits, so
// that a client the server is not reading just now cannot make the wait
// return at once over and over. A client with unsent output is watched for
// room. A loop too busy to reach the wait still looks at the sockets every
// few milliseconds.
#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/real/real.h"

namespace qvx {
namespace real {
namespace {

constexpr int BACKLOG = 16;
constexpr int64_t LOOK_EVERY_US = 5000;
constexpr int KERNEL_OUTPUT_BYTES = 32768;
constexpr int PEER_TEXT = INET6_ADDRSTRLEN + 9;  // "[address]:port"

struct Listener {
  int fd = -1;
  bool ready = false;
};

struct Client {
  int fd = -1;
  int handle = 0;
  bool readable = false;
  bool hung_up = false;  // error or hang-up seen: no use watching it again
  int out_len = 0;
  char out[NET_OUTPUT_BYTES];
  char peer[PEER_TEXT];
};

Listener listeners[NET_MAX_LISTENERS];
int listener_count = 0;
Client clients[NET_MAX_CLIENTS];
int last_handle = 0;
int64_t last_look_us = 0;

Client* find(int handle) {
  if (handle <= 0) return nullptr;
  for (Client& c : clients)
    if (c.fd >= 0 && c.handle == handle) return &c;
  return nullptr;
}

void drop(Client& c) {
  ::close(c.fd);
  c.fd = -1;
  c.handle = 0;
  c.out_len = 0;
}

// One write of everything unsent. False when the client has gone.
bool flush(Client& c) {
  if (c.out_len == 0) return true;
  ssize_t n = ::send(c.fd, c.out, static_cast<size_t>(c.out_len), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  c.out_len -= static_cast<int>(n);
  std::memmove(c.out, c.out + n, static_cast<size_t>(c.out_len));
  return true;
}

short wanted_events(const Client& c) {
  if (c.fd < 0 || c.hung_up) return 0;
  return static_cast<short>((c.readable ? 0 : POLLIN) | (c.out_len > 0 ? POLLOUT : 0));
}

int fill(pollfd* fds, int max) {
  int n = 0;
  for (int i = 0; i < listener_count && n < max; ++i)
    if (!listeners[i].ready) fds[n++] = {listeners[i].fd, POLLIN, 0};
  for (const Client& c : clients)
    if (short events = wanted_events(c); events && n < max) fds[n++] = {c.fd, events, 0};
  return n;
}

void note(const pollfd* fds, int n) {
  last_look_us = mono_us();
  for (int k = 0; k < n; ++k) {
    if (!fds[k].revents) continue;
    for (int i = 0; i < listener_count; ++i)
      if (listeners[i].fd == fds[k].fd) listeners[i].ready = true;
    for (Client& c : clients) {
      if (c.fd != fds[k].fd) continue;
      if (fds[k].revents & (POLLERR | POLLHUP)) c.hung_up = true;
      if (fds[k].revents & (POLLIN | POLLERR | POLLHUP)) c.readable = true;
      if ((fds[k].revents & POLLOUT) && !flush(c)) c.readable = true;  // the read will find it gone
    }
  }
}

// For a loop that has not waited lately.
void look_if_due() {
  if (mono_us() - last_look_us < LOOK_EVERY_US) return;
  pollfd fds[MAX_EXTRA_FDS];
  int n = fill(fds, MAX_EXTRA_FDS);
  if (n > 0 && ::poll(fds, static_cast<nfds_t>(n), 0) < 0) n = 0;
  note(fds, n);
}

void describe(const sockaddr* sa, char* out, size_t size) {
  char host[INET6_ADDRSTRLEN] = "?";
  char port[8] = "?";
  socklen_t len = sa->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  getnameinfo(sa, len, host, sizeof host, port, sizeof port, NI_NUMERICHOST | NI_NUMERICSERV);
  std::snprintf(out, size, sa->sa_family == AF_INET6 ? "[%s]:%s" : "%s:%s", host, port);
}

int bound_port(int fd) {
  sockaddr_storage sa{};
  socklen_t len = sizeof sa;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return -1;
  if (sa.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&sa)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&sa)->sin_port);
}

// One listening socket on `ai` at `port`; the socket, or -1 with errno set.
int open_listener(const addrinfo* ai, int port) {
  int fd = ::socket(ai->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // Each family on its own socket, so that a name with both addresses
  // binds both.
  if (ai->ai_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  sockaddr_storage sa{};
  std::memcpy(&sa, ai->ai_addr, ai->ai_addrlen);
  if (sa.ss_family == AF_INET6)
    reinterpret_cast<sockaddr_in6*>(&sa)->sin6_port = htons(static_cast<uint16_t>(port));
  else
    reinterpret_cast<sockaddr_in*>(&sa)->sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), ai->ai_addrlen) != 0 || ::listen(fd, BACKLOG) != 0) {
    int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

}  // namespace

int extra_poll_fds(pollfd* fds, int max) { return fill(fds, max); }
void extra_poll_done(const pollfd* fds, int n) { note(fds, n); }

}  // namespace real

int net_listen(const char* address, int port, char* why, int why_size) {
  using namespace real;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  if (int rc = getaddrinfo(address, nullptr, &hints, &found); rc != 0) {
    std::snprintf(why, static_cast<size_t>(why_size), "%s", gai_strerror(rc));
    return -1;
  }
  int err = 0;
  for (const addrinfo* ai = found; ai && listener_count < NET_MAX_LISTENERS; ai = ai->ai_next) {
    if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6) continue;
    int fd = open_listener(ai, port);
    if (fd < 0) {
      err = errno;
      continue;
    }
    port = bound_port(fd);  // the free port found for port 0 serves the other addresses too
    listeners[listener_count++].fd = fd;
  }
  freeaddrinfo(found);
  if (listener_count == 0) {
    std::snprintf(why, static_cast<size_t>(why_size), "%s", err ? std::strerror(err) : "no IP address");
    return -1;
  }
  return port;
}

int net_accept() {
  using namespace real;
  look_if_due();
  for (int i = 0; i < listener_count; ++i) {
    Listener& l = listeners[i];
    if (!l.ready) continue;
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    int fd = ::accept4(l.fd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // Nothing more waits, or the client gave up before it was taken.
      if (errno != EINTR) l.ready = false;
      continue;
    }
    Client* slot = nullptr;
    for (Client& c : clients)
      if (c.fd < 0) slot = &c;
    if (!slot) {
      ::close(fd);
      return NET_REFUSED;
    }
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // answers are short and awaited
    // The kernel's buffer is bounded too, so that a client that does not
    // read is found out after a little output, not after megabytes.
    int room = KERNEL_OUTPUT_BYTES;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    if (++last_handle <= 0) last_handle = 1;
    slot->fd = fd;
    slot->handle = last_handle;
    slot->readable = true;  // a client may send its first line with the connection
    slot->hung_up = false;
    slot->out_len = 0;
    describe(reinterpret_cast<sockaddr*>(&sa), slot->peer, sizeof slot->peer);
    return slot->handle;
  }
  return 0;
}

int net_read(int client, char* buf, int size) {
  using namespace real;
  Client* c = find(client);
  if (!c) return -1;
  if (!c->readable || size <= 0) return 0;
  ssize_t n = ::recv(c->fd, buf, static_cast<size_t>(size), MSG_DONTWAIT);
  if (n > 0) {
    if (n < size) c->readable = false;
    return static_cast<int>(n);
  }
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    c->readable = false;
    return 0;
  }
  drop(*c);
  return -1;
}

int net_send(int client, const char* data, int len) {
  using namespace real;
  Client* c = find(client);
  if (!c) return NET_GONE;
  if (len <= 0) return NET_SENT;
  // Room is made by sending what is owed first; a client that still has
  // not taken enough of it is not reading.
  if (c->out_len + len > NET_OUTPUT_BYTES) {
    if (!flush(*c)) {
      drop(*c);
      return NET_GONE;
    }
    if (c->out_len + len > NET_OUTPUT_BYTES) {
      drop(*c);
      return NET_OVERFLOW;
    }
  }
  std::memcpy(c->out + c->out_len, data, static_cast<size_t>(len));
  c->out_len += len;
  if (!flush(*c)) {
    drop(*c);
    return NET_GONE;
  }
  return NET_SENT;
}

void net_close(int client) {
  if (real::Client* c = real::find(client)) real::drop(*c);
}

const char* net_peer(int client) {
  const real::Client* c = real::find(client);
  return c ? c->peer : "";
}

void net_stop() {
  using namespace real;
  for (Client& c : clients)
    if (c.fd >= 0) drop(c);
  for (int i = 0; i < listener_count; ++i) ::close(listeners[i].fd);
  listener_count = 0;
}

}  // namespace qvx
