// The rigctld-compatible server against the receiver simulator, with
// Hamlib's own network client (rigctl -m 2) and plain sockets: what the
// client prints, what the receiver is sent and what the panel shows, on the
// panel and headless.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <regex>
#include <thread>

#include "tests/support/colours.h"
#include "tests/support/command.h"
#include "tests/support/process.h"
#include "tests/support/quorvix.h"
#include "tests/support/rig_client.h"
#include "tests/support/scratch.h"
#include "tests/support/simulator.h"
#include "tests/support/text.h"

namespace e2e {
namespace {

std::string listen_at(int port, const std::string& host = "127.0.0.1") {
  return "--rigctld=" + host + ":" + std::to_string(port);
}

// The session every client starts with and the issue's example: set the
// channel, the mode and the speaker and read them back.
const std::vector<std::string> kSession = {"f", "F", "146520000", "f",       "m", "M",    "AM", "0",
                                           "m", "l", "STRENGTH",  "get_dcd", "U", "MUTE", "1"};
// What rigctl prints for it with the squelch closed: the frequency twice,
// narrow FM with its passband, then AM (rigctl keeps the passband it knew),
// the S0 reading, squelch closed; the sets print nothing.
const std::vector<std::string> kSessionOut = {"146520000", "146520000", "FM",  "15000",
                                              "AM",        "15000",     "-54", "0"};

class RigServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (rigctl_path().empty()) GTEST_SKIP() << "Hamlib's rigctl is not installed (package libhamlib-utils)";
  }
  void TearDown() override {
    if (HasFailure() && sim) std::cerr << "trace tail:\n" << sim->trace_tail(30);
  }

  // The simulator, the program on its pty as COM1 and serving on a free
  // port, through the title and the port dialog to the panel. A port taken
  // between the look and the program's bind is tried again.
  // `args` go after --rigctld; `host` is where it listens, reached from
  // 127.0.0.1 all the same.
  ::testing::AssertionResult start(std::vector<std::string> sim_args = {}, std::vector<std::string> args = {},
                                   const std::string& host = "127.0.0.1") {
    sim = std::make_unique<Simulator>(std::move(sim_args));
    for (int attempt = 0; attempt < 3; ++attempt) {
      port = free_port();
      std::vector<std::string> argv = {QVX_PROGRAM, listen_at(port, host)};
      argv.insert(argv.end(), args.begin(), args.end());
      t = std::make_unique<Terminal>(argv, Env{{"QUORVIX_COM1", sim->pty()}});
      if (title_shown(*t)) break;
      t.reset();
    }
    if (!t) return ::testing::AssertionFailure() << "the program never started serving";
    return reach_panel(*t);
  }

  RigctlRun rig(const std::vector<std::string>& args) { return run_rigctl("127.0.0.1", port, args); }
  std::unique_ptr<NetClient> raw() { return std::make_unique<NetClient>("127.0.0.1", port); }

