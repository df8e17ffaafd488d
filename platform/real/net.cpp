// TCP sockets of the program's server, in the one wait of the polling loop.
//
// Every socket is non-blocking. The idle wait watches what is not known
// yet: a listening socket or a client is watched for input until it is seen
// readable, and then left out until the server has taken what waits, so
// that a client the server is not reading just now cannot make the wait
// return at once over and over. A client that has sent all it will is no
// longer watched for input; one with unsent output is watched for room. A
// loop too busy to reach the wait still looks at the sockets every few
// milliseconds.
//
// Places are taken lowest first and only the places used so far are
// looked at, so a server with one client touches one place's pages
// whatever its limit.
#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/real/real.h"

namespace qvx {
namespace real {
namespace {

constexpr int BACKLOG = 128;  // clients that may wait for the loop's next look
constexpr int64_t LOOK_EVERY_US = 5000;
// Out of descriptors, a listener is left out of the wait this long (or
// until a client goes), instead of waking it at once over and over.
constexpr int64_t STARVED_US = 1000000;
constexpr int KERNEL_OUTPUT_BYTES = 32768;
constexpr int PEER_TEXT = INET6_ADDRSTRLEN + 9;  // "[address]:port"
// Descriptors besides the clients': terminal, serial devices, the log, the
// listeners.
constexpr rlim_t OTHER_DESCRIPTORS = 64;
// A handle is round * NET_PLACES + place + 1: it names its place, and a
// place gives a handle again only after this many rounds.
constexpr int HANDLE_ROUNDS = INT_MAX / NET_PLACES - 1;

struct Listener {
  int fd = -1;
  bool ready = false;
  int64_t starved_until_us = 0;
};

struct Client {
  int fd;
  int handle;  // 0: the place is free
  bool readable;
  bool hung_up;  // error or hang-up seen: no use watching it again
  bool ended;    // it has sent all it will
  int out_len;
  char peer[PEER_TEXT];
};

Listener listeners[NET_MAX_LISTENERS];
int listener_count = 0;
// Zero until used (a free place); the output buffers apart from the rest,
// so that looking at the places used touches none of them.
Client clients[NET_PLACES];
char outputs[NET_PLACES][NET_OUTPUT_BYTES];
int places_used = 0;  // places 0 .. places_used - 1 have been used
int round_now = 0;
int64_t last_look_us = 0;
bool hurry = false;  // net_more_to_serve() since the last wait
// What each entry of the last fill() watches: listener i as -1 - i, or a
// client's place.
int watched[MAX_EXTRA_FDS];

int place_of(const Client& c) { return static_cast<int>(&c - clients); }

Client* find(int handle) {
  if (handle <= 0) return nullptr;
  Client& c = clients[(handle - 1) % NET_PLACES];
  return c.handle == handle ? &c : nullptr;
}

void drop(Client& c) {
  ::close(c.fd);
  c.handle = 0;
  c.out_len = 0;
  for (int i = 0; i < listener_count; ++i) listeners[i].starved_until_us = 0;  // a descriptor is free
}

// One write of everything unsent. False when the client has gone.
bool flush(Client& c) {
  if (c.out_len == 0) return true;
  char* out = outputs[place_of(c)];
  ssize_t n = ::send(c.fd, out, static_cast<size_t>(c.out_len), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  c.out_len -= static_cast<int>(n);
  std::memmove(out, out + n, static_cast<size_t>(c.out_len));
  return true;
}

short wanted_events(const Client& c) {
  if (c.handle == 0 || c.hung_up) return 0;
  return static_cast<short>((c.readable || c.ended ? 0 : POLLIN) | (c.out_len > 0 ? POLLOUT : 0));
}

int fill(pollfd* fds, int max) {
  int n = 0;
  for (int i = 0; i < listener_count && n < max; ++i) {
    const Listener& l = listeners[i];
    if (l.ready || (l.starved_until_us != 0 && l.starved_until_us > mono_us())) continue;
    watched[n] = -1 - i;
    fds[n++] = {l.fd, POLLIN, 0};
  }
  for (int p = 0; p < places_used && n < max; ++p) {
    short events = wanted_events(clients[p]);
    if (!events) continue;
    watched[n] = p;
    fds[n++] = {clients[p].fd, events, 0};
  }
  return n;
}

void note_client(Client& c, short revents) {
  if (revents & (POLLERR | POLLHUP)) c.hung_up = true;
  if (revents & (POLLIN | POLLERR | POLLHUP)) c.readable = true;
  if ((revents & POLLOUT) && !flush(c)) c.readable = true;  // the read will find it gone
}

void note(const pollfd* fds, int n) {
  last_look_us = mono_us();
  for (int k = 0; k < n; ++k) {
    if (!fds[k].revents) continue;
    int w = watched[k];
    if (w < 0) {
      if (listeners[-1 - w].fd == fds[k].fd) listeners[-1 - w].ready = true;
    } else if (clients[w].handle != 0 && clients[w].fd == fds[k].fd) {
      note_client(clients[w], fds[k].revents);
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

bool bound_address(int fd, sockaddr_storage& sa) {
  socklen_t len = sizeof sa;
  return getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0;
}

int bound_port(int fd) {
  sockaddr_storage sa{};
  if (!bound_address(fd, sa)) return -1;
  if (sa.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&sa)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&sa)->sin_port);
}

bool is_loopback(const sockaddr_storage& sa) {
  if (sa.ss_family == AF_INET)
    return ntohl(reinterpret_cast<const sockaddr_in*>(&sa)->sin_addr.s_addr) >> 24 == 127;
  const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(&sa)->sin6_addr;
  return IN6_IS_ADDR_LOOPBACK(&a) || (IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127);
}

// An IPv4-mapped address (::ffff:a.b.c.d) is an IPv4 address on an IPv6
// socket: it can only be bound with both families on that socket.
bool is_v4_mapped(const sockaddr_storage& sa) {
  return sa.ss_family == AF_INET6 &&
         IN6_IS_ADDR_V4MAPPED(&reinterpret_cast<const sockaddr_in6*>(&sa)->sin6_addr);
}

// One listening socket on `ai` at `port`; the socket, or -1 with errno set.
int open_listener(const addrinfo* ai, int port) {
  int fd = ::socket(ai->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_storage sa{};
  std::memcpy(&sa, ai->ai_addr, ai->ai_addrlen);
  // Each family on its own socket, so that a name with both addresses
  // binds both; a mapped IPv4 address needs both on its one.
  int v6_only = is_v4_mapped(sa) ? 0 : 1;
  if (ai->ai_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6_only, sizeof v6_only);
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

// Room for a descriptor per place: the usual soft limit of 1024 would
// leave the last places unusable.
void allow_descriptors() {
  rlimit limit{};
  rlim_t wanted = NET_PLACES + OTHER_DESCRIPTORS;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted)
    return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY || limit.rlim_max > wanted ? wanted : limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

Client* free_place() {
  for (int p = 0; p < NET_PLACES; ++p)
    if (clients[p].handle == 0) {
      if (p >= places_used) places_used = p + 1;
      return &clients[p];
    }
  return nullptr;
}

int take_client(int fd, const sockaddr_storage& sa) {
  Client* slot = free_place();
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
  round_now = round_now % HANDLE_ROUNDS + 1;
  slot->fd = fd;
  slot->handle = round_now * NET_PLACES + place_of(*slot) + 1;
  slot->readable = true;  // a client may send its first line with the connection
  slot->hung_up = false;
  slot->ended = false;
  slot->out_len = 0;
  describe(reinterpret_cast<const sockaddr*>(&sa), slot->peer, sizeof slot->peer);
  return slot->handle;
}

}  // namespace

int extra_poll_fds(pollfd* fds, int max) { return fill(fds, max); }
bool net_hurry() {
  bool was = hurry;
  hurry = false;
  return was;
}
void extra_poll_done(const pollfd* fds, int n) { note(fds, n); }

}  // namespace real

int net_listen(const char* address, int port, char* why, size_t why_size) {
  using namespace real;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  if (int rc = getaddrinfo(address, nullptr, &hints, &found); rc != 0) {
    std::snprintf(why, why_size, "%s", gai_strerror(rc));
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
    listeners[listener_count++] = {fd, false, 0};
  }
  freeaddrinfo(found);
  if (listener_count == 0) {
    std::snprintf(why, why_size, "%s", err ? std::strerror(err) : "no IP address");
    return err == EADDRINUSE ? NET_PORT_IN_USE : -1;
  }
  allow_descriptors();
  return port;
}

bool net_loopback_only() {
  using namespace real;
  for (int i = 0; i < listener_count; ++i) {
    sockaddr_storage sa{};
    if (!bound_address(listeners[i].fd, sa) || !is_loopback(sa)) return false;
  }
  return true;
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
    if (fd >= 0) return take_client(fd, sa);
    // Nothing more waits, or the client gave up before it was taken; out
    // of descriptors, it waits in the queue for one.
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
      l.starved_until_us = mono_us() + STARVED_US;
    if (errno != EINTR) l.ready = false;
  }
  return 0;
}

int net_read(int client, char* buf, int size) {
  using namespace real;
  Client* c = find(client);
  if (!c) return NET_GONE;
  if (c->ended) return NET_ENDED;
  if (!c->readable || size <= 0) return 0;
  ssize_t n = ::recv(c->fd, buf, static_cast<size_t>(size), MSG_DONTWAIT);
  if (n > 0) {
    if (n < size) c->readable = false;
    return static_cast<int>(n);
  }
  if (n == 0) {  // its side is shut: it may still read what it is sent
    c->ended = true;
    c->readable = false;
    return NET_ENDED;
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
    c->readable = false;
    return 0;
  }
  drop(*c);
  return NET_GONE;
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
  std::memcpy(outputs[place_of(*c)] + c->out_len, data, static_cast<size_t>(len));
  c->out_len += len;
  if (!flush(*c)) {
    drop(*c);
    return NET_GONE;
  }
  return NET_SENT;
}

void net_close(int client) {
  using namespace real;
  Client* c = find(client);
  if (!c) return;
  flush(*c);
  drop(*c);
}

const char* net_peer(int client) {
  const real::Client* c = real::find(client);
  return c ? c->peer : "";
}

void net_more_to_serve() { real::hurry = true; }

void net_stop() {
  using namespace real;
  for (int p = 0; p < places_used; ++p)
    if (clients[p].handle != 0) drop(clients[p]);
  for (int i = 0; i < listener_count; ++i) ::close(listeners[i].fd);
  listener_count = 0;
}

}  // namespace qvx
