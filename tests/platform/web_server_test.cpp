// The web server's real face, with Debian's libwebsockets, driven in this
// process the way the serial wait drives it: web_poll_fds, one ppoll(),
// web_poll_done. The clients are raw sockets speaking HTTP/1.1 and
// WebSocket (RFC 6455) as a browser would, so that every byte the server
// answers is seen.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/real/real.h"
#include "platform/real/web.h"
#include "platform/real/web_bridge.h"

namespace qvx {
namespace {

using Clock = std::chrono::steady_clock;

const char kPage[] = "<!doctype html><title>test page</title>";
const char kScript[] = "'use strict';";
// Each length is sizeof minus one, which leaves out the terminating NUL, so the body a client gets
// equals the C string it is compared with. The 2 passed to web_listen throughout is the number of
// entries here.
const WebAsset kAssets[] = {
    {"/", "text/html; charset=utf-8", kPage, static_cast<int>(sizeof kPage - 1)},
    {"/app.js", "text/javascript; charset=utf-8", kScript, static_cast<int>(sizeof kScript - 1)},
};

// A WebEvent brings its text as a pointer and a length; here it becomes a string of its own, so a
// test may look at an event long after serve_once has taken the next ones.
struct Event {
  WebEventKind kind;
  int browser;
  std::string text;
};
// Shared by the whole test program: serve_once appends, SetUp clears. Tests never remove what they
// have seen but keep an index into it, so the events of several browsers can lie mixed in one
// list.
std::vector<Event> events;

// One look at the sockets, as the idle wait takes it (waiting up to 10 ms),
// and the events it brought.
void serve_once() {
  pollfd fds[real::WEB_POLL_FDS];
  // web_poll_fds takes this time by reference and may change it, so what is left is worked out
  // after the call. 10000 us become 10,000,000 ns, well under the second that tv_nsec may hold; a
  // time already past gives 0, and ppoll just looks.
  int64_t wake = real::mono_us() + 10000;
  int n = real::web_poll_fds(fds, real::WEB_POLL_FDS, wake);
  int64_t left = wake - real::mono_us();
  timespec ts{0, left > 0 ? static_cast<long>(left) * 1000 : 0};
  // A timeout (0) or an interrupted wait (-1) skips web_poll_done, but the events are drained
  // either way, up to the one of kind none that marks the empty queue.
  if (ppoll(fds, static_cast<nfds_t>(n), &ts, nullptr) > 0) real::web_poll_done(fds, n);
  for (WebEvent e = web_next_event(); e.kind != WebEventKind::none; e = web_next_event())
    events.push_back({e.kind, e.browser, std::string(e.text ? e.text : "", static_cast<size_t>(e.length))});
}

// Serves until `done` holds, or 10 s have passed (a deadline for a server
// that never answers, not a measure of its speed).
bool serve_until(const std::function<bool()>& done) {
  auto deadline = Clock::now() + std::chrono::seconds(10);
  // The condition is tried before the first look at the sockets, so one that already holds costs
  // nothing. It may have effects, such as reading a socket or taking a frame out: it runs once a
  // turn and not again after it has given true.
  while (!done()) {
    if (Clock::now() > deadline) return false;
    serve_once();
  }
  return true;
}

// For showing that something does not happen: there is no condition to wait for, so the server
// just gets this long to do it.
void serve_for(int ms) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) serve_once();
}

// A TCP client of the server, never blocking: what it reads comes while
// the server is served.
class Client {
 public:
  explicit Client(int port, int receive_buffer = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set before connect(), because the TCP window is settled while the connection is made.
    if (receive_buffer) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // This connect() blocks, though the server is not served meanwhile: the kernel completes the
    // handshake for a listening socket by itself. A connected client is therefore not yet one the
    // server has accepted. The socket becomes non-blocking just after.
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    fcntl(fd_, F_SETFL, O_NONBLOCK);
  }
  ~Client() { close(fd_); }
  bool connected() const { return connected_; }
  int fd() const { return fd_; }

  bool send(const std::string& bytes) {
    size_t at = 0;
    auto deadline = Clock::now() + std::chrono::seconds(10);
    // Server and client share one thread, so a blocking send of more than the socket buffers hold
    // would wait for ever. Serving between the pieces lets the server read and make room. True
    // means that the kernel has taken the bytes, not that the server has read them.
    while (at < bytes.size() && Clock::now() < deadline) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE would
      // end the whole test program.
      ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n > 0) at += static_cast<size_t>(n);
      if (n < 0 && errno != EAGAIN) return false;
      if (at < bytes.size()) serve_once();
    }
    return at == bytes.size();
  }
  // Reads what has come; false once the server has closed.
  bool pull() {
    char buf[65536];
    for (;;) {
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n > 0) {
        in_.append(buf, static_cast<size_t>(n));
        continue;
      }
      // recv() gives 0 at an orderly close, and an error such as a reset counts as closed too.
      // Bytes that came before the close stay in in_ and can still be read.
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed_ = true;
      return !closed_;
    }
  }
  bool closed() {
    pull();
    return closed_;
  }
  std::string& in() { return in_; }

  // One HTTP response, whole (headers and a Content-Length body), or "".
  std::string response() {
    serve_until([&] {
      pull();
      return closed_ || whole_response() > 0;
    });
    // Cuts off exactly the response and leaves what follows in in_: a WebSocket frame may come in
    // the same read as the 101 before it. When the server closed early or the wait ran out, n is
    // 0, the result is "" and in_ stays as it was.
    size_t n = whole_response();
    std::string r = in_.substr(0, n);
    in_.erase(0, n);
    return r;
  }

 private:
  // The length in bytes of the response at the front of in_, or 0 while it is incomplete. With the
  // blank line found at 40 and a Content-Length of 5, it is 40 + 4 + 5 = 49 once that many bytes
  // are there. Without a Content-Length the response ends with its headers.
  size_t whole_response() const {
    size_t end = in_.find("\r\n\r\n");
    if (end == std::string::npos) return 0;
    size_t length = 0;
    std::string head = in_.substr(0, end);
    // Header names count the same in upper and lower case, so the search runs on a lowered copy.
    // The 15 below is the length of "content-length:", and stoul skips the space after it.
    for (auto& c : head) c = static_cast<char>(std::tolower(c));
    size_t cl = head.find("content-length:");
    if (cl != std::string::npos) length = std::stoul(head.substr(cl + 15));
    // What follows a 101 is WebSocket frames, not a body.
    if (head.find(" 101 ") != std::string::npos) length = 0;
    return in_.size() >= end + 4 + length ? end + 4 + length : 0;
  }
  int fd_;
  bool connected_ = false;
  bool closed_ = false;
  std::string in_;
};