  // A request frame (as the trace writes it, "80 E0 06 02") sent after the
  // first `after` requests.
  ::testing::AssertionResult sent(const std::string& frame, size_t after = 0) {
    if (sim->wait_trace([&](const std::string&) { return sim->find_request(frame, after) != SIZE_MAX; }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no request " << frame << " after the first " << after;
  }
  size_t requests() { return sim->requests().size(); }

  std::unique_ptr<Simulator> sim;
  std::unique_ptr<Terminal> t;
  int port = 0;
};

::testing::AssertionResult printed(const RigctlRun& run, const std::vector<std::string>& want) {
  if (!run.exit || !run.exit->exited || run.exit->code != 0)
    return ::testing::AssertionFailure()
           << "rigctl " << (run.exit ? describe(*run.exit) : "hung") << "\nstdout:\n"
           << run.out << "stderr:\n"
           << run.err;
  if (lines(run.out) != want)
    return ::testing::AssertionFailure() << "rigctl printed:\n" << run.out << run.err;
  return ::testing::AssertionSuccess();
}

// A failed command prints "NAME: error = " and Hamlib's message for the
// number the server answered, among lines of Hamlib's own tracing.
constexpr const char* kBadArgument = "Invalid parameter";         // RPRT -1
constexpr const char* kNotReachable = "Communication timed out";  // RPRT -5
constexpr const char* kRejected = "Command rejected by the rig";  // RPRT -9
constexpr const char* kNotAvailable = "Feature not available";    // RPRT -11
using Failures = std::vector<std::pair<std::string, std::string>>;

Failures failures(const RigctlRun& run) {
  static const std::regex error_line(R"(^(\w+): error = .*)");
  Failures out;
  for (const std::string& l : lines(run.out)) {
    std::smatch m;
    if (std::regex_match(l, m, error_line)) {
      out.push_back({m[1], ""});
      continue;
    }
    if (!out.empty() && out.back().second.empty())
      for (const char* message : {kBadArgument, kNotReachable, kRejected, kNotAvailable})
        if (l == message) out.back().second = message;
  }
  return out;
}

std::string last_line(const RigctlRun& run) {
  auto l = lines(run.out);
  while (!l.empty() && l.back().empty()) l.pop_back();
  return l.empty() ? "" : l.back();
}

TEST_F(RigServer, TheRealClientsSessionReachesTheReceiverAndThePanel) {
  ASSERT_TRUE(start());
  EXPECT_TRUE(printed(rig(kSession), kSessionOut));
  EXPECT_TRUE(sent("80 E0 05 00 00 52 46 01")) << "tuned 146.52 MHz";
  EXPECT_TRUE(sent("80 E0 06 02")) << "AM";
  EXPECT_TRUE(sent("80 E0 7F 0B")) << "speaker off";
  EXPECT_TRUE(t->wait_text(29, 13, "   AM    ")) << t->dump();
  EXPECT_TRUE(t->wait_text(65, 13, "Muted")) << t->dump();
  EXPECT_EQ(t->fg(65, 13), WHITE);
}

// A change the receiver refuses, a frequency off its raster, and changes
// whose keys are ignored while it scans: each an error for the client,
// and the off-raster frequency never reaches the line.
TEST_F(RigServer, RefusedOffRasterAndWhileScanning) {
  ASSERT_TRUE(start());
  ASSERT_EQ(sim->command("refuse 0602 always"), "ok");
  size_t before = requests();
  auto run = rig({"M", "AM", "0", "F", "146521000", "f"});
  ASSERT_TRUE(run.exit && run.exit->exited && run.exit->code == 0) << run.out << run.err;
  EXPECT_EQ(failures(run), (Failures{{"set_mode", kRejected}, {"set_freq", kBadArgument}})) << run.out;
  EXPECT_EQ(last_line(run), "146520000");
  EXPECT_TRUE(sent("80 E0 06 02", before)) << "the receiver was asked and refused";
  auto r = sim->requests();
  for (size_t i = before; i < r.size(); ++i) EXPECT_NE(r[i].rfind("80 E0 05", 0), 0u) << r[i];
  EXPECT_TRUE(t->text_is(29, 13, "Narrow FM")) << t->dump();

  t->send("o");
  ASSERT_TRUE(t->wait_text(43, 24, "On ")) << t->dump();
  before = requests();
  run = rig({"F", "146525000", "M", "WFM", "0", "U", "MUTE", "1"});
  EXPECT_EQ(failures(run),
            (Failures{{"set_freq", kRejected}, {"set_mode", kRejected}, {"set_func", kRejected}}))
      << run.out;

  // The tape relay works while scanning, as its key does; rigctl has no
  // word for it, an SDR program sends AOS and LOS itself.
  auto c = raw();
  ASSERT_TRUE(c->send("AOS\n"));
  EXPECT_EQ(c->line(), "RPRT 0");
  EXPECT_TRUE(sent("80 E0 7F 03", before)) << "tape relay closed";
  ASSERT_TRUE(c->send("LOS\n"));
  EXPECT_EQ(c->line(), "RPRT 0");
  EXPECT_TRUE(sent("80 E0 7F 04", before)) << "tape relay open";
  r = sim->requests();
  for (size_t i = before; i < r.size(); ++i)
    for (const char* ignored : {"80 E0 05", "80 E0 06", "80 E0 7F 0B"})
      EXPECT_NE(r[i].rfind(ignored, 0), 0u) << "sent while scanning: " << r[i];
}

// While the band scope sweeps, the sweep drives the receiver: a client's
// tune or mode change, which runs between two of its exchanges, is refused
// and never reaches the line; once the view is left it goes through.
TEST_F(RigServer, WhileTheBandScopeSweepsTunesAndModesAreRefused) {
  ASSERT_TRUE(start());
  t->send("b");
  ASSERT_TRUE(t->wait_text(1, 1, "Band scope  146.0200-147.0200 MHz")) << t->dump();
  size_t before = requests();
  auto c = raw();
  ASSERT_TRUE(c->send("F 162550000\nM AM 0\n"));
  EXPECT_EQ(c->line(), "RPRT -9");
  EXPECT_EQ(c->line(), "RPRT -9");
  auto r = sim->requests();
  for (size_t i = before; i < r.size(); ++i)
    for (const char* refused : {"80 E0 05 00 00 55 62 01", "80 E0 06 02"})
      EXPECT_NE(r[i].rfind(refused, 0), 0u) << "sent while sweeping: " << r[i];

  // Escape: the panel, then the sweep's last exchange, the tune back.
  t->send("\x1b");
  ASSERT_TRUE(t->wait_text(3, 5, "Controls")) << t->dump();
  ASSERT_TRUE(sent("80 E0 05 00 00 52 46 01", before)) << "tuned back to 146.52 MHz";
  before = requests();
  ASSERT_TRUE(c->send("F 162550000\n"));
  EXPECT_EQ(c->line(), "RPRT 0");
  EXPECT_TRUE(sent("80 E0 05 00 00 55 62 01", before)) << "tuned 162.55 MHz";
}

TEST_F(RigServer, LinkLostAndFound) {
  ASSERT_TRUE(start());
  ASSERT_EQ(sim->command("silent on"), "ok");
  ASSERT_TRUE(searching(*t)) << t->dump();
  // rigctl still connects while the program searches, and learns that the
  // receiver is not reachable.
  auto run = rig({"f"});
  EXPECT_EQ(failures(run), (Failures{{"get_freq", kNotReachable}})) << run.out;
  // rigctl prints the power state it learnt when it connected; on the wire
  // the receiver counts as off while it does not answer.
  auto c = raw();
  ASSERT_TRUE(c->send("\\get_powerstat\nm\n"));
  EXPECT_EQ(c->line(), "0");
  EXPECT_EQ(c->line(), "RPRT -5");

  ASSERT_EQ(sim->command("silent off"), "ok");
  ASSERT_TRUE(panel_shown(*t)) << t->dump();
  EXPECT_TRUE(printed(rig({"f"}), {"146520000"}));
  ASSERT_TRUE(c->send("\\get_powerstat\n"));
  EXPECT_EQ(c->line(), "1");
}

TEST_F(RigServer, TwoClientsAtOnce) {
  ASSERT_TRUE(start());
  auto held = raw();
  ASSERT_TRUE(held->send("f\n"));
  EXPECT_EQ(held->line(), "146520000");
  auto a = std::async(std::launch::async, [&] { return rig({"f", "F", "146525000", "f"}); });
  auto b = std::async(std::launch::async, [&] { return rig({"m", "l", "STRENGTH"}); });
  auto ra = a.get();
  auto rb = b.get();
  EXPECT_TRUE(printed(ra, {"146520000", "146525000"})) << "a second client's change between";
  EXPECT_TRUE(printed(rb, {"FM", "15000", "-54"}));
  ASSERT_TRUE(held->send("f\n"));
  EXPECT_EQ(held->line(), "146525000");
}

// Garbage gets errors, a line past the bound one error, and a client that
// never reads is dropped once its output fills; the working client beside
// them never notices.
TEST_F(RigServer, GarbageAndSilentClientsBesideAWorkingOne) {
  ASSERT_TRUE(start());
  auto garbage = raw();
  auto silent = std::make_unique<NetClient>("127.0.0.1", port, 4096);
  // Bytes that are no command get no answer; of "junk", j (RIT) is a
  // feature the receiver lacks and u reads a function "nk" it does not have.
  ASSERT_TRUE(garbage->send(std::string("\x01\xff\x7f junk\n", 10)));
  EXPECT_EQ(garbage->line(), "RPRT -11");
  EXPECT_EQ(garbage->line(), "RPRT -1");
  ASSERT_TRUE(garbage->send(std::string(100000, 'x') + "\nf\n"));
  EXPECT_EQ(garbage->line(), "RPRT -1") << "the long line, answered once";
  EXPECT_EQ(garbage->line(), "146520000");

  std::string asks;
  for (int i = 0; i < 400; ++i) asks += "\\dump_state\n";
  bool dropped = false;
  for (int round = 0; round < 20 && !dropped; ++round) {
    if (!silent->send(asks)) dropped = true;
    EXPECT_TRUE(printed(rig({"f"}), {"146520000"})) << "round " << round;
  }
  EXPECT_TRUE(dropped || silent->closed_by_server()) << "the silent client is still served";
  EXPECT_TRUE(t->wait_for([&] { return t->row(11).find("dropped") != std::string::npos; })) << t->dump();
  EXPECT_TRUE(printed(rig(kSession), kSessionOut));
}

// Hamlib's own client sees a receiver without a power switch and without
// CW, as rigctld shows such a radio.
TEST_F(RigServer, PowerSwitchAndMorseAreNotAvailable) {
  ASSERT_TRUE(start());
  auto run = rig({"set_powerstat", "1", "send_morse", "CQ", "f"});
  EXPECT_EQ(failures(run), (Failures{{"set_powerstat", kNotAvailable}, {"send_morse", kNotAvailable}}))
      << run.out;
  EXPECT_EQ(last_line(run), "146520000");
}

// A change that is the last thing a client sends before it ends its side
// (`echo F ... | nc -N`, socat, a script that writes and closes) is made,
// and the client that can still read gets every answer in order.
TEST_F(RigServer, NetcatsChangeIsMadeAndAnswered) {
  std::string nc = program_path("nc");
  if (nc.empty()) GTEST_SKIP() << "netcat is not installed (package netcat-openbsd)";
  ASSERT_TRUE(start());
  size_t before = requests();
  auto f =
      run_to_end({"/bin/sh", "-c", "echo F 146525000 | " + nc + " -N 127.0.0.1 " + std::to_string(port)});
  ASSERT_TRUE(f) << "nc still waits: the server never closed";
  EXPECT_TRUE(f->exit.exited && f->exit.code == 0) << describe(f->exit) << f->err;
  EXPECT_EQ(f->out, "RPRT 0\n");
  EXPECT_TRUE(sent("80 E0 05 00 50 52 46 01", before)) << "tuned 146.525 MHz";
  EXPECT_TRUE(t->wait_text(9, 13, "146.5250 MHz")) << t->dump();
}

TEST_F(RigServer, ASocketShutForWritingGetsEveryLineAnswered) {
  ASSERT_TRUE(start());
  size_t before = requests();
  auto c = raw();
  ASSERT_TRUE(c->send("f\nF 146525000\nf\nM AM 0"));  // the last line without its newline
  c->shut_write();
  EXPECT_EQ(c->line(), "146520000");
  EXPECT_EQ(c->line(), "RPRT 0");
  EXPECT_EQ(c->line(), "146525000");
  EXPECT_EQ(c->line(), "RPRT 0");
  EXPECT_TRUE(c->closed_by_server());
  EXPECT_TRUE(sent("80 E0 05 00 50 52 46 01", before));
  EXPECT_TRUE(sent("80 E0 06 02", before)) << "AM";
  EXPECT_TRUE(t->wait_text(29, 13, "   AM    ")) << t->dump();
}

TEST_F(RigServer, AClientThatClosesRightAfterWritingHasItsChangeMade) {
  ASSERT_TRUE(start());
  size_t before = requests();
  auto c = raw();
  ASSERT_TRUE(c->send("f\nF 146530000\n"));
  c->close_now();
  EXPECT_TRUE(sent("80 E0 05 00 00 53 46 01", before)) << "tuned 146.53 MHz";
  EXPECT_TRUE(t->wait_text(9, 13, "146.5300 MHz")) << t->dump();
  EXPECT_TRUE(printed(rig({"f"}), {"146530000"}));
}

TEST_F(RigServer, ManyClientsAndOneTooMany) {
  ASSERT_TRUE(start());
  std::vector<std::unique_ptr<NetClient>> clients;
  for (int i = 0; i < 256; ++i) clients.push_back(raw());
  for (auto& c : clients) ASSERT_TRUE(c->send("f\n"));
  for (auto& c : clients) EXPECT_EQ(c->line(), "146520000");
  auto late = raw();
  EXPECT_TRUE(late->closed_by_server());
  EXPECT_TRUE(t->wait_for([&] { return t->row(11).find("turned away: 256 connected") != std::string::npos; }))
      << t->dump();
  clients.pop_back();
  EXPECT_TRUE(printed(rig({"f"}), {"146520000"})) << "a place is free again";
}

// Clients that connect and say nothing cannot shut the others out: once
// one has been idle for 10 s, a newcomer takes its place.
TEST_F(RigServer, AnIdleClientMakesRoomForANewOne) {
  ASSERT_TRUE(start({}, {"--rigctld-clients=2"}));
  auto idle = raw();
  auto busy = raw();
  ASSERT_TRUE(idle->send("f\n"));
  EXPECT_EQ(idle->line(), "146520000");
  EXPECT_TRUE(raw()->closed_by_server()) << "nobody idle long enough yet";
  std::this_thread::sleep_for(std::chrono::milliseconds(10500));
  ASSERT_TRUE(busy->send("f\n"));
  EXPECT_EQ(busy->line(), "146520000");
  auto newcomer = raw();
  ASSERT_TRUE(newcomer->send("f\n"));
  EXPECT_EQ(newcomer->line(), "146520000");
  EXPECT_TRUE(idle->closed_by_server());
  ASSERT_TRUE(busy->send("m\n"));
  EXPECT_EQ(busy->line(), "FM");
  EXPECT_TRUE(t->wait_for([&] { return t->row(11).find("idle client 127.0.0.1:") != std::string::npos; }))
      << t->dump();
}

// Beyond loopback anyone on the network can tune the receiver: the panel
// says so on its notice line.
TEST_F(RigServer, ListeningBeyondLoopbackIsWarnedOnThePanel) {
  ASSERT_TRUE(start({}, {}, "0.0.0.0"));
  EXPECT_TRUE(t->wait_for([&] {
    return t->row(11).find("rigctld open beyond loopback: any host on the network can tune the receiver") !=
           std::string::npos;
  })) << t->dump();
}

TEST(RigServerAddress, ListensOnIpv6Loopback) {
  auto sim = std::make_unique<Simulator>();
  int port = free_port();
  auto t = std::make_unique<Terminal>(
      std::vector<std::string>{QVX_PROGRAM, "--rigctld=[::1]:" + std::to_string(port)},
      Env{{"QUORVIX_COM1", sim->pty()}});
  if (!title_shown(*t)) GTEST_SKIP() << "no IPv6 loopback here\n" << t->dump();
  ASSERT_TRUE(reach_panel(*t));
  NetClient c("::1", port);
  ASSERT_TRUE(c.send("f\n"));
  EXPECT_EQ(c.line(), "146520000");
  EXPECT_THROW(NetClient("127.0.0.1", port), std::runtime_error) << "IPv6 only when asked";
}

// Where it listens, and whether it says that hosts beyond this machine can
// connect: on standard error, stamped as every headless line is.
TEST(RigServerAddress, BeyondLoopbackIsWarnedOnStandardError) {
  struct {
    std::string host;
    bool warned;
  } cases[] = {{"127.0.0.1", false}, {"[::ffff:127.0.0.1]", false}, {"0.0.0.0", true}};
  const std::string warning = "beyond loopback: any host on the network can tune the receiver";
  for (const auto& k : cases) {
    auto sim = std::make_unique<Simulator>();
    int port = free_port();
    Process p({QVX_PROGRAM, "--headless", listen_at(port, k.host), sim->pty()});
    ASSERT_TRUE(p.wait_err([](const std::string& e) { return e.find("link found") != std::string::npos; }))
        << k.host << "\n"
        << p.err();
    NetClient c("127.0.0.1", port);
    ASSERT_TRUE(c.send("f\n"));
    EXPECT_EQ(c.line(), "146520000") << k.host;
    EXPECT_EQ(p.err().find(warning) != std::string::npos, k.warned) << k.host << "\n" << p.err();
    p.signal(SIGTERM);
    EXPECT_TRUE(p.wait_exit()) << k.host;
  }
}

// ---- Without a terminal ----

const std::regex kStampedLine(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ quorvix: .*)");

class Headless : public RigServer {
 protected:
  ::testing::AssertionResult start_headless() {
    sim = std::make_unique<Simulator>();
    for (int attempt = 0; attempt < 3; ++attempt) {
      port = free_port();
      p = std::make_unique<Process>(
          std::vector<std::string>{QVX_PROGRAM, "--headless", listen_at(port), sim->pty()});
      if (p->wait_err([](const std::string& e) { return e.find("link found") != std::string::npos; })) break;
      if (p->running()) return ::testing::AssertionFailure() << "no link found line:\n" << p->err();
      p.reset();
    }
    if (!p) return ::testing::AssertionFailure() << "the program never started serving";
    return ::testing::AssertionSuccess();
  }
  bool err_has(const std::string& text) {
    return p->wait_err([&](const std::string& e) { return e.find(text) != std::string::npos; });
  }
  std::unique_ptr<Process> p;
};

TEST_F(Headless, SameSessionNoTerminalEndedBySigterm) {
  ASSERT_TRUE(start_headless());
  EXPECT_TRUE(printed(rig(kSession), kSessionOut));
  EXPECT_TRUE(sent("80 E0 06 02"));
  EXPECT_TRUE(sent("80 E0 7F 0B"));

  p->signal(SIGHUP);
  EXPECT_TRUE(printed(rig({"m"}), {"AM", "8000"})) << "SIGHUP does not end it";

  ASSERT_EQ(sim->command("silent on"), "ok");
  EXPECT_TRUE(err_has("link lost")) << p->err();
  ASSERT_EQ(sim->command("silent off"), "ok");
  EXPECT_TRUE(p->wait_err([](const std::string& e) {
    size_t first = e.find("link found");
    return first != std::string::npos && e.find("link found", first + 1) != std::string::npos;
  })) << p->err();

  p->signal(SIGTERM);
  auto exit = p->wait_exit();
  ASSERT_TRUE(exit) << "still running after SIGTERM";
  EXPECT_TRUE(exit->exited && exit->code == 0) << describe(*exit);
  EXPECT_EQ(p->out(), "") << "nothing drawn";
  for (const std::string& line : lines(p->err()))
    EXPECT_TRUE(std::regex_match(line, kStampedLine)) << "not one stamped line: " << line;
}

TEST_F(Headless, SigintEndsItToo) {
  ASSERT_TRUE(start_headless());
  p->signal(SIGINT);
  auto exit = p->wait_exit();
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->exited && exit->code == 0) << describe(*exit);
}

TEST(HeadlessLog, TheActivityLogAloneIsEnoughToRunHeadless) {
  auto sim = std::make_unique<Simulator>();
  const scratch::Dir dir("headless-log");
  const std::string name = dir.path + "/log";
  Process p({QVX_PROGRAM, "--headless", "--log", name, sim->pty()});
  EXPECT_TRUE(p.wait_err([](const std::string& e) { return e.find("link found") != std::string::npos; }))
      << p.err();
  p.signal(SIGTERM);
  auto exit = p.wait_exit();
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->exited && exit->code == 0) << describe(*exit);
  std::string text = scratch::read_file(name);
  EXPECT_NE(text.find("link"), std::string::npos) << "the log has the control phase:\n" << text;
}

