// The page's HTTP: the built-in files, GET /session, POST /login, the
// WebSocket upgrade's checks and the count of TCP connections.
//
// Every answer is written here, headers and all: lws's own error pages
// name a stylesheet of their own, and lws_callback_http_dummy() would
// serve files of the machine from a mount, so neither is used. A file's
// bytes go out in pieces of at most 4096 bytes from a buffer of this
// file's own, one piece each time the socket can take one, so that lws
// never keeps a copy of a piece on the heap.
#include <libwebsockets.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/real/real.h"
#include "platform/real/web.h"

namespace qvx::real {
namespace {

constexpr int LOGIN_BODY_BYTES = 512;  // "password=" and a password of 256 bytes, every byte %-encoded
constexpr int PIECE_BYTES = 4096;
constexpr int64_t LOGIN_PAUSE_US = 1000000;  // after a wrong password
// The kernel's buffer for a connection's output: a browser that stops
// reading is found out after this much, then its queue fills.
constexpr int KERNEL_OUTPUT_BYTES = 65536;
constexpr char CSP[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
    "form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

struct Request {
  const WebAsset* asset;  // a file being sent
  int sent;
  bool login;  // a POST /login whose body comes
  bool body_overflow;
  int body_length;
  char body[LOGIN_BODY_BYTES + 1];
};

lws* connections[WEB_CONNECTIONS];
int connection_count = 0;
int64_t login_paused_until_us = 0;
unsigned char head[LWS_PRE + 2048];
unsigned char piece[LWS_PRE + PIECE_BYTES];

// A header's text into `out`; false when missing or too long for it.
bool header(lws* wsi, lws_token_indexes token, char* out, int size) {
  int n = lws_hdr_total_length(wsi, token);
  return n > 0 && n < size && lws_hdr_copy(wsi, out, size, token) == n;
}

bool add(lws* wsi, const char* name, const char* value, unsigned char** p, unsigned char* end) {
  return lws_add_http_header_by_name(wsi, reinterpret_cast<const unsigned char*>(name),
                                     reinterpret_cast<const unsigned char*>(value),
                                     static_cast<int>(std::strlen(value)), p, end) == 0;
}

// What every answer carries: nothing kept by caches, no guessing of types,
// no frames, no referrer.
bool add_common(lws* wsi, unsigned char** p, unsigned char* end) {
  return add(wsi, "cache-control:", "no-store", p, end) &&
         add(wsi, "x-content-type-options:", "nosniff", p, end) &&
         add(wsi, "x-frame-options:", "DENY", p, end) && add(wsi, "referrer-policy:", "no-referrer", p, end);
}

// The headers of an answer without a body.
bool write_status(lws* wsi, unsigned code, const char* cookie = nullptr) {
  unsigned char *start = head + LWS_PRE, *p = start, *end = head + sizeof head - 1;
  return lws_add_http_header_status(wsi, code, &p, end) == 0 && add_common(wsi, &p, end) &&
         (!cookie || add(wsi, "set-cookie:", cookie, &p, end)) &&
         lws_add_http_header_content_length(wsi, 0, &p, end) == 0 &&
         lws_finalize_write_http_header(wsi, start, &p, end) == 0;
}

// An answer without a body; the connection stays for the next request.
// Returns what the callback returns.
int answer(lws* wsi, unsigned code, const char* cookie = nullptr) {
  if (!write_status(wsi, code, cookie)) return -1;
  return lws_http_transaction_completed(wsi) ? -1 : 0;
}

const WebAsset* asset_at(const char* path) {
  const WebServer& s = web_server();
  for (int i = 0; i < s.asset_count; ++i)
    if (std::strcmp(s.assets[i].path, path) == 0) return &s.assets[i];
  return nullptr;
}

int start_asset(lws* wsi, Request& r, const WebAsset& asset) {
  unsigned char *start = head + LWS_PRE, *p = start, *end = head + sizeof head - 1;
  if (lws_add_http_common_headers(wsi, HTTP_STATUS_OK, asset.content_type,
                                  static_cast<lws_filepos_t>(asset.length), &p, end) ||
      !add_common(wsi, &p, end) || !add(wsi, "content-security-policy:", CSP, &p, end) ||
      lws_finalize_write_http_header(wsi, start, &p, end))
    return -1;
  r.asset = &asset;
  r.sent = 0;
  lws_callback_on_writable(wsi);
  return 0;
}

int send_piece(lws* wsi, Request& r) {
  if (!r.asset) return 0;
  int left = r.asset->length - r.sent;
  int n = left < PIECE_BYTES ? left : PIECE_BYTES;
  std::memcpy(piece + LWS_PRE, r.asset->body + r.sent, static_cast<size_t>(n));
  bool last = n == left;
  if (lws_write(wsi, piece + LWS_PRE, static_cast<size_t>(n), last ? LWS_WRITE_HTTP_FINAL : LWS_WRITE_HTTP) !=
      n)
    return -1;
  r.sent += n;
  if (!last) {
    lws_callback_on_writable(wsi);
    return 0;
  }
  r.asset = nullptr;
  return lws_http_transaction_completed(wsi) ? -1 : 0;
}

// A POST from another site's page: a form posted there names its origin.
bool foreign_origin(lws* wsi, const char* host) {
  char origin[300];
  if (lws_hdr_total_length(wsi, WSI_TOKEN_ORIGIN) <= 0) return false;
  return !header(wsi, WSI_TOKEN_ORIGIN, origin, sizeof origin) ||
         !origin_matches(origin, host, web_server().tls);
}

int start_login(lws* wsi, Request& r, const char* host) {
  char length[16];
  if (!web_server().password.set) return answer(wsi, HTTP_STATUS_NOT_FOUND);
  if (foreign_origin(wsi, host)) return answer(wsi, HTTP_STATUS_FORBIDDEN);
  if (!header(wsi, WSI_TOKEN_HTTP_CONTENT_LENGTH, length, sizeof length))
    return answer(wsi, HTTP_STATUS_LENGTH_REQUIRED);
  long n = std::strtol(length, nullptr, 10);
  if (n <= 0 || n > LOGIN_BODY_BYTES) return answer(wsi, HTTP_STATUS_REQ_ENTITY_TOO_LARGE);
  r.login = true;
  r.body_length = 0;
  r.body_overflow = false;
  return 0;  // the body comes in LWS_CALLBACK_HTTP_BODY
}

int take_body(Request& r, const void* in, size_t len) {
  if (!r.login) return -1;
  if (r.body_length + static_cast<int>(len) > LOGIN_BODY_BYTES) {
    r.body_overflow = true;
    return 0;
  }
  std::memcpy(r.body + r.body_length, in, len);
  r.body_length += static_cast<int>(len);
  return 0;
}

int finish_login(lws* wsi, Request& r) {
  if (!r.login) return -1;
  r.login = false;
  if (r.body_overflow) return answer(wsi, HTTP_STATUS_REQ_ENTITY_TOO_LARGE);
  int64_t now = mono_us();
  if (now < login_paused_until_us) return answer(wsi, 429);  // Too Many Requests
  char password[WEB_PASSWORD_BYTES];
  int n = form_value(r.body, r.body_length, "password", password, sizeof password);
  bool right = n >= 0 && password_matches(web_server().password, password, n);
  OPENSSL_cleanse(password, sizeof password);
  OPENSSL_cleanse(r.body, sizeof r.body);
  if (n < 0) return answer(wsi, HTTP_STATUS_BAD_REQUEST);
  if (!right) {
    login_paused_until_us = now + LOGIN_PAUSE_US;
    return answer(wsi, HTTP_STATUS_FORBIDDEN);
  }
  char id[WEB_SESSION_TEXT + 1], cookie[128];
  session_open(id);
  std::snprintf(cookie, sizeof cookie, "%s=%s; Path=/; HttpOnly; SameSite=Strict%s", WEB_COOKIE, id,
                web_server().tls ? "; Secure" : "");
  return answer(wsi, HTTP_STATUS_NO_CONTENT, cookie);
}

int on_request(lws* wsi, Request& r, const char* path) {
  char host[300];
  r = Request{};
  if (!request_host_ok(wsi, host, sizeof host)) return answer(wsi, HTTP_STATUS_FORBIDDEN);
  bool get = lws_hdr_total_length(wsi, WSI_TOKEN_GET_URI) > 0;
  bool post = lws_hdr_total_length(wsi, WSI_TOKEN_POST_URI) > 0;
  if (get && std::strcmp(path, "/session") == 0)
    return answer(wsi, request_logged_in(wsi) ? HTTP_STATUS_NO_CONTENT : HTTP_STATUS_UNAUTHORIZED);
  if (post && std::strcmp(path, "/login") == 0) return start_login(wsi, r, host);
  const WebAsset* asset = get ? asset_at(path) : nullptr;
  if (asset) return start_asset(wsi, r, *asset);
  return answer(wsi, HTTP_STATUS_NOT_FOUND);
}

// Is `token` one of the comma-separated tokens of `list`?
bool has_token(const char* list, const char* token) {
  size_t n = std::strlen(token);
  for (const char* p = list; *p;) {
    while (*p == ' ' || *p == ',') ++p;
    const char* end = p;
    while (*end && *end != ',' && *end != ' ') ++end;
    if (static_cast<size_t>(end - p) == n && std::memcmp(p, token, n) == 0) return true;
    p = end;
  }
  return false;
}

int confirm_upgrade(lws* wsi, const char* kind) {
  unsigned code = upgrade_refusal(wsi);
  if (std::strcmp(kind, "websocket") != 0) code = HTTP_STATUS_BAD_REQUEST;
  if (!code) return 0;
  return write_status(wsi, code) ? 1 : -1;  // 1: answered; lws ends the request itself
}

void count_connection(lws* wsi) {
  if (connection_count < WEB_CONNECTIONS) connections[connection_count++] = wsi;
  int room = KERNEL_OUTPUT_BYTES;
  setsockopt(lws_get_socket_fd(wsi), SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  // lws has OpenSSL free a connection's record buffers after every read
  // and write and take them anew for the next (16 kB each time); kept,
  // they cost their memory once per connection instead.
  if (SSL* ssl = lws_get_ssl(wsi)) SSL_clear_mode(ssl, SSL_MODE_RELEASE_BUFFERS);
}

}  // namespace

bool request_host_ok(lws* wsi, char* host, int size) {
  const WebServer& s = web_server();
  return header(wsi, WSI_TOKEN_HOST, host, size) && host_allowed(host, s.loopback, s.port, s.tls);
}

bool request_logged_in(lws* wsi) {
  if (!web_server().password.set) return true;
  char cookies[1024], id[WEB_SESSION_TEXT + 2];
  return header(wsi, WSI_TOKEN_HTTP_COOKIE, cookies, sizeof cookies) &&
         cookie_value(cookies, WEB_COOKIE, id, sizeof id) && session_known(id);
}

unsigned upgrade_refusal(lws* wsi) {
  char path[64], host[300], origin[300], protocols[256];
  if (!header(wsi, WSI_TOKEN_GET_URI, path, sizeof path) || std::strcmp(path, WEB_SOCKET_PATH) != 0)
    return HTTP_STATUS_NOT_FOUND;
  if (!header(wsi, WSI_TOKEN_PROTOCOL, protocols, sizeof protocols) || !has_token(protocols, WEB_SUBPROTOCOL))
    return HTTP_STATUS_BAD_REQUEST;
  if (!request_host_ok(wsi, host, sizeof host)) return HTTP_STATUS_FORBIDDEN;
  if (!header(wsi, WSI_TOKEN_ORIGIN, origin, sizeof origin) ||
      !origin_matches(origin, host, web_server().tls))
    return HTTP_STATUS_FORBIDDEN;
  if (!request_logged_in(wsi)) return HTTP_STATUS_UNAUTHORIZED;
  if (sockets_in_use() >= WEB_MAX_BROWSERS) return HTTP_STATUS_SERVICE_UNAVAILABLE;
  return 0;
}

void forget_connection(lws* wsi) {
  for (int i = 0; i < connection_count; ++i)
    if (connections[i] == wsi) {
      connections[i] = connections[--connection_count];
      return;
    }
}

int http_callback(lws* wsi, int reason, void* user, void* in, size_t len) {
  Request* r = static_cast<Request*>(user);
  switch (reason) {
    case LWS_CALLBACK_FILTER_NETWORK_CONNECTION:
      // Before anything is read from it: 1 has lws close it at once.
      return connection_count >= WEB_CONNECTIONS ? 1 : 0;
    case LWS_CALLBACK_SERVER_NEW_CLIENT_INSTANTIATED:
      count_connection(wsi);
      return 0;
    case LWS_CALLBACK_WSI_DESTROY:
      forget_connection(wsi);
      return 0;
    case LWS_CALLBACK_HTTP:
      return r ? on_request(wsi, *r, static_cast<const char*>(in)) : -1;
    case LWS_CALLBACK_HTTP_BODY:
      return r ? take_body(*r, in, len) : -1;
    case LWS_CALLBACK_HTTP_BODY_COMPLETION:
      return r ? finish_login(wsi, *r) : -1;
    case LWS_CALLBACK_HTTP_WRITEABLE:
      return r ? send_piece(wsi, *r) : 0;
    case LWS_CALLBACK_HTTP_CONFIRM_UPGRADE:
      return confirm_upgrade(wsi, static_cast<const char*>(in));
    default:
      return 0;
  }
}

size_t http_session_bytes() { return sizeof(Request); }

void connections_forget() {
  connection_count = 0;
  login_paused_until_us = 0;
}

}  // namespace qvx::real
