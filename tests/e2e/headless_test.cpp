// The program run headless as a service manager or a shell may start it:
// standard error a pipe nobody reads, standard descriptors closed, a device
// named with a newline or by a long /dev/serial/by-id name. It goes on
// polling the receiver and answering its network clients, and each of its
// lines on standard error stays one whole line of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <regex>
#include <thread>

#include "tests/support/process.h"
#include "tests/support/rig_client.h"
#include "tests/support/scratch.h"
#include "tests/support/simulator.h"
#include "tests/support/text.h"

#ifndef QVX_PROGRAM
#error "QVX_PROGRAM must name the program binary"
#endif

namespace e2e {
namespace {

const std::regex kStampedLine(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ quorvix: .*)");
// The simulated receiver's channel at power-on, as rigctld's "f" gives it.
constexpr const char* kStartFrequency = "146520000";

std::string listen_at(int port) { return "--rigctld=127.0.0.1:" + std::to_string(port); }

// rigctld's answer while the receiver is not reachable: the program is
// still searching.
constexpr const char* kNotReachable = "RPRT -5";

// The frequency as a network client asks it of `port`, once the program
// listens there and has found the receiver; "" when it never answers while
// it runs.
std::string frequency_at(int port, Process& p) {
  auto deadline = Clock::now() + kTimeout;
  std::string answer;
  while (Clock::now() < deadline && p.running()) {
    try {
      NetClient c("127.0.0.1", port);
      answer = c.send("f\n") ? c.line().value_or("") : "";
      if (answer != kNotReachable) return answer;
    } catch (const std::runtime_error&) {
      // not listening yet
    }
    std::this_thread::sleep_for(milliseconds(20));
  }
  return answer;
}

// ---- Standard error a pipe nobody reads ----

// A pipe of the smallest size, filled to the brim before the program
// starts, as a pager's pipe is once the screen is full.
struct FullPipe {
  int read_end = -1;
  int write_end = -1;
  size_t filler = 0;  // bytes of 'x' in it before the program's
  FullPipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    read_end = fds[0];
    write_end = fds[1];
    fcntl(write_end, F_SETPIPE_SZ, 4096);
    int fill =
        open(("/proc/self/fd/" + std::to_string(write_end)).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fill < 0) throw std::runtime_error("no /proc to fill the pipe through");
    std::string chunk(256, 'x');
    for (ssize_t n; (n = write(fill, chunk.data(), chunk.size())) > 0;) filler += static_cast<size_t>(n);
    close(fill);
    fcntl(read_end, F_SETFL, O_NONBLOCK);
  }
  ~FullPipe() {
    close(read_end);
    if (write_end >= 0) close(write_end);
  }
  void give_away() {  // the program holds the only write end: its end is the pipe's end
    close(write_end);
    write_end = -1;
  }
  // Reads until `pred` holds of all read so far, or the end of the pipe;
  // false at the deadline.
  bool read_until(std::string& text, const std::function<bool(const std::string&)>& pred) {
    auto deadline = Clock::now() + kTimeout;
    char buf[4096];
    while (!pred(text)) {
      ssize_t n = read(read_end, buf, sizeof buf);
      if (n > 0) {
        text.append(buf, static_cast<size_t>(n));
        continue;
      }
      if (n == 0) return pred(text);
      if (Clock::now() >= deadline) return false;
      pollfd p{read_end, POLLIN, 0};
      poll(&p, 1, 50);
    }
    return true;
  }
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// How many lines the program said it dropped, from the notes at the ends of
// the lines that followed them.
int dropped_in(const std::vector<std::string>& lines) {
  static const std::regex note(R"(.* \((\d+) earlier lines? dropped\)$)");
  int n = 0;
  for (const std::string& l : lines) {
    std::smatch m;
    if (std::regex_match(l, m, note)) n += std::stoi(m[1]);
  }
  return n;
}

// Before: the first line's write waited for the reader, and with it the
// polling and the server. Now the lines wait in the program, or are
// dropped and counted; each one it made either reaches the reader whole or
// is counted.
TEST(HeadlessStandardError, APipeNobodyReadsStopsNeitherPollingNorTheServer) {
  Simulator sim;
  FullPipe pipe;
  int port = free_port();
  // Few places, so that newcomers are turned away (each a line) long
  // before the ten idle seconds that would make room for them.
  constexpr int kPlaces = 16;
  Process p(
      {QVX_PROGRAM, "--headless", listen_at(port), "--rigctld-clients=" + std::to_string(kPlaces), sim.pty()},
      {}, Stdio{.err = pipe.write_end});
  pipe.give_away();

  ASSERT_EQ(frequency_at(port, p), kStartFrequency) << "the server answers";
  EXPECT_TRUE(sim.wait_requests(10)) << "the receiver is polled";

  // Every client turned away, the places all taken, is a line.
  std::vector<std::unique_ptr<NetClient>> held;
  for (int i = 0; i < kPlaces; ++i) {
    held.push_back(std::make_unique<NetClient>("127.0.0.1", port));
    ASSERT_TRUE(held.back()->send("f\n"));
    ASSERT_EQ(held.back()->line(), kStartFrequency) << "client " << i;
  }
  constexpr int kTurnedAway = 300;
  for (int i = 0; i < kTurnedAway; ++i) {
    NetClient late("127.0.0.1", port);
    ASSERT_TRUE(late.closed_by_server()) << "client " << i << " turned away";
  }
  EXPECT_TRUE(sim.wait_requests(10)) << "still polled";

  // The reader comes back: the lines kept come, then the stop's.
  std::string text;
  ASSERT_TRUE(pipe.read_until(text, [&](const std::string& t) {
    return t.size() > pipe.filler && has(t.substr(pipe.filler), "turned away");
  }));
  p.signal(SIGTERM);
  ASSERT_TRUE(pipe.read_until(text, [](const std::string& t) { return has(t, "quorvix: stopped\n"); }))
      << text;
  auto exit = p.wait_exit();
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->exited && exit->code == 0) << describe(*exit);