// ---- The command line ----

struct Usage {
  std::vector<std::string> args;
  int code;
  const char* says;
};

TEST(RigServerOptions, RefusedBeforeAnythingStarts) {
  const Usage cases[] = {
      {{"--headless"}, 2, "--headless needs a DEVICE"},
      {{"--headless", "/dev/ttyUSB-unplugged"}, 2, "--headless needs --rigctld"},
      {{"--rigctld=::1:4532"}, 2, "brackets"},
      {{"--rigctld=127.0.0.1:70000"}, 2, "port"},
      {{"--rigctld="}, 2, "port"},
      {{"--rigctld", "--rigctld-clients=0"}, 2, "--rigctld-clients takes a number from 1 to 1024, not '0'"},
      {{"--rigctld", "--rigctld-clients", "1025"}, 2, "from 1 to 1024, not '1025'"},
      {{"--rigctld", "--rigctld-clients=many"}, 2, "from 1 to 1024, not 'many'"},
      {{"--rigctld-clients=8"}, 2, "--rigctld-clients needs --rigctld"},
  };
  for (const Usage& u : cases) {
    std::vector<std::string> argv = {QVX_PROGRAM};
    argv.insert(argv.end(), u.args.begin(), u.args.end());
    auto f = run_to_end(argv);
    ASSERT_TRUE(f) << u.args[0];
    EXPECT_TRUE(f->exit.exited && f->exit.code == u.code) << u.args[0] << ": " << describe(f->exit);
    EXPECT_NE(f->err.find(u.says), std::string::npos) << f->err;
  }
}

