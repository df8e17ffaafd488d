// The web server's start and end, its logging, and its place in the wait.
//
// Start: the address is looked up here (lws takes only a literal address
// or an interface's name) and tried with a socket of our own first, so
// that a port in use or an address not this machine's is said in plain
// words; then the lws context, with its one listening socket. Pitfalls of
// lws 4.1 met on the way, each a line below: an IPv4 address on lws's
// default IPv6 socket is misread as "every address" (so IPv4 goes with
// DISABLE_IPV6); an address it cannot bind is retried every 30 s in
// silence (FAIL_UPON_UNABLE_TO_BIND); it loads the whole trust store of the
// system into a server's TLS context, 1.3 MB, for nothing
// (DISABLE_OS_CA_CERTS); and it writes its log to standard error unless
// told otherwise before the context exists.
//
// The wait: web_poll_fds runs lws's due work and gives the idle wait what
// lws wants watched and when its next timer is due (web_bridge.cpp);
// web_poll_done hands back what the wait saw. A loop that does not reach
// the wait for a while (bytes coming every turn) still has the sockets
// looked at every few milliseconds, and at once when output is owed.
#include <arpa/inet.h>
#include <libwebsockets.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/real/real.h"
#include "platform/real/web.h"
#include "platform/real/web_bridge.h"