int status_of(const std::string& response) {
  // In "HTTP/1.1 200 OK" the status starts at index 9 and ends before 12. A response that never
  // came is "" and gives 0, which equals no status a test expects.
  return response.size() > 12 ? std::atoi(response.c_str() + 9) : 0;
}

// The name must be given in lower case, as it is looked for in a lowered copy; the value is cut
// from the response itself and keeps its case. The line break before the name keeps "content-type"
// from matching the end of a longer header name.
std::string header_of(const std::string& response, const std::string& name) {
  std::string lower = response.substr(0, response.find("\r\n\r\n"));
  for (auto& c : lower) c = static_cast<char>(std::tolower(c));
  size_t at = lower.find("\r\n" + name + ":");
  if (at == std::string::npos) return "";
  size_t from = at + 3 + name.size();
  while (response[from] == ' ') ++from;
  return response.substr(from, response.find("\r\n", from) - from);
}

std::string body_of(const std::string& response) { return response.substr(response.find("\r\n\r\n") + 4); }

// A client's frame (RFC 6455 5.2): masked, as clients must send them.
std::string frame(const std::string& payload, int opcode = 1, bool fin = true) {
  std::string f;
  // The top bit marks the last frame of a message, the low four bits its kind: 1 text, 2 binary, 8
  // close, 0 the continuation of the frame before. A whole text message starts with 0x81; one in
  // three frames starts them with 0x01, 0x00 and 0x80.
  f += static_cast<char>((fin ? 0x80 : 0) | opcode);
  size_t n = payload.size();
  // Lengths below 126 fit the second byte, whose top bit says that the payload is masked. 126
  // there announces two length bytes and 127 eight, highest first. 1025 bytes give 0xFE 0x04 0x01;
  // 70000 give 0xFF and then 00 00 00 00 00 01 11 70.
  if (n < 126) {
    f += static_cast<char>(0x80 | n);
  } else if (n < 65536) {
    f += static_cast<char>(0x80 | 126);
    f += static_cast<char>(n >> 8);
    f += static_cast<char>(n & 0xFF);
  } else {
    f += static_cast<char>(0x80 | 127);
    for (int k = 7; k >= 0; --k) f += static_cast<char>((n >> (8 * k)) & 0xFF);
  }
  // The key travels in the frame, so a fixed one does as well as a random one and keeps the bytes
  // the same in every run. The receiver undoes the XOR with it: '{' (0x7B) goes out as 0x69 under
  // the first key byte.
  const unsigned char mask[4] = {0x12, 0x34, 0x56, 0x78};
  for (unsigned char m : mask) f += static_cast<char>(m);
  for (size_t i = 0; i < n; ++i) f += static_cast<char>(payload[i] ^ mask[i % 4]);
  return f;
}

// An opcode of -1 means that no frame came. It matches nothing a test expects, and close_status
// gives -1 for it.
struct Frame {
  int opcode = -1;
  std::string payload;
};

// The server's next frame, once it has come.
Frame next_frame(Client& c) {
  Frame out;
  serve_until([&] {
    c.pull();
    const std::string& in = c.in();
    // With less than a header there, a closed connection ends the wait and leaves the frame at
    // opcode -1; otherwise the wait goes on. Nothing is taken out of the client's bytes until a
    // whole frame is there, so each turn can start again from the front.
    if (in.size() < 2) return c.closed();
    // A server's frames are not masked, so the payload begins right after the length. For the
    // 20000 bytes of one test the second byte is 126, the next two are 0x4E and 0x20, and the
    // payload starts at 4.
    size_t n = static_cast<unsigned char>(in[1]) & 0x7F, head = 2;
    if (n == 126) {
      if (in.size() < 4) return false;
      n = (static_cast<size_t>(static_cast<unsigned char>(in[2])) << 8) | static_cast<unsigned char>(in[3]);
      head = 4;
    } else if (n == 127) {
      return false;  // the server sends nothing that long
    }
    if (in.size() < head + n) return false;
    out.opcode = in[0] & 0x0F;
    out.payload = in.substr(head, n);
    // `in` refers to this same string, so the payload has to be copied out before the erase.
    c.in().erase(0, head + n);
    return true;
  });
  return out;
}