TEST(RigServerOptions, APortInUseIsSaidAtOnce) {
  auto sim = std::make_unique<Simulator>();
  int port = free_port();
  Process first({QVX_PROGRAM, "--headless", listen_at(port), sim->pty()});
  ASSERT_TRUE(first.wait_err([](const std::string& e) { return e.find("listening") != std::string::npos; }))
      << first.err();
  Process second({QVX_PROGRAM, "--headless", listen_at(port), sim->pty()});
  auto exit = second.wait_exit();
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->exited && exit->code == 1) << describe(*exit);
  EXPECT_NE(second.err().find("cannot listen"), std::string::npos) << second.err();
  // Headless, stamped as its other lines are, with what to do.
  const std::string says =
      "Z quorvix: cannot listen on 127.0.0.1 port " + std::to_string(port) +
      ": Address already in use (another rigctld or quorvix?); give a free one: --rigctld=" +
      std::to_string(port + 1) + "\n";
  const std::string err = second.err();
  ASSERT_GT(err.size(), 19u) << err;
  EXPECT_TRUE(std::regex_match(err.substr(0, 19),
                               std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}")))
      << err;
  EXPECT_EQ(err.substr(19), says);
  // With the panel: the same, unstamped, before the terminal is taken.
  auto panel = run_to_end({QVX_PROGRAM, listen_at(port), sim->pty()});
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->exit.code, 1);
  EXPECT_EQ(panel->err, "quorvix: " + says.substr(11)) << panel->err;
}

}  // namespace
}  // namespace e2e