  ASSERT_EQ(text.substr(0, pipe.filler), std::string(pipe.filler, 'x'));
  std::vector<std::string> got = lines(text.substr(pipe.filler));
  ASSERT_GE(got.size(), 4u);
  for (const std::string& l : got)
    EXPECT_TRUE(std::regex_match(l, kStampedLine)) << "not one stamped line: " << l;
  EXPECT_TRUE(has(got[0], "rigctld server listening on 127.0.0.1 port " + std::to_string(port))) << got[0];
  EXPECT_TRUE(has(got[1], "link found")) << got[1];
  EXPECT_TRUE(has(got.back(), "stopped")) << got.back();
  int turned_away = 0;
  for (const std::string& l : got) turned_away += has(l, "a client turned away");
  EXPECT_EQ(turned_away + dropped_in(got), kTurnedAway) << "each line reached the reader or was counted";
}

// ---- Device names that hold control characters, or are long ----

struct Name {
  const char* test;
  std::string link;   // the name of a link to the receiver's line
  std::string shown;  // how the program's lines show it
};
void PrintTo(const Name& n, std::ostream* os) { *os << n.test; }

class HeadlessDeviceName : public ::testing::TestWithParam<Name> {};

// A name with a newline could make a line of its own, with a time stamp of
// its choosing; a long one was cut.
TEST_P(HeadlessDeviceName, ShownWholeInOneLine) {
  Simulator sim;
  const scratch::Dir dir("headless-name");
  const std::string device = dir.path + "/" + GetParam().link;
  ASSERT_EQ(symlink(sim.pty().c_str(), device.c_str()), 0);
  Process p({QVX_PROGRAM, "--headless", "--rigctld=127.0.0.1:0", device});
  ASSERT_TRUE(p.wait_err([](const std::string& e) { return has(e, "link found"); })) << p.err();
  p.signal(SIGTERM);
  ASSERT_TRUE(p.wait_exit());

  const std::string found = "quorvix: link found: the receiver answers on " + dir.path + "/" +
                            GetParam().shown + " (native command set, firmware ";
  int found_lines = 0;
  for (const std::string& l : lines(p.err())) {
    EXPECT_TRUE(std::regex_match(l, kStampedLine)) << "not one stamped line: " << l;
    EXPECT_FALSE(has(l, "quorvix: forged") && !has(l, "link found")) << "a forged line: " << l;
    if (!has(l, "link found")) continue;
    ++found_lines;
    EXPECT_TRUE(has(l, found)) << l;
    EXPECT_EQ(l.back(), ')') << "cut: " << l;
  }
  EXPECT_EQ(found_lines, 1) << p.err();
}

INSTANTIATE_TEST_SUITE_P(Names, HeadlessDeviceName,
                         ::testing::Values(Name{"Newline", "x\n2026-01-01T00:00:00Z quorvix: forged",
                                                "x^J2026-01-01T00:00:00Z quorvix: forged"},
                                           Name{"EscapeSequence", "y\x1b[2J\r", "y^[[2J^M"},
                                           Name{"LongByIdName",
                                                "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
                                                "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"}),
                         [](const auto& info) { return std::string(info.param.test); });

// ---- Standard descriptors closed ----

struct Closed {
  const char* test;
  Stdio stdio;
};
void PrintTo(const Closed& c, std::ostream* os) { *os << c.test; }

class HeadlessClosedStreams : public ::testing::TestWithParam<Closed> {};

// Before: the log file took descriptor 2 and got the program's lines among
// its records, or the listening socket took it and the first line killed
// the program by SIGPIPE.
TEST_P(HeadlessClosedStreams, TheLogHoldsOnlyRecordsAndTheServerAnswers) {
  Simulator sim;
  const scratch::Dir dir("headless-closed");
  const std::string log = dir.path + "/activity.csv";
  int port = free_port();
  Process p({QVX_PROGRAM, "--headless", "--log", log, listen_at(port), sim.pty()}, {}, GetParam().stdio);
  EXPECT_EQ(frequency_at(port, p), kStartFrequency) << "the server answers";
  auto deadline = Clock::now() + kTimeout;
  while (!has(scratch::read_file(log), "link-found") && Clock::now() < deadline && p.running())
    std::this_thread::sleep_for(milliseconds(20));
  p.signal(SIGTERM);
  auto exit = p.wait_exit();
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->exited && exit->code == 0) << describe(*exit);

  std::vector<std::string> records = lines(scratch::read_file(log));
  ASSERT_GE(records.size(), 3u) << scratch::read_file(log);
  EXPECT_EQ(records.front().rfind("event,time,", 0), 0u) << records.front();
  EXPECT_EQ(records.back().rfind("exit,", 0), 0u) << records.back();
  for (const std::string& r : records) EXPECT_FALSE(has(r, "quorvix")) << "not a record: " << r;
  EXPECT_EQ(p.out(), "") << "nothing drawn";
}

INSTANTIATE_TEST_SUITE_P(
    Streams, HeadlessClosedStreams,
    ::testing::Values(Closed{"Error", Stdio{.err = Stdio::CLOSED}},
                      Closed{"OutputAndError", Stdio{.out = Stdio::CLOSED, .err = Stdio::CLOSED}},
                      Closed{"AllThree",
                             Stdio{.in = Stdio::CLOSED, .out = Stdio::CLOSED, .err = Stdio::CLOSED}}),
    [](const auto& info) { return std::string(info.param.test); });

}  // namespace
}  // namespace e2e
