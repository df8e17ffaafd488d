// The web panel as the program's user meets it: its options refused with
// a reason and the pointer to --help, its address on standard error, its
// page and its socket with the simulator's state, the warning beyond
// loopback and the password it then needs, and nothing of it at all
// without --web.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/command.h"
#include "tests/support/json_check.h"
#include "tests/support/process.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/quorvix.h"
#include "tests/support/rig_client.h"
#include "tests/support/scratch.h"
#include "tests/support/simulator.h"
#include "tests/support/text.h"

namespace e2e {
namespace {

// The mode goes into the name in decimal, so 0644 gives "password-420" and 0600 "password-384",
// and two files of different modes can share one directory. The stream is a temporary that closes
// at the end of its statement, so the text is written before chmod, which sets the exact mode
// whatever the umask.
std::string password_file(const scratch::Dir& dir, mode_t mode, const std::string& text = "correct horse\n") {
  std::string path = dir.path + "/password-" + std::to_string(mode);
  std::ofstream(path) << text;
  chmod(path.c_str(), mode);
  return path;
}

// Each case runs the program to its end with one bad set of options and checks exit code 2, the
// reason and an empty standard output.
TEST(WebOptions, RefusedBeforeAnythingStarts) {
  scratch::Dir dir("web-options");
  const std::string readable = password_file(dir, 0644);
  const std::string own = password_file(dir, 0600);
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--web=::1:8073"}, "--web=::1:8073: an IPv6 address goes in brackets"},
      {{"--web=127.0.0.1:70000"}, "the port is a number from 0 to 65535"},
      {{"--web="}, "the port is a number"},
      {{"--web-password-file", own}, "--web-password-file needs --web"},
      {{"--web-cert=c.pem", "--web-key=k.pem"}, "--web-cert needs --web"},
      {{"--web", "--web-cert=c.pem"}, "--web-cert and --web-key go together"},
      {{"--web", "--web-key=k.pem"}, "--web-cert and --web-key go together"},
      // No password on the command line: what looks like one is a file's
      // name (getopt takes --web-password for --web-password-file).
      {{"--web", "--web-password=secret"}, "--web-password-file secret: No such file or directory"},
      {{"--web=127.0.0.1:0", "--web-password-file", readable},
       "--web-password-file " + readable + ": others may read or change it (mode 0644)"},
      {{"--web=127.0.0.1:0", "--web-password-file", dir.path + "/none"}, "No such file or directory"},
      {{"--web=0.0.0.0:0"}, "give the page a password with --web-password-file FILE, or listen on 127.0.0.1"},
      {{"--headless", "--com", "1"}, "--headless needs --rigctld, --web or --log"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {QVX_PROGRAM};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto f = run_to_end(argv);
    ASSERT_TRUE(f) << c.args[0];
    EXPECT_TRUE(f->exit.exited && f->exit.code == 2) << c.args[0] << ": " << describe(f->exit);
    auto l = lines(f->err);
    // Counted from the end: the reason is the last line but one and the pointer to --help the
    // last, so other lines may stand before them. The size is asserted first because l.size() - 2
    // would wrap around on a shorter list.
    ASSERT_GE(l.size(), 2u) << f->err;
    EXPECT_NE(l[l.size() - 2].find(c.says), std::string::npos) << f->err;
    EXPECT_EQ(l.back(), "Try 'quorvix --help' for more information.") << f->err;
    EXPECT_EQ(f->out, "");
  }
}

TEST(WebOptions, HelpNamesTheWebPanelsOptions) {
  auto f = run_to_end({QVX_PROGRAM, "--help"});
  ASSERT_TRUE(f);
  for (const char* wanted : {"--web[=[ADDRESS:]PORT]", "127.0.0.1:8073", "--web-password-file FILE",
                             "--web-cert FILE", "--web-key FILE"})
    EXPECT_NE(f->out.find(wanted), std::string::npos) << wanted;
}

// ---- Served against the simulator ----

// A client of the page's server, blocking with a deadline, as simple as
// the tests need: a request and its answer, a WebSocket's text messages.
class Browser {
 public:
  // A failed connect shows only through ok(); the constructor itself reports nothing.
  explicit Browser(int port) : port_(port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The ten seconds apply to each recv, not to a whole answer, so every arrival of bytes starts
    // the wait again.
    timeval tv{10, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Browser() { close(fd_); }
  bool ok() const { return ok_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

  // MSG_NOSIGNAL turns a write to a closed connection into a false result; without it SIGPIPE
  // would end the test program.
  bool send(const std::string& bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Up to the end of the headers and `body` bytes more.
  std::string response() {
    while (in_.find("\r\n\r\n") == std::string::npos && more()) {
    }
    size_t end = in_.find("\r\n\r\n");
    if (end == std::string::npos) return "";
    std::smatch m;
    std::string head = in_.substr(0, end);
    // Stays 0 when no content-length is given, as with a 101 answer, and the response then ends at
    // the blank line.
    size_t length = 0;
    if (std::regex_search(head, m, std::regex("content-length: ([0-9]+)", std::regex::icase)))
      length = std::stoul(m[1]);
    // The 4 is the length of the blank line's "\r\n\r\n", which `end` points at the start of.
    while (in_.size() < end + 4 + length && more()) {
    }
    std::string r = in_.substr(0, end + 4 + length);
    // Only the response is taken out. The server may send its first WebSocket message right behind
    // the 101 answer, and those bytes have to stay in in_ for message() to find.
    in_.erase(0, r.size());
    return r;
  }
  // Success is judged by the status line alone. A refusal, a closed connection and a timeout all
  // give false, the last two through an empty response.
  bool open_socket() {
    send("GET /ws HTTP/1.1\r\nHost: " + host() + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" +
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
         "Sec-WebSocket-Protocol: quorvix.v1\r\nOrigin: http://" + host() + "\r\n\r\n");
    return response().rfind("HTTP/1.1 101", 0) == 0;
  }
  // The next text message; "" at the deadline.
  std::string message() {
    // Works on what in_ already holds and reads more only when no whole frame is there, since one
    // recv may bring part of a frame or several at once.
    for (;;) {
      if (in_.size() >= 2) {
        // The second byte's low seven bits are the length; the top bit is the mask flag. A
        // server's frames are unmasked, so the payload follows the header directly.
        size_t n = static_cast<unsigned char>(in_[1]) & 0x7F, head = 2;
        if (n == 126 && in_.size() >= 4) {
          // The value 126 means that the length is in the next two bytes, high byte first: 0x01
          // 0x2C is 1 * 256 + 44 = 300, and the payload then starts at byte 4.
          n = static_cast<size_t>(static_cast<unsigned char>(in_[2])) << 8 |
              static_cast<unsigned char>(in_[3]);
          head = 4;
        }
        if (n != 126 && in_.size() >= head + n) {
          std::string payload = in_.substr(head, n);
          // The low four bits are the opcode and 1 is text. A frame of another kind, such as a
          // ping, is dropped unanswered and the loop goes on to the next.
          int opcode = in_[0] & 0x0F;
          in_.erase(0, head + n);
          if (opcode == 1) return payload;
          continue;
        }
      }
      if (!more()) return "";
    }
  }

 private:
  // False stands for a closed connection (0) as well as for an error or the receive timeout (-1);
  // callers can't tell them apart.
  bool more() {
    char buf[65536];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    in_.append(buf, static_cast<size_t>(n));
    return true;
  }
  int port_;
  int fd_;
  bool ok_ = false;
  std::string in_;
};

// With --web=ADDRESS:0 the system picks the port, so the tests learn it from the program's own
// message. 0 means that no such message was found.
int port_said(const std::string& err) {
  std::smatch m;
  return std::regex_search(err, m, std::regex("web panel listening on [^ ]+ port ([0-9]+)")) ? std::stoi(m[1])
                                                                                             : 0;
}

// read_object returns an empty string on success and otherwise what is wrong, which becomes the
// failure's text. The failure doesn't stop the test, and the members are returned either way.
json_check::Members read_json(const std::string& text) {
  json_check::Members m;
  EXPECT_EQ(json_check::read_object(text, m), "") << text;
  return m;
}

class WebHeadless : public ::testing::Test {
 protected:
  // The extra options go before the simulator's terminal, which is the last argument. False means
  // that the link was not found or no port was announced.
  bool start(const std::vector<std::string>& extra = {}) {
    sim = std::make_unique<Simulator>();
    std::vector<std::string> argv = {QVX_PROGRAM, "--headless"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(sim->pty());
    p = std::make_unique<Process>(argv);
    if (!p->wait_err([](const std::string& e) { return e.find("link found") != std::string::npos; }))
      return false;
    // Read once, after the link is found, so the listening message has to be on standard error by
    // then.
    port = port_said(p->err());
    return port > 0;
  }
  void TearDown() override {
    // p is null when a test never got as far as starting the program.
    if (p) p->signal(SIGTERM);
    if (p) p->wait_exit();
  }
  // Declared before p and so destroyed after it: the simulated receiver outlives the program that
  // uses its terminal.
  std::unique_ptr<Simulator> sim;
  std::unique_ptr<Process> p;
  int port = 0;
};

TEST_F(WebHeadless, ThePageAndTheSimulatorsStateOnItsSocket) {
  ASSERT_TRUE(start({"--web=127.0.0.1:0"})) << (p ? p->err() : "");
  EXPECT_TRUE(std::regex_search(
      p->err(), std::regex(R"(\dZ quorvix: web panel listening on 127\.0\.0\.1 port \d+ \(http\))")))
      << p->err();
  EXPECT_EQ(p->err().find("beyond loopback"), std::string::npos);
  Browser page(port);
  ASSERT_TRUE(page.ok());
  page.send("GET / HTTP/1.1\r\nHost: " + page.host() + "\r\n\r\n");
  std::string r = page.response();
  EXPECT_EQ(r.rfind("HTTP/1.1 200", 0), 0u) << r;
  EXPECT_NE(r.find("<script src=\"/app.js\""), std::string::npos) << "the built-in page";

  // A connection of its own, as the upgrade turns the whole connection into a WebSocket.
  Browser ws(port);
  ASSERT_TRUE(ws.open_socket());
  json_check::Members state = read_json(ws.message());
  EXPECT_EQ(state["type"].text, "state");
  EXPECT_EQ(state["link"].text, "connected");
  EXPECT_EQ(state["hz"].text, "146520000") << "the simulator's frequency";
  EXPECT_EQ(state["mode"].text, "nfm");
  EXPECT_EQ(state["command_set"].text, "native");
  // 0x81 is a final text frame, 0x84 the mask flag with length 4; four mask bytes and "nope"
  // follow, 2 + 4 + 4 = 10 bytes. The length is given because the literal holds zero bytes, at
  // which the string would otherwise end. A zero mask leaves the text as it is.
  ws.send(std::string("\x81\x84\x00\x00\x00\x00nope", 10));  // a masked text frame, mask 0
  bool error = false;
  // State messages may come before the error, so up to 50 are looked through.
  for (int i = 0; i < 50 && !error; ++i) {
    json_check::Members m = read_json(ws.message());
    error = m["type"].text == "error";
  }
  EXPECT_TRUE(error) << "a message that is no JSON gets an error";
}

// The state the page shows follows the receiver, whoever changed it: here
// a rigctld client tunes it.
TEST_F(WebHeadless, TheSocketFollowsAChangeMadeElsewhere) {
  int rig_port = free_port();
  ASSERT_TRUE(start({"--web=127.0.0.1:0", "--rigctld=127.0.0.1:" + std::to_string(rig_port)}))
      << (p ? p->err() : "");
  Browser ws(port);
  ASSERT_TRUE(ws.open_socket());
  // Reading the first state before tuning shows that the new frequency is a change and not the
  // starting value.
  EXPECT_EQ(read_json(ws.message())["hz"].text, "146520000");
  NetClient rig("127.0.0.1", rig_port);
  ASSERT_TRUE(rig.send("F 145500000\n"));
  EXPECT_EQ(rig.line(), "RPRT 0");
  bool followed = false;
  for (int i = 0; i < 200 && !followed; ++i) {
    std::string m = ws.message();
    // An empty message means the deadline or a closed connection; stopping here keeps a silent
    // server from costing up to 200 deadlines.
    if (m.empty()) break;
    followed = read_json(m)["hz"].text == "145500000";
  }
  EXPECT_TRUE(followed);
}

TEST_F(WebHeadless, BeyondLoopbackWithItsPasswordAndAWarning) {
  scratch::Dir dir("web-beyond");
  ASSERT_TRUE(start({"--web=0.0.0.0:0", "--web-password-file", password_file(dir, 0600)}))
      << (p ? p->err() : "");
  EXPECT_TRUE(std::regex_search(
      p->err(),
      std::regex(R"(\dZ quorvix: warning: web panel listening on 0\.0\.0\.0 port \d+, beyond loopback)")))
      << p->err();
  Browser session(port);
  session.send("GET /session HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
  EXPECT_EQ(session.response().rfind("HTTP/1.1 401", 0), 0u) << "the page has to log in";
  Browser ws(port);
  EXPECT_FALSE(ws.open_socket()) << "no socket without the session";
}

// With the panel on its terminal, the page is served all the same, from
// the same loop; the panel's keys change what the page shows.
TEST(WebWithThePanel, ThePageFollowsThePanelsKeys) {
  auto sim = std::make_unique<Simulator>();
  // Chosen beforehand, since standard error is the panel's terminal here and port_said has no
  // separate text to read the port from.
  int port = free_port();
  Terminal t({QVX_PROGRAM, "--web=127.0.0.1:" + std::to_string(port)}, Env{{"QUORVIX_COM1", sim->pty()}});
  ASSERT_TRUE(title_shown(t)) << t.dump();
  ASSERT_TRUE(reach_panel(t));
  Browser ws(port);
  ASSERT_TRUE(ws.open_socket());
  json_check::Members state = read_json(ws.message());
  EXPECT_EQ(state["hz"].text, "146520000");
  EXPECT_EQ(state["mode"].text, "nfm");
  t.send("a");  // AM
  bool followed = false;
  for (int i = 0; i < 200 && !followed; ++i) {
    std::string m = ws.message();
    if (m.empty()) break;
    followed = read_json(m)["mode"].text == "am";
  }
  EXPECT_TRUE(followed) << t.dump();
}

TEST(WebListening, APortInUseIsSaidAtOnce) {
  // Takes a port and holds it: a.sin_port is 0, so bind lets the system choose, and getsockname
  // then writes the chosen port into `a`.
  int blocker = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(blocker, 1), 0);
  socklen_t len = sizeof a;
  getsockname(blocker, reinterpret_cast<sockaddr*>(&a), &len);
  int port = ntohs(a.sin_port);
  auto f = run_to_end({QVX_PROGRAM, "--web=127.0.0.1:" + std::to_string(port)});
  // Closed only after the program has ended, so the port is taken for its whole run.
  close(blocker);
  ASSERT_TRUE(f);
  // Code 1, where refused options give 2, and the exact comparison below also rules out a pointer
  // to --help.
  EXPECT_TRUE(f->exit.exited && f->exit.code == 1) << describe(f->exit);
  EXPECT_EQ(f->err, "quorvix: cannot serve the web panel on 127.0.0.1 port " + std::to_string(port) +
                        ": Address already in use\n");
}

// lws's one descriptor that nothing else of the program has: its cancel
// pipe, an eventfd. Without --web there is none: nothing of lws started.
int eventfds(pid_t pid) {
  int n = 0;
  std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = opendir(dir.c_str());
  // -1 matches neither expected count, so a folder that can't be read fails the test instead of
  // passing as "none".
  if (!d) return -1;
  while (dirent* e = readdir(d)) {
    char target[256] = "";
    // readlink adds no terminating zero, so the string is built from the returned length. Entries
    // that are no links, "." and "..", give -1 and are skipped.
    ssize_t len = readlink((dir + "/" + e->d_name).c_str(), target, sizeof target - 1);
    if (len > 0 && std::string(target, static_cast<size_t>(len)) == "anon_inode:[eventfd]") ++n;
  }
  closedir(d);
  return n;
}

TEST(WebListening, WithoutWebNothingOfItRuns) {
  int rig_port = free_port();
  // The run with --web is the control: it shows that the count does see the descriptor, so the 0
  // without --web means something.
  for (bool web : {false, true}) {
    Simulator sim;
    // --rigctld is there in both runs because --headless is refused without --rigctld, --web or
    // --log.
    std::vector<std::string> argv = {QVX_PROGRAM, "--headless",
                                     "--rigctld=127.0.0.1:" + std::to_string(rig_port)};
    if (web) argv.push_back("--web=127.0.0.1:0");
    argv.push_back(sim.pty());
    Process p(argv);
    ASSERT_TRUE(p.wait_err([](const std::string& e) { return e.find("link found") != std::string::npos; }))
        << p.err();
    EXPECT_EQ(eventfds(p.pid()), web ? 1 : 0) << (web ? "with" : "without") << " --web";
    EXPECT_EQ(p.err().find("web panel") != std::string::npos, web) << p.err();
    p.signal(SIGTERM);
    // Waiting for the end also frees rig_port, which the second run listens on again.
    EXPECT_TRUE(p.wait_exit());
  }
}

}  // namespace
}  // namespace e2e
