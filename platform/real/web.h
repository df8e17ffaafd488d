// Internals shared by the files of the web server's real face: the server
// as web_listen set it up, the checks every request goes through, the
// sessions, and the two lws protocols (the page's HTTP, the WebSocket).
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct lws;
struct lws_context;
struct pollfd;

namespace qvx::real {

// TCP connections at once: the WebSockets and a few more for the requests
// of the page's files and logins. One more is closed as soon as it is
// accepted.
constexpr int WEB_CONNECTIONS = WEB_MAX_BROWSERS + 8;
constexpr char WEB_SUBPROTOCOL[] = "quorvix.v1";
constexpr char WEB_SOCKET_PATH[] = "/ws";
constexpr char WEB_COOKIE[] = "qvx_session";
constexpr int WEB_SESSION_TEXT = 32;  // hex digits of a session's id

struct WebServer {
  lws_context* context = nullptr;
  bool tls = false;
  bool loopback = true;  // the address listened on is a loopback one
  int port = 0;
  WebPassword password = {};
  const WebAsset* assets = nullptr;
  int asset_count = 0;
};
WebServer& web_server();

// ---- Requests (web_access.cpp): pure text checks ----
// Whether a request's Host header names this server: its port (left out
// only for 80 over HTTP and 443 over HTTPS) and, on a loopback server, a
// loopback name: localhost, 127.x.y.z or [::1]. Beyond loopback any name
// that leads here is taken: the password, not the name, keeps others out.
bool host_allowed(const char* host, bool loopback, int port, bool tls);
// Whether an Origin header is the page's own: the scheme and the Host, the
// same letters whatever their case.
bool origin_matches(const char* origin, const char* host, bool tls);
// The value of cookie `name` in a Cookie header, whole names only (a
// cookie "x_qvx_session" is not "qvx_session"). False when it is missing
// or does not fit `size` with its end.
bool cookie_value(const char* header, const char* name, char* out, int size);
// The value of field `name` in a form body (application/x-www-form-
// urlencoded), decoded ("+" a space, "%41" an "A"). Its length, or -1 when
// the field is missing, badly encoded, or longer than `size`.
int form_value(const char* body, int length, const char* name, char* out, int size);

// ---- Passwords and sessions (web_password.cpp) ----
bool password_matches(const WebPassword& password, const char* text, int length);
// A new session, its id written into `out` (WEB_SESSION_TEXT + 1 bytes);
// the oldest of WEB_SESSIONS is forgotten for it.
constexpr int WEB_SESSIONS = 32;
void session_open(char* out);
bool session_known(const char* id);
void sessions_forget();

// ---- The page's HTTP (web_http.cpp) ----
int http_callback(lws* wsi, int reason, void* user, void* in, size_t len);
size_t http_session_bytes();
// Whether a request (an upgrade too) carries a known session cookie, or
// needs none.
bool request_logged_in(lws* wsi);
bool request_host_ok(lws* wsi, char* host, int size);
// 0 when a WebSocket upgrade may go ahead, else the HTTP status that
// refuses it: not /ws, not our subprotocol, a foreign Host or Origin, no
// session, every place taken.
unsigned upgrade_refusal(lws* wsi);
void forget_connection(lws* wsi);
void connections_forget();

// ---- The WebSockets (web_socket.cpp) ----
int socket_callback(lws* wsi, int reason, void* user, void* in, size_t len);
size_t socket_session_bytes();
// WebSockets open or waiting for the program to hear they went.
int sockets_in_use();
// Something waits to be written, or a connection to be killed: the
// sockets should be looked at soon.
bool sockets_owe_output();
void sockets_looked_at();
void sockets_forget();

// ---- The wait (web_listen.cpp) ----
// Looks at the server's sockets without waiting when the idle wait has not
// for a while, or output is owed.
void web_look_if_due();

}  // namespace qvx::real