// The first two payload bytes of a close frame are its status, high byte first: 0x03 0xF1 is 1009.
// Any other frame, or a close without a status, gives -1.
int close_status(const Frame& f) {
  return f.opcode == 8 && f.payload.size() >= 2
             ? (static_cast<unsigned char>(f.payload[0]) << 8 | static_cast<unsigned char>(f.payload[1]))
             : -1;
}

// The server is one for the process: web_stop takes no handle. TearDown stops it even after a
// failed ASSERT, so the next test can listen afresh, and each test starts with no events from the
// one before.
class WebServer : public ::testing::Test {
 protected:
  void SetUp() override { events.clear(); }
  void TearDown() override { web_stop(); }

  bool listen(const WebPassword* password = nullptr, const char* address = "127.0.0.1") {
    char why[200] = "";
    // Port 0 leaves the choice to the system, so tests do not fight over a number; the port chosen
    // is the result, and every request made here is built from it.
    port = web_listen({address, 0, nullptr, nullptr, password, kAssets, 2}, why, sizeof why);
    EXPECT_GT(port, 0) << why;
    return port > 0;
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(port); }
  std::string origin() const { return "http://" + host(); }

  std::string get(const std::string& path, const std::string& extra = "", const std::string& method = "GET") {
    // A connection of its own for each request, closed on return. `extra` holds whole header
    // lines, each with its line break, since the empty line that ends the headers is added right
    // after it.
    Client c(port);
    c.send(method + " " + path + " HTTP/1.1\r\nHost: " + host() + "\r\n" + extra + "\r\n");
    return c.response();
  }
  std::string upgrade_request(const std::string& extra, const std::string& path = "/ws") const {
    // Origin and subprotocol are left to the caller, so that a test can leave out or falsify just
    // one of them. The key is fixed, which lets the server's answer to it be compared with a
    // constant.
    return "GET " + path + " HTTP/1.1\r\nHost: " + host() +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
           extra + "\r\n";
  }
  std::string good_upgrade() const {
    return upgrade_request("Sec-WebSocket-Protocol: quorvix.v1\r\nOrigin: " + origin() + "\r\n");
  }
  // A browser with its socket open and its connected event taken.
  std::unique_ptr<Client> browser(int& handle, const std::string& cookie = "") {
    auto c = std::make_unique<Client>(port);
    std::string request = good_upgrade();
    // The request ends with the empty line's two bytes; the cookie goes in before them, as the
    // last header.
    if (!cookie.empty()) request.insert(request.size() - 2, "Cookie: " + cookie + "\r\n");
    // Counted before the request goes out, because response() already serves the server and may
    // bring the connected event along with the 101.
    size_t seen = events.size();
    c->send(request);
    std::string r = c->response();
    EXPECT_EQ(status_of(r), 101) << r;
    serve_until([&] { return events.size() > seen; });
    handle = events.size() > seen && events[seen].kind == WebEventKind::connected ? events[seen].browser : 0;
    EXPECT_GT(handle, 0);
    return c;
  }
  // The next event of `handle` beyond those seen.
  Event event_of(int handle, size_t& seen) {
    Event found{WebEventKind::none, 0, ""};
    serve_until([&] {
      // `seen` belongs to the caller and moves past the events of other browsers too, so those are
      // not found again through the same index. It is left just behind the event returned, and
      // successive calls walk on through the list. When the wait runs out, the kind is none.
      for (; seen < events.size(); ++seen)
        if (events[seen].browser == handle) {
          found = events[seen++];
          return true;
        }
      return false;
    });
    return found;
  }

  int port = 0;
};

