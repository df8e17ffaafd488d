// The trace of the line (--trace FILE, '-' for standard error) against the
// simulated receiver: every frame the receiver heard is a "->" line of the
// trace, in the same order, each reply a "<-" line, each decoded; the
// network lines and their answers sit between the frames they caused; a
// receiver that does not answer shows as windows without a reply and the
// search's notice; a trace that cannot be opened is refused at start.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/support/command.h"
#include "tests/support/process.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/rig_client.h"
#include "tests/support/scratch.h"
#include "tests/support/simulator.h"
#include "tests/support/text.h"

#ifndef QVX_PROGRAM
#error "QVX_PROGRAM must name the program binary"
#endif

namespace e2e {
namespace {

// "12.345678 -> 80 E0 7F 05   read status": seconds to the microsecond,
// the mark, the frame in hex and its words.
const std::regex kTraceLine(R"((\d+)\.(\d{6}) (->|<-|\.\.|~~|net<|net>) (.*))");
const std::regex kFrameLine(R"(((?:[0-9A-F]{2} )*[0-9A-F]{2}) +(\S.*))");

struct Line {
  long long us;
  std::string mark, text;
};

// The trace's lines after its heading; a line of another form fails the test.
std::vector<Line> parse(const std::string& trace) {
  std::vector<Line> out;
  std::vector<std::string> all = lines(trace);
  EXPECT_FALSE(all.empty());
  if (all.empty()) return out;
  EXPECT_EQ(all[0].rfind("# quorvix ", 0), 0u) << all[0];
  for (size_t i = 1; i < all.size(); ++i) {
    std::smatch m;
    if (!std::regex_match(all[i], m, kTraceLine)) {
      ADD_FAILURE() << "not a trace line: " << all[i];
      continue;
    }
    out.push_back({std::stoll(m[1]) * 1000000 + std::stoll(m[2]), m[3], m[4]});
  }
  return out;
}

// The hex of a frame line ("80 E0 7F 05"), "" for another.
std::string hex_of(const Line& l) {
  std::smatch m;
  return std::regex_match(l.text, m, kFrameLine) ? std::string(m[1]) : "";
}
std::string words_of(const Line& l) {
  std::smatch m;
  return std::regex_match(l.text, m, kFrameLine) ? std::string(m[2]) : "";
}

// The hex at the start of one of the simulator's request lines.
std::string sim_hex(const std::string& request) {
  std::smatch m;
  static const std::regex hex(R"(((?:[0-9A-F]{2} )*[0-9A-F]{2}).*)");
  return std::regex_match(request, m, hex) ? std::string(m[1]) : request;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

size_t find(const std::vector<Line>& t, const std::string& mark, const std::string& part, size_t from = 0) {
  for (size_t i = from; i < t.size(); ++i)
    if (t[i].mark == mark && t[i].text.find(part) != std::string::npos) return i;
  return SIZE_MAX;
}

TEST(ProgramTrace, EveryFrameBothWaysDecodedWithTheNetworkLinesBetween) {
  Simulator sim;
  scratch::Dir dir("trace");
  const std::string path = dir.path + "/line.trace";
  int port = free_port();
  Process p({QVX_PROGRAM, "--no-config", "--headless", "--rigctld=127.0.0.1:" + std::to_string(port),
             "--trace", path, sim.pty()});
  ASSERT_TRUE(p.wait_err([](const std::string& e) { return e.find("link found") != std::string::npos; }))
      << p.err();
  {
    NetClient c("127.0.0.1", port);
    ASSERT_TRUE(c.send("F 146500000\n"));
    ASSERT_EQ(c.line(), "RPRT 0");
    ASSERT_TRUE(c.send("f\n"));
    ASSERT_EQ(c.line(), "146500000");
  }
  ASSERT_TRUE(sim.wait_requests(8));
  p.signal(SIGTERM);
  auto exit = p.wait_exit();
  ASSERT_TRUE(exit && exit->exited && exit->code == 0) << p.err();

  std::vector<Line> t = parse(scratch::read_file(path));
  ASSERT_GT(t.size(), 20u);
  for (size_t i = 1; i < t.size(); ++i) EXPECT_LE(t[i - 1].us, t[i].us) << "times never run backwards: " << i;

  // Every request the receiver heard, and no other, in its order.
  std::vector<std::string> sent;
  for (const Line& l : t)
    if (l.mark == "->") sent.push_back(hex_of(l));
  std::vector<std::string> heard;
  for (const std::string& r : sim.requests()) heard.push_back(sim_hex(r));
  EXPECT_EQ(sent, heard);

  // The identity query first, answered by a native unit, firmware 2.4.
  ASSERT_EQ(t[0].mark, "->");
  EXPECT_EQ(hex_of(t[0]), "80 E0 7F 09");
  EXPECT_EQ(words_of(t[0]), "identity query");
  ASSERT_EQ(t[1].mark, "<-");
  EXPECT_EQ(hex_of(t[1]), "E0 80 7F 09 51 56 58 24 00");
  EXPECT_EQ(words_of(t[1]), "identity QVX, firmware 2.4");
  EXPECT_NE(find(t, "~~", "link found: native command set, firmware 2.4"), SIZE_MAX);

  // Each request's reply follows it: 146.5 MHz in packed decimal, least
  // significant pair first, accepted; the line and its answer around it.
  size_t in = find(t, "net<", "F 146500000");
  ASSERT_NE(in, SIZE_MAX);
  EXPECT_NE(t[in].text.find("127.0.0.1:"), std::string::npos) << t[in].text;
  size_t set = find(t, "->", "80 E0 05 00 00 50 46 01", in);
  ASSERT_NE(set, SIZE_MAX);
  EXPECT_EQ(words_of(t[set]), "set frequency 146.500000 MHz");
  ASSERT_LT(set + 1, t.size());
  EXPECT_EQ(t[set + 1].mark, "<-");
  EXPECT_EQ(t[set + 1].text.rfind("E0 80 FB", 0), 0u);
  EXPECT_EQ(words_of(t[set + 1]), "accepted (FB)");
  size_t answered = find(t, "net>", "RPRT 0", set);
  EXPECT_NE(answered, SIZE_MAX);
  size_t read = find(t, "net<", " f", answered);
  ASSERT_NE(read, SIZE_MAX);
  EXPECT_NE(find(t, "net>", " 146500000", read), SIZE_MAX);
  EXPECT_NE(find(t, "<-", "frequency 146.500000 MHz", set), SIZE_MAX) << "the next pass reads it back";
  EXPECT_EQ(t.back().mark, "~~");
  EXPECT_EQ(t.back().text, "the program ends");
}

TEST(ProgramTrace, ASilentReceiverShowsAsWindowsWithoutAReply) {
  Simulator sim;
  ASSERT_EQ(sim.command("silent on"), "ok");
  Process p({QVX_PROGRAM, "--no-config", "--headless", "--log", "/dev/null", "--trace", "-", sim.pty()});
  ASSERT_TRUE(p.wait_err([](const std::string& e) { return count_of(e, "no reply within") >= 3; }))
      << p.err();
  p.signal(SIGTERM);
  ASSERT_TRUE(p.wait_exit());
  // On standard error the trace's lines stand among the stamped ones.
  std::string trace;
  for (const std::string& l : lines(p.err()))
    if (l.rfind("20", 0) != 0) trace += l + "\n";
  std::vector<Line> t = parse(trace);
  size_t query = find(t, "->", "80 E0 7F 09");
  ASSERT_NE(query, SIZE_MAX);
  ASSERT_LT(query + 1, t.size());
  EXPECT_EQ(t[query + 1].mark, "~~");
  EXPECT_EQ(t[query + 1].text, "no reply within the exchange's window, 0 bytes heard");
  EXPECT_EQ(find(t, "<-", ""), SIZE_MAX) << "no reply came";
  EXPECT_NE(find(t, "~~", sim.pty() + ": no reply"), SIZE_MAX) << "the search's notice, naming the device";
}

TEST(ProgramTrace, AFileThatCannotBeOpenedIsRefusedAtStart) {
  auto f = run_to_end({QVX_PROGRAM, "--no-config", "--headless", "--log", "/dev/null", "--com", "1",
                       "--trace", "/nonexistent/dir/line.trace"});
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->exit.exited && f->exit.code == 2) << describe(f->exit);
  std::vector<std::string> l = lines(f->err);
  ASSERT_EQ(l.size(), 2u) << f->err;
  EXPECT_EQ(l[0].rfind("quorvix: --trace /nonexistent/dir/line.trace: ", 0), 0u) << l[0];
  EXPECT_EQ(l[1], "Try 'quorvix --help' for more information.");
}

// Beside the panel standard error is the panel's terminal: a trace there
// would write over the screen, so it is refused before the screen is taken.
TEST(ProgramTrace, StandardErrorThatIsThePanelsTerminalIsRefused) {
  Terminal t({QVX_PROGRAM, "--no-config", "--trace", "-"});
  auto exit = t.wait_exit();
  ASSERT_TRUE(exit) << t.dump();
  EXPECT_TRUE(exit->exited && exit->code == 2) << describe(*exit);
  // The message wraps at the terminal's edge: rows 1 and 2 are its line.
  const std::string said =
      "quorvix: --trace -: '-' is standard error, the panel's terminal here; redirect it (2>FILE) or name a "
      "file";
  EXPECT_TRUE(t.wait_for([&] { return (t.row(1) + t.row(2)).rfind(said, 0) == 0; })) << t.dump();
  EXPECT_TRUE(t.wait_for([&] {
    return t.row(3).rfind("Try 'quorvix --help' for more information.", 0) == 0;
  })) << t.dump();
}

}  // namespace
}  // namespace e2e