namespace qvx {
namespace real {
namespace {

constexpr int64_t LOOK_EVERY_US = 5000;
constexpr int LOG_LEVELS = LLL_ERR | LLL_WARN;

WebServer server;
WebWatch watch;  // the last prepare's; the wait's entries are a copy with revents
int64_t last_look_us = 0;
char last_log[200];  // lws's last error, for a start that fails

// The connections lws may hold: the listening socket, its cancel pipe and
// WEB_CONNECTIONS, with room to spare; every one of them fits the wait.
constexpr int LWS_DESCRIPTORS = WEB_CONNECTIONS + 4;
static_assert(LWS_DESCRIPTORS <= WEB_POLL_FDS && LWS_DESCRIPTORS <= WEB_BRIDGE_FDS);

int http_protocol(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
  return http_callback(wsi, reason, user, in, len);
}

int socket_protocol(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
  return socket_callback(wsi, reason, user, in, len);
}

lws_protocols protocols[] = {
    // name, callback, per-session bytes (set at the start), receive buffer, id, user, largest write
    {"http", http_protocol, 0, 0, 0, nullptr, 0},
    {WEB_SUBPROTOCOL, socket_protocol, 0, WEB_INPUT_BYTES, 0, nullptr, WEB_MESSAGE_BYTES},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

// Pings a WebSocket idle this long, and closes one that still says
// nothing after the second: a browser that vanished without closing.
const lws_retry_bo_t idle_policy = {nullptr, 0, 0, 30, 60, 0};

// lws's log, never on standard error: its last error is kept for web_listen.
void log_line(int level, const char* line) {
  if (!(level & LLL_ERR)) return;
  std::snprintf(last_log, sizeof last_log, "%s", line);
  size_t n = std::strlen(last_log);
  while (n > 0 && (last_log[n - 1] == '\n' || last_log[n - 1] == '\r')) last_log[--n] = '\0';
}

bool fail(char* why, size_t size, const char* text) {
  std::snprintf(why, size, "%s", text);
  return false;
}

bool is_loopback(const sockaddr_storage& sa) {
  if (sa.ss_family == AF_INET)
    return ntohl(reinterpret_cast<const sockaddr_in*>(&sa)->sin_addr.s_addr) >> 24 == 127;
  const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(&sa)->sin6_addr;
  return IN6_IS_ADDR_LOOPBACK(&a);
}

bool is_any(const sockaddr_storage& sa) {
  if (sa.ss_family == AF_INET)
    return reinterpret_cast<const sockaddr_in*>(&sa)->sin_addr.s_addr == INADDR_ANY;
  const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(&sa)->sin6_addr;
  return IN6_IS_ADDR_UNSPECIFIED(&a);
}

// An IPv4-mapped IPv6 address (::ffff:a.b.c.d) as the IPv4 address it is.
void unmap(sockaddr_storage& sa) {
  if (sa.ss_family != AF_INET6) return;
  sockaddr_in6 six = *reinterpret_cast<sockaddr_in6*>(&sa);
  if (!IN6_IS_ADDR_V4MAPPED(&six.sin6_addr)) return;
  sockaddr_in four{};
  four.sin_family = AF_INET;
  std::memcpy(&four.sin_addr, six.sin6_addr.s6_addr + 12, 4);
  sa = {};
  std::memcpy(&sa, &four, sizeof four);
}

bool resolve(const char* address, sockaddr_storage& sa, char* why, size_t size) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  if (int rc = getaddrinfo(address, nullptr, &hints, &found); rc != 0)
    return fail(why, size, gai_strerror(rc));
  const addrinfo* ai = found;
  while (ai && ai->ai_family != AF_INET && ai->ai_family != AF_INET6) ai = ai->ai_next;
  if (ai) std::memcpy(&sa, ai->ai_addr, ai->ai_addrlen);
  freeaddrinfo(found);
  if (!ai) return fail(why, size, "no IP address");
  unmap(sa);
  return true;
}

socklen_t length_of(const sockaddr_storage& sa) {
  return sa.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

void set_port(sockaddr_storage& sa, int port) {
  if (sa.ss_family == AF_INET6)
    reinterpret_cast<sockaddr_in6*>(&sa)->sin6_port = htons(static_cast<uint16_t>(port));
  else
    reinterpret_cast<sockaddr_in*>(&sa)->sin_port = htons(static_cast<uint16_t>(port));
}

// Binds a socket of our own where lws is to listen, for the reason in
// words when it cannot; port 0 is bound on lws's own socket later.
bool try_bind(sockaddr_storage sa, int port, char* why, size_t size) {
  if (port == 0) return true;
  set_port(sa, port);
  int fd = ::socket(sa.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(why, size, std::strerror(errno));
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (sa.ss_family == AF_INET6 && !is_any(sa)) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  bool ok = ::bind(fd, reinterpret_cast<const sockaddr*>(&sa), length_of(sa)) == 0;
  int err = errno;
  ::close(fd);
  return ok || fail(why, size, std::strerror(err));
}

void describe(const sockaddr_storage& sa, char* out, size_t size) {
  getnameinfo(reinterpret_cast<const sockaddr*>(&sa), length_of(sa), out, static_cast<socklen_t>(size),
              nullptr, 0, NI_NUMERICHOST);
}

// The certificate and its key, read as lws will read them, so that a file
// that is missing, not PEM or not the pair is said in words (lws would say
// only that it failed, and keep a little memory each time).
// A key with a passphrase is refused here, before OpenSSL would ask for
// the passphrase on the terminal and wait.
int no_passphrase(char*, int, int, void*) { return 0; }

bool cannot_open(const char* path, char* why, size_t size) {
  std::snprintf(why, size, "%s: %s", path, std::strerror(errno));
  return false;
}

bool tls_files_usable(const char* cert_file, const char* key_file, char* why, size_t size) {
  FILE* c = std::fopen(cert_file, "re");
  if (!c) return cannot_open(cert_file, why, size);
  X509* cert = PEM_read_X509(c, nullptr, no_passphrase, nullptr);
  std::fclose(c);
  FILE* k = std::fopen(key_file, "re");
  if (!k) {
    X509_free(cert);
    return cannot_open(key_file, why, size);
  }
  EVP_PKEY* key = PEM_read_PrivateKey(k, nullptr, no_passphrase, nullptr);
  std::fclose(k);
  const char* wrong = !cert  ? "is no PEM certificate"
                      : !key ? "is no PEM private key (without a passphrase)"
                      : X509_check_private_key(cert, key) != 1 ? "is not the key of the certificate"
                                                               : nullptr;
  if (wrong) std::snprintf(why, size, "%s %s", !cert ? cert_file : key_file, wrong);
  X509_free(cert);
  EVP_PKEY_free(key);
  return !wrong;
}

lws_context* create(const WebSetup& setup, const sockaddr_storage& sa, const char* literal) {
  lws_context_creation_info info;
  std::memset(&info, 0, sizeof info);
  info.port = setup.port;
  info.protocols = protocols;
  info.retry_and_idle_policy = &idle_policy;
  info.options = LWS_SERVER_OPTION_FAIL_UPON_UNABLE_TO_BIND | LWS_SERVER_OPTION_SKIP_SERVER_CANONICAL_NAME;
  // lws binds one socket: an IPv4 address must have it IPv4 (see above);
  // "::" listens on both families, an IPv6 address on IPv6 alone.
  if (sa.ss_family == AF_INET) info.options |= LWS_SERVER_OPTION_DISABLE_IPV6;
  if (!is_any(sa)) info.iface = literal;
  // lws stops accepting one short of this; web_http.cpp turns away one
  // beyond WEB_CONNECTIONS before that.
  info.fd_limit_per_thread = LWS_DESCRIPTORS;
  info.max_http_header_pool = WEB_CONNECTIONS;
  info.keepalive_timeout = 5;
  info.timeout_secs = 10;
  info.timeout_secs_ah_idle = 10;
  info.alpn = "http/1.1";  // no HTTP/2: its WebSockets would not pass the upgrade's checks
  info.server_string = "quorvix";
  info.gid = -1;  // lws_context_creation_info holds them as int: -1 keeps the user and group
  info.uid = -1;
  if (server.tls) {
    info.options |= LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT | LWS_SERVER_OPTION_DISABLE_OS_CA_CERTS;
    info.ssl_cert_filepath = setup.cert_file;
    info.ssl_private_key_filepath = setup.key_file;
  }
  return lws_create_context(&info);
}

}  // namespace

WebServer& web_server() { return server; }

void web_look_if_due() {
  if (!server.context) return;
  int64_t now = mono_us();
  if (!sockets_owe_output() && now - last_look_us < LOOK_EVERY_US) return;
  pollfd fds[WEB_POLL_FDS];
  int64_t wake = NEVER_US;
  int n = web_poll_fds(fds, WEB_POLL_FDS, wake);
  timespec zero{0, 0};
  if (n > 0 && ppoll(fds, static_cast<nfds_t>(n), &zero, nullptr) > 0) web_poll_done(fds, n);
  last_look_us = now;
}

int web_poll_fds(pollfd* fds, int max, int64_t& wake_us) {
  if (!server.context) return 0;
  if (!web_bridge_prepare(server.context, watch)) return 0;
  sockets_looked_at();
  int n = watch.count < max ? watch.count : max;
  std::memcpy(fds, watch.fds, sizeof(pollfd) * static_cast<size_t>(n));
  // lws counts its timers in whole milliseconds, rounded down: a wait to
  // the very millisecond would end just before the timer is due.
  int64_t due = mono_us() + (watch.timeout_ms > 0 ? (static_cast<int64_t>(watch.timeout_ms) + 1) * 1000 : 0);
  if (due < wake_us) wake_us = due;
  return n;
}

void web_poll_done(pollfd* fds, int n) {
  if (!server.context) return;
  last_look_us = mono_us();
  web_bridge_dispatch(server.context, fds, n);
}

}  // namespace real

int web_listen(const WebSetup& setup, char* why, size_t why_size) {
  using namespace real;
  if (server.context) return fail(why, why_size, "the web server listens already"), -1;
  // Before anything else of lws: its messages go to log_line, not stderr.
  lws_set_log_level(LOG_LEVELS, log_line);
  sockaddr_storage sa{};
  if (!resolve(setup.address, sa, why, why_size) || !try_bind(sa, setup.port, why, why_size)) return -1;
  if (setup.cert_file && setup.key_file && !tls_files_usable(setup.cert_file, setup.key_file, why, why_size))
    return -1;
  char literal[INET6_ADDRSTRLEN];
  describe(sa, literal, sizeof literal);
  server.tls = setup.cert_file && setup.key_file;
  server.loopback = is_loopback(sa);
  server.password = setup.password ? *setup.password : WebPassword{};
  server.assets = setup.assets;
  server.asset_count = setup.asset_count;
  last_log[0] = '\0';
  protocols[0].per_session_data_size = http_session_bytes();
  protocols[1].per_session_data_size = socket_session_bytes();
  server.context = create(setup, sa, literal);
  lws_vhost* vhost = server.context ? lws_get_vhost_by_name(server.context, "default") : nullptr;
  server.port = vhost ? lws_get_vhost_listen_port(vhost) : -1;
  if (server.port <= 0) {
    std::snprintf(why, why_size, "%s",
                  last_log[0]  ? last_log
                  : server.tls ? "the certificate or key is not usable"
                               : "lws would not start");
    web_stop();
    return -1;
  }
  return server.port;
}

bool web_loopback_only() { return real::server.loopback; }

void web_stop() {
  using namespace real;
  if (server.context) lws_context_destroy(server.context);
  server = WebServer{};
  sockets_forget();
  connections_forget();
  sessions_forget();
}

}  // namespace qvx