// The capture this server stands on: lws's wait, taken from its poll()
// call, holds the listening socket and lws's cancel pipe and a timeout
// (its 30 s housekeeping timer at most). If a libwebsockets update stopped
// waiting in one poll(), nothing would be captured here.
TEST_F(WebServer, LwsWaitIsCapturedWithItsDescriptorsAndTimeout) {
  // The counters run for the whole process, so the test compares with what they were and not with
  // fixed numbers.
  long captures = real::web_bridge_captures();
  int64_t untouched = 0;
  EXPECT_EQ(real::web_poll_fds(nullptr, 0, untouched), 0) << "nothing before it listens";
  EXPECT_EQ(untouched, 0);
  ASSERT_TRUE(listen());
  pollfd fds[real::WEB_POLL_FDS];
  int64_t now = real::mono_us();
  // Starting from "never", any earlier time found afterwards must have come from lws.
  int64_t wake = real::NEVER_US;
  int n = real::web_poll_fds(fds, real::WEB_POLL_FDS, wake);
  EXPECT_EQ(real::web_bridge_captures(), captures + 1) << "lws's wait reached the capture";
  ASSERT_GE(n, 2);
  bool listener = false;
  for (int i = 0; i < n; ++i) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    int type = 0;
    socklen_t tlen = sizeof type;
    // Of the descriptors captured, the listener is the IPv4 socket bound to this port that also
    // accepts connections. On a descriptor that is no socket, such as a pipe, getsockname fails
    // and the loop goes on.
    if (getsockname(fds[i].fd, reinterpret_cast<sockaddr*>(&a), &len) == 0 && a.sin_family == AF_INET &&
        ntohs(a.sin_port) == port && getsockopt(fds[i].fd, SOL_SOCKET, SO_ACCEPTCONN, &type, &tlen) == 0 &&
        type)
      listener = (fds[i].events & POLLIN) != 0;
  }
  EXPECT_TRUE(listener) << "the listening socket, watched for input";
  EXPECT_GT(wake, now);
  EXPECT_LE(wake, now + 31'000'000) << "lws's own timer bounds the wait";
  // Any other poll() of the process still waits as the system's does.
  long passes = real::web_bridge_passes();
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  ASSERT_EQ(write(pipe_fds[1], "x", 1), 1);
  pollfd p{pipe_fds[0], POLLIN, 0};
  // The byte is already in the pipe, so this returns at once. The counter then shows that the call
  // went through to the system and was not captured.
  EXPECT_EQ(poll(&p, 1, 1000), 1);
  EXPECT_EQ(p.revents & POLLIN, POLLIN);
  EXPECT_EQ(real::web_bridge_passes(), passes + 1);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST_F(WebServer, ServesItsFilesAndNothingElse) {
  ASSERT_TRUE(listen());
  std::string page = get("/");
  EXPECT_EQ(status_of(page), 200) << page;
  EXPECT_EQ(header_of(page, "content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(body_of(page), kPage);
  std::string csp = header_of(page, "content-security-policy");
  EXPECT_NE(csp.find("default-src 'none'"), std::string::npos) << csp;
  EXPECT_NE(csp.find("connect-src 'self'"), std::string::npos) << csp;
  EXPECT_EQ(header_of(page, "x-frame-options"), "DENY");
  EXPECT_EQ(header_of(page, "x-content-type-options"), "nosniff");
  std::string script = get("/app.js");
  EXPECT_EQ(status_of(script), 200);
  EXPECT_EQ(body_of(script), kScript);
  // A path must match an asset exactly: a trailing slash or encoded dots find nothing. /ws and
  // /login get the same 404 from a plain GET on a server without a password.
  for (const char* path : {"/etc/passwd", "/../../../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd",
                           "/index.html", "/app.js/", "/ws", "/login", "/favicon.ico"}) {
    std::string r = get(path);
    EXPECT_EQ(status_of(r), 404) << path << "\n" << r;
    // "root:" stands in the password file the paths aim at, so its absence shows that no part of
    // that file was sent, whatever the status.
    EXPECT_EQ(r.find("root:"), std::string::npos) << path;
  }
  EXPECT_EQ(status_of(get("/", "Content-Length: 0\r\n", "POST")), 404) << "a page is only got";
  EXPECT_EQ(status_of(get("/session")), 204) << "no password: no login";
}

// A page of another site that makes a name of its own lead to 127.0.0.1
// still says its own name in Host: refused.
TEST_F(WebServer, ALoopbackServerAnswersOnlyToLoopbackNames) {
  ASSERT_TRUE(listen());
  struct Case {
    std::string host;
    int status;
  } cases[] = {
      {host(), 200},
      {"localhost:" + std::to_string(port), 200},
      {"evil.example:" + std::to_string(port), 403},
      {"127.0.0.1:1", 403},
  };
  for (const Case& c : cases) {
    Client client(port);
    client.send("GET / HTTP/1.1\r\nHost: " + c.host + "\r\n\r\n");
    std::string r = client.response();
    EXPECT_EQ(status_of(r), c.status) << c.host << "\n" << r;
  }
}

TEST_F(WebServer, TheWebSocketOpensOnlyForThePagesOwnOrigin) {
  ASSERT_TRUE(listen());
  struct Case {
    std::string request;
    int status;
  } cases[] = {
      {good_upgrade(), 101},
      {upgrade_request("Sec-WebSocket-Protocol: quorvix.v1\r\nOrigin: http://evil.example\r\n"), 403},
      {upgrade_request(
           "Sec-WebSocket-Protocol: quorvix.v1\r\nOrigin: http://localhost:" + std::to_string(port) + "\r\n"),
       403},
      {upgrade_request("Sec-WebSocket-Protocol: quorvix.v1\r\n"), 403},
      {upgrade_request("Sec-WebSocket-Protocol: other\r\nOrigin: " + origin() + "\r\n"), 400},
      {upgrade_request("Origin: " + origin() + "\r\n"), 400},
      {upgrade_request("Sec-WebSocket-Protocol: quorvix.v1\r\nOrigin: " + origin() + "\r\n", "/other"), 404},
  };
  for (const Case& c : cases) {
    Client client(port);
    client.send(c.request);
    std::string r = client.response();
    EXPECT_EQ(status_of(r), c.status) << c.request << "\n" << r;
    if (c.status == 101) {
      // RFC 6455 1.3: the answer to this key.
      EXPECT_EQ(header_of(r, "sec-websocket-accept"), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
      EXPECT_EQ(header_of(r, "sec-websocket-protocol"), "quorvix.v1");
    }
  }
  // Gives a connected event from one of the refused requests time to show up before they are
  // counted.
  serve_for(50);
  int connected = 0;
  for (const Event& e : events) connected += e.kind == WebEventKind::connected;
  EXPECT_EQ(connected, 1) << "only the good upgrade became a browser";
}

TEST_F(WebServer, MessagesBothWaysAndThoseRefused) {
  ASSERT_TRUE(listen());
  int a = 0, b = 0;
  auto ca = browser(a);
  auto cb = browser(b);
  // Both connected events are already in the list, so the index starts behind them.
  size_t seen = events.size();
  ASSERT_TRUE(ca->send(frame(R"({"cmd":"tune","hz":146520000})")));
  Event e = event_of(a, seen);
  EXPECT_EQ(e.kind, WebEventKind::message);
  EXPECT_EQ(e.text, R"({"cmd":"tune","hz":146520000})");

  // A message in three frames is one message.
  ASSERT_TRUE(
      ca->send(frame(R"({"cmd":)", 1, false) + frame(R"("lockout")", 0, false) + frame("}", 0, true)));
  e = event_of(a, seen);
  EXPECT_EQ(e.kind, WebEventKind::message);
  EXPECT_EQ(e.text, R"({"cmd":"lockout"})");

  // Too long: refused, read to its end, and the socket stays.
  ASSERT_TRUE(ca->send(frame(std::string(WEB_INPUT_BYTES + 1, 'x'))));
  e = event_of(a, seen);
  EXPECT_EQ(e.kind, WebEventKind::refused);
  EXPECT_EQ(e.text, "message of 1025 bytes: at most 1024 are read");
  // Exactly the limit is still a message. That it arrives also shows that the refusal before it
  // left the socket open and the frames in step.
  ASSERT_TRUE(ca->send(frame(std::string(WEB_INPUT_BYTES, 'y'))));
  e = event_of(a, seen);
  EXPECT_EQ(e.kind, WebEventKind::message);
  EXPECT_EQ(e.text, std::string(WEB_INPUT_BYTES, 'y'));
  ASSERT_TRUE(ca->send(frame("\x01\x02", 2)));
  e = event_of(a, seen);
  EXPECT_EQ(e.kind, WebEventKind::refused);
  EXPECT_EQ(e.text, "binary message: the page speaks JSON text");

  // Out: to one, to all.
  EXPECT_EQ(web_send(a, "to a", 4), WEB_SENT);
  Frame f = next_frame(*ca);
  EXPECT_EQ(f.opcode, 1);
  EXPECT_EQ(f.payload, "to a");
  std::string big(20000, 'z');
  web_send_all(big.data(), static_cast<int>(big.size()));
  for (Client* c : {ca.get(), cb.get()}) {
    f = next_frame(*c);
    EXPECT_EQ(f.opcode, 1);
    EXPECT_EQ(f.payload, big);
  }
  std::string too_long(WEB_MESSAGE_BYTES + 1, 'z');
  EXPECT_EQ(web_send(b, too_long.data(), static_cast<int>(too_long.size())), WEB_TOO_LONG);
  // Handles are positive, so this sum is larger than both of those given out here.
  EXPECT_EQ(web_send(a + b + 1000, "x", 1), WEB_GONE) << "a handle nobody has";
}

TEST_F(WebServer, AMessageWithoutEndIsNoPagesAndItsSocketIsClosed) {
  ASSERT_TRUE(listen());
  int a = 0;
  auto ca = browser(a);
  size_t seen = events.size();
  // The 1025 bytes of the test before are read to their end and refused; at 70000 the server
  // closes the connection with a status instead.
  ASSERT_TRUE(ca->send(frame(std::string(70000, 'x'))));
  Frame f = next_frame(*ca);
  EXPECT_EQ(close_status(f), 1009) << "message too big";
  ca->send(frame("\x03\xf1", 8));  // the browser's close in answer
  EXPECT_EQ(event_of(a, seen).kind, WebEventKind::gone);
}

TEST_F(WebServer, ABrowserThatGoesOrIsDroppedNamesNoOne) {
  ASSERT_TRUE(listen());
  int a = 0, b = 0;
  auto ca = browser(a);
  auto cb = browser(b);
  // Both frames go out in one send, so the server can find the close right behind the message. A
  // send that the kernel takes whole does not serve, which is why the index may be taken after it.
  ASSERT_TRUE(ca->send(frame("{}") + frame("\x03\xe8", 8)));  // a message, then close (1000)
  size_t seen = events.size();
  EXPECT_EQ(event_of(a, seen).kind, WebEventKind::message) << "what it sent before it went comes first";
  EXPECT_EQ(event_of(a, seen).kind, WebEventKind::gone);
  EXPECT_EQ(web_send(a, "x", 1), WEB_GONE);

  web_drop(b);
  // The handle is dead as soon as web_drop returns; the client sees its socket close only once the
  // server has been served.
  EXPECT_EQ(web_send(b, "x", 1), WEB_GONE);
  EXPECT_TRUE(serve_until([&] { return cb->closed(); })) << "dropped: its socket closed";
  serve_for(50);
  for (size_t i = seen; i < events.size(); ++i) EXPECT_NE(events[i].browser, b) << "no event of one dropped";
}

TEST_F(WebServer, SixteenBrowsersAtMostAndAPlaceFreedIsTakenAgain) {
  ASSERT_TRUE(listen());
  std::vector<std::unique_ptr<Client>> open;
  std::vector<int> handles;
  for (int i = 0; i < WEB_MAX_BROWSERS; ++i) {
    int h = 0;
    open.push_back(browser(h));
    handles.push_back(h);
  }
  Client late(port);
  late.send(good_upgrade());
  // The browser too many is still accepted as a connection and gets an HTTP answer, unlike a
  // connection beyond WEB_CONNECTIONS, which is closed without one.
  EXPECT_EQ(status_of(late.response()), 503);
  size_t seen = events.size();
  ASSERT_TRUE(open[0]->send(frame("\x03\xe8", 8)));
  // The gone event is awaited before the next browser comes, so that the place is known to be
  // free.
  EXPECT_EQ(event_of(handles[0], seen).kind, WebEventKind::gone);
  int h = 0;
  auto again = browser(h);
  EXPECT_NE(h, handles[0]) << "a handle is not given twice";
}

TEST_F(WebServer, ConnectionsBeyondTheBoundAreClosedAtOnce) {
  ASSERT_TRUE(listen());
  std::vector<std::unique_ptr<Client>> open;
  // Bare connections that send nothing: they count against the bound all the same.
  for (int i = 0; i < real::WEB_CONNECTIONS; ++i) open.push_back(std::make_unique<Client>(port));
  serve_for(100);
  for (auto& c : open) EXPECT_FALSE(c->closed());
  Client one_more(port);
  EXPECT_TRUE(serve_until([&] { return one_more.closed(); }));
  // Destroying the client closes its socket; serving for a while lets the server notice that
  // before the next one connects.
  open.pop_back();
  serve_for(100);
  Client now(port);
  now.send("GET / HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
  EXPECT_EQ(status_of(now.response()), 200) << "a place freed is taken";
}

// A browser that stops reading fills the kernel's buffers, then its
// queue; the next message finds it full and drops it.
TEST_F(WebServer, ABrowserThatStopsReadingIsDroppedWithinItsBound) {
  ASSERT_TRUE(listen());
  int a = 0, b = 0;
  // The small receive buffer makes the backlog reach the server's side sooner. After its 101 this
  // client is never read again.
  auto slow = std::make_unique<Client>(port, 4096);
  slow->send(good_upgrade());
  ASSERT_EQ(status_of(slow->response()), 101);
  ASSERT_TRUE(serve_until([&] { return !events.empty(); }));
  a = events.front().browser;
  auto fine = browser(b);
  std::string message(8000, 'm');
  int sent = 0, result = WEB_SENT;
  // The bound: the kernel's buffers both ways (64 kB out, at most a few
  // hundred kB in on loopback) and WEB_QUEUE_MESSAGES.
  while (result == WEB_SENT && sent < 1000) {
    // Each turn sends 8000 bytes to the slow browser and a few to the other, which is read and
    // emptied so that its own queue does not fill. The cap of 1000 turns, 8 MB, ends the loop if
    // the server never gives up on the slow one.
    result = web_send(a, message.data(), static_cast<int>(message.size()));
    ++sent;
    EXPECT_EQ(web_send(b, "tick", 4), WEB_SENT);
    for (int i = 0; i < 3; ++i) serve_once();
    fine->pull();
    fine->in().clear();
  }
  EXPECT_EQ(result, WEB_OVERFLOW) << "after " << sent << " messages";
  EXPECT_LT(sent, 1000);
  EXPECT_EQ(web_send(a, "x", 1), WEB_GONE);
  EXPECT_EQ(web_send(b, "still here", 10), WEB_SENT);
  EXPECT_EQ(next_frame(*fine).payload, "still here");
}

TEST_F(WebServer, WithAPasswordOnlyALoggedInBrowserOpensTheSocket) {
  const std::string path = ::testing::TempDir() + "web-login-" + std::to_string(getpid());
  FILE* f = std::fopen(path.c_str(), "w");
  std::fputs("correct horse\n", f);
  std::fclose(f);
  chmod(path.c_str(), 0600);
  WebPassword password{};
  char why[200];
  ASSERT_TRUE(web_read_password(path.c_str(), password, why, sizeof why)) << why;
  // The file can go before the server starts: what the login needs is in `password` by now.
  std::remove(path.c_str());
  ASSERT_TRUE(listen(&password));

  EXPECT_EQ(status_of(get("/session")), 401);
  EXPECT_EQ(status_of(get("/")), 200) << "the page itself asks for the password";
  Client no_cookie(port);
  no_cookie.send(good_upgrade());
  EXPECT_EQ(status_of(no_cookie.response()), 401);

  // A login as the page posts it.
  auto post = [&](const std::string& body, const std::string& extra = "") {
    Client c(port);
    c.send("POST /login HTTP/1.1\r\nHost: " + host() +
           "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body);
    return c.response();
  };
  EXPECT_EQ(status_of(post("password=wrong+horse")), 403);
  // The order matters: the wrong password starts a wait, within which even the right one gets 429.
  // After 1.1 s the next attempt is heard again.
  EXPECT_EQ(status_of(post("password=correct+horse")), 429) << "right, but too soon after a wrong one";
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(status_of(post("password=correct+horse", "Origin: http://evil.example\r\n")), 403)
      << "a login from another site's form";
  // A form may write a space as + or as %20, and both must give the same password. This login
  // follows the one from the foreign origin at once and succeeds, so that refusal started no wait.
  std::string ok = post("password=correct%20horse");
  ASSERT_EQ(status_of(ok), 204) << ok;
  std::string cookie = header_of(ok, "set-cookie");
  EXPECT_NE(cookie.find("; HttpOnly"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("; SameSite=Strict"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("Path=/"), std::string::npos) << cookie;
  EXPECT_EQ(cookie.find("Secure"), std::string::npos) << "not over plain HTTP";
  std::string session = cookie.substr(0, cookie.find(';'));
  ASSERT_EQ(session.rfind("qvx_session=", 0), 0u) << session;
  ASSERT_EQ(session.size(), std::string("qvx_session=").size() + 32);

  EXPECT_EQ(status_of(get("/session", "Cookie: " + session + "\r\n")), 204);
  int h = 0;
  auto in = browser(h, "theme=dark; " + session);
  std::string forged = session;
  // Changes the last character to one it surely was not, so the forged value has the right length
  // and differs in one place.
  forged.back() = forged.back() == '0' ? '1' : '0';
  // The second cookie carries the right value under a name that merely ends in the right one; a
  // plain search for the text would take it.
  for (const std::string& c : {forged, "x_" + session}) {
    Client other(port);
    std::string request = good_upgrade();
    request.insert(request.size() - 2, "Cookie: " + c + "\r\n");
    other.send(request);
    EXPECT_EQ(status_of(other.response()), 401) << c;
  }
}

// Where it listens: the address asked for and no other (lws would take an
// IPv4 address on its IPv6 socket for every address), or a reason in words.
TEST_F(WebServer, ListensWhereAskedOrSaysWhyNot) {
  ASSERT_TRUE(listen());
  EXPECT_TRUE(web_loopback_only());
  int six = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 a6{};
  a6.sin6_family = AF_INET6;
  a6.sin6_port = htons(static_cast<uint16_t>(port));
  a6.sin6_addr = in6addr_loopback;
  EXPECT_NE(connect(six, reinterpret_cast<sockaddr*>(&a6), sizeof a6), 0) << "IPv4 only: nothing on [::1]";
  close(six);

  char why[200] = "";
  int taken = port;
  web_stop();
  // Port 0 in the zeroed address lets the system choose, and getsockname tells which port it was,
  // so the port tried next is certain to be in use.
  int blocker = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // The :: is needed: the fixture's own listen hides the system call of that name.
  ASSERT_EQ(::listen(blocker, 1), 0);
  socklen_t len = sizeof a;
  getsockname(blocker, reinterpret_cast<sockaddr*>(&a), &len);
  taken = ntohs(a.sin_port);
  EXPECT_EQ(web_listen({"127.0.0.1", taken, nullptr, nullptr, nullptr, kAssets, 2}, why, sizeof why), -1);
  EXPECT_STREQ(why, "Address already in use");
  close(blocker);
  EXPECT_EQ(web_listen({"192.0.2.1", 8073, nullptr, nullptr, nullptr, kAssets, 2}, why, sizeof why), -1);
  EXPECT_STREQ(why, "Cannot assign requested address") << "an address not this machine's";
  EXPECT_EQ(
      web_listen({"no.such.host.invalid", 8073, nullptr, nullptr, nullptr, kAssets, 2}, why, sizeof why), -1);
  EXPECT_NE(why[0], '\0');
  EXPECT_EQ(web_listen({"127.0.0.1", 0, "/nonexistent/cert.pem", "/nonexistent/key.pem", nullptr, kAssets, 2},
                       why, sizeof why),
            -1);
  // Neither file exists; the certificate is the one named.
  EXPECT_STREQ(why, "/nonexistent/cert.pem: No such file or directory");

  ASSERT_TRUE(listen(nullptr, "0.0.0.0"));
  EXPECT_FALSE(web_loopback_only());
  Client c(port);
  c.send("GET / HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
  EXPECT_EQ(status_of(c.response()), 200);
}

// lws's own messages never reach standard error, neither when it starts
// nor when it fails to.
TEST_F(WebServer, LwsWritesNothingOnStandardError) {
  // Text still buffered from before would otherwise land in the capture and fail the test.
  fflush(stderr);
  int saved = dup(2);
  FILE* capture = std::tmpfile();
  // Redirecting descriptor 2 itself catches writes through stderr and direct ones alike. The
  // checks on the result wait until it is restored, since a failure reported in between would go
  // into the capture.
  dup2(fileno(capture), 2);
  char why[200];
  int ok = web_listen({"127.0.0.1", 0, nullptr, nullptr, nullptr, kAssets, 2}, why, sizeof why);
  port = ok;
  Client c(port);
  c.send("GET /nothing HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
  c.response();
  web_stop();
  web_listen({"127.0.0.1", 0, "/nonexistent/cert.pem", "/nonexistent/key.pem", nullptr, kAssets, 2}, why,
             sizeof why);
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  EXPECT_GT(ok, 0);
  std::fseek(capture, 0, SEEK_END);
  long size = std::ftell(capture);
  std::string text(static_cast<size_t>(size), '\0');
  std::rewind(capture);
  EXPECT_EQ(std::fread(text.data(), 1, text.size(), capture), text.size());
  std::fclose(capture);
  EXPECT_EQ(text, "");
}

// ---- HTTPS ----

// A certificate of its own for 127.0.0.1, made with OpenSSL here.
bool make_certificate(const std::string& cert_path, const std::string& key_path) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* x = X509_new();
  if (!key || !x) return false;
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  // Valid from a minute ago until a day from now.
  X509_gmtime_adj(X509_getm_notBefore(x), -60);
  X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
  X509_set_pubkey(x, key);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                             -1, -1, 0);
  // Issuer and subject are the same and the key signs its own certificate, so it is self-signed.
  // The signature covers the fields, so it comes after the last of them is set; X509_sign returns
  // its length, hence the > 0.
  X509_set_issuer_name(x, name);
  bool ok = X509_sign(x, key, EVP_sha256()) > 0;
  FILE* c = std::fopen(cert_path.c_str(), "w");
  FILE* k = std::fopen(key_path.c_str(), "w");
  ok = ok && c && k && PEM_write_X509(c, x) == 1 &&
       PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  if (c) std::fclose(c);
  if (k) std::fclose(k);
  X509_free(x);
  EVP_PKEY_free(key);
  return ok;
}

// One request over TLS, the server served while the client waits; the
// response, or "" when the handshake or the exchange failed.
std::string tls_request(int port, const std::string& request) {
  Client tcp(port);
  // A client context does not verify the server's certificate unless told to, so the self-signed
  // one is accepted.
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, tcp.fd());
  SSL_set_connect_state(ssl);
  std::string response;
  bool sent = false;
  serve_until([&] {
    // The socket does not block, so each turn takes the handshake one step further and serve_until
    // lets the server answer in between. Wanting to read or write means "not yet"; any other error
    // ends the wait with an empty response.
    if (!SSL_is_init_finished(ssl)) {
      int r = SSL_do_handshake(ssl);
      int e = SSL_get_error(ssl, r);
      return r <= 0 && e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE;
    }
    // Tried each turn until it is taken, with the same buffer and length, as OpenSSL asks of a
    // repeated write.
    if (!sent) sent = SSL_write(ssl, request.data(), static_cast<int>(request.size())) > 0;
    char buf[4096];
    int n = SSL_read(ssl, buf, sizeof buf);
    if (n > 0) response.append(buf, static_cast<size_t>(n));
    size_t end = response.find("\r\n\r\n");
    // Without the end of the headers, only the server's orderly TLS close ends the wait early.
    if (end == std::string::npos) return n <= 0 && SSL_get_error(ssl, n) == SSL_ERROR_ZERO_RETURN;
    std::string length = header_of(response, "content-length");
    return response.size() >= end + 4 + (length.empty() ? 0 : std::stoul(length));
  });
  // SSL_set_fd leaves the descriptor to its owner, so the Client still closes it.
  SSL_free(ssl);
  SSL_CTX_free(ctx);
  return response;
}

TEST_F(WebServer, OverHttpsThePageAndASecureCookie) {
  const std::string dir = ::testing::TempDir(), stem = dir + "web-tls-" + std::to_string(getpid());
  const std::string cert = stem + ".crt", key = stem + ".key", pw = stem + ".pw";
  ASSERT_TRUE(make_certificate(cert, key));
  FILE* f = std::fopen(pw.c_str(), "w");
  std::fputs("correct horse\n", f);
  std::fclose(f);
  chmod(pw.c_str(), 0600);
  WebPassword password{};
  char why[200];
  ASSERT_TRUE(web_read_password(pw.c_str(), password, why, sizeof why)) << why;
  port = web_listen({"127.0.0.1", 0, cert.c_str(), key.c_str(), &password, kAssets, 2}, why, sizeof why);
  // Removed before the first connection: the handshakes below work from what the server has
  // already loaded.
  for (const std::string& file : {cert, key, pw}) std::remove(file.c_str());
  ASSERT_GT(port, 0) << why;

  std::string page = tls_request(port, "GET / HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
  EXPECT_EQ(status_of(page), 200) << page;
  EXPECT_EQ(body_of(page), kPage);
  std::string body = "password=correct+horse";
  std::string ok =
      tls_request(port, "POST /login HTTP/1.1\r\nHost: " + host() + "\r\nOrigin: https://" + host() +
                            "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_EQ(status_of(ok), 204) << ok;
  EXPECT_NE(header_of(ok, "set-cookie").find("; Secure"), std::string::npos) << ok;
  // Plain HTTP on the HTTPS port gets no page.
  Client plain(port);
  plain.send("GET / HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
  // Any answer or a plain close will do; all that counts is that the page is not in it.
  serve_until([&] { return plain.closed() || plain.in().find("\r\n\r\n") != std::string::npos; });
  EXPECT_EQ(plain.in().find(kPage), std::string::npos);
}

TEST_F(WebServer, ACertificateThatCannotServeIsSaidInWords) {
  const std::string stem = ::testing::TempDir() + "web-bad-tls-" + std::to_string(getpid());
  const std::string cert = stem + ".crt", key = stem + ".key", other = stem + "-other.crt",
                    other_key = stem + "-other.key", garbage = stem + ".txt";
  ASSERT_TRUE(make_certificate(cert, key));
  ASSERT_TRUE(make_certificate(other, other_key));
  FILE* g = std::fopen(garbage.c_str(), "w");
  std::fputs("not a certificate\n", g);
  std::fclose(g);
  // Each reason names the file at fault: a certificate or key that is no PEM, a key that belongs
  // to another certificate, and a key file that is not there.
  struct Case {
    std::string cert, key, why;
  } cases[] = {
      {garbage, key, garbage + " is no PEM certificate"},
      {cert, garbage, garbage + " is no PEM private key (without a passphrase)"},
      {cert, other_key, other_key + " is not the key of the certificate"},
      {cert, stem + ".none", stem + ".none: No such file or directory"},
  };
  for (const Case& c : cases) {
    char why[300] = "";
    EXPECT_EQ(
        web_listen({"127.0.0.1", 0, c.cert.c_str(), c.key.c_str(), nullptr, kAssets, 2}, why, sizeof why),
        -1);
    EXPECT_EQ(std::string(why), c.why);
  }
  char why[300] = "";
  // The good pair listens right after four refusals, so these left nothing in the way, and the
  // certificate and key used in them were sound themselves.
  port = web_listen({"127.0.0.1", 0, cert.c_str(), key.c_str(), nullptr, kAssets, 2}, why, sizeof why);
  EXPECT_GT(port, 0) << why;
  for (const std::string& file : {cert, key, other, other_key, garbage}) std::remove(file.c_str());
}

}  // namespace
}  // namespace qvx
