// The program on terminals other than the roomy colour one: terminals it
// cannot drive are refused untouched; 80x24 and larger terminals; a
// terminal without colours (a VT100, or NO_COLOR) that keeps the panel
// readable; and a terminal that stops reading, which stops nothing else.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/support/process.h"
#include "tests/support/quorvix.h"
#include "tests/support/screen_checks.h"
#include "tests/support/simulator.h"

namespace e2e {
namespace {

constexpr int NORMAL = 7, BOLD = 15;  // as the harness reads default colours, plain and bold

// ---- Terminals that cannot be driven ----

struct Refused {
  const char* name;
  const char* term;  // "" unsets TERM
  const char* says;  // what is wrong, then one that works
};

void PrintTo(const Refused& r, std::ostream* os) { *os << r.name; }

class TerminalRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(TerminalRefused, OneLineExitOneTerminalUntouched) {
  auto t = start_program({{"TERM", GetParam().term}});
  auto exit = t->wait_exit();
  ASSERT_TRUE(exit) << "still running\n" << t->dump();
  EXPECT_TRUE(exit->exited && exit->code == 1) << describe(*exit);
  const std::string& out = t->output();
  EXPECT_EQ(out.rfind("quorvix: ", 0), 0u) << out;
  // The harness's own terminal type is in this machine's terminfo.
  EXPECT_NE(out.find(std::string(GetParam().says) + "; try TERM=xterm-256color"), std::string::npos) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_EQ(out.find('\033'), std::string::npos) << "nothing sent to the terminal: " << out;
  EXPECT_TRUE(same_termios(t->current_termios(), t->initial_termios())) << describe(t->current_termios());
}

INSTANTIATE_TEST_SUITE_P(Types, TerminalRefused,
                         ::testing::Values(Refused{"Dumb", "dumb", "TERM=dumb cannot address the cursor"},
                                           Refused{"Unset", "", "TERM is not set; cannot drive the terminal"},
                                           Refused{"Unknown", "no-such-terminal-type",
                                                   "(no terminfo entry)"}),
                         [](const auto& info) { return std::string(info.param.name); });

// No terminal at all (a service manager's start, cron): one line that
// says how to run without one.
TEST(TerminalRefused, NoTerminalPointsToHeadless) {
  Process p({QVX_PROGRAM});
  auto exit = p.wait_exit();
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->exited && exit->code == 1) << describe(*exit);
  EXPECT_EQ(
      p.err(),
      "quorvix: no terminal to run in (stdin/stdout are not a terminal, no /dev/tty); use --headless to run "
      "without one\n");
}

// ---- Sizes ----

TEST(TerminalSize, EightyByTwentyFourShowsRowsOneToTwentyFour) {
  SerialPeer com1;
  auto t = start_program({{"QUORVIX_COM1", com1.path()}}, 80, 24);
  ASSERT_TRUE(to_search(*t)) << t->dump();
  EXPECT_TRUE(t->text_is(1, 1, "╔═")) << t->dump();
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(t->row(r).find("enlarge"), std::string::npos) << t->dump();
}

TEST(TerminalSize, LargerTerminalCentresTheScreen) {
  SerialPeer com1;
  auto t = start_program({{"QUORVIX_COM1", com1.path()}}, 120, 40);
  // 20 columns and 7 rows of margin before the screen's first cell.
  ASSERT_TRUE(t->wait_text(22 + 20, 19 + 7, "Press any key to continue...")) << t->dump();
  t->send(" ");
  EXPECT_TRUE(t->wait_text(22 + 20, 19 + 7, "Enter Selection...")) << t->dump();
  EXPECT_EQ(t->row(7), std::string(120, ' ')) << "the margin above is blank";
}

// ---- No colours: a VT100, or NO_COLOR on a colour terminal ----

struct Mono {
  const char* name;
  Env env;
};

void PrintTo(const Mono& m, std::ostream* os) { *os << m.name; }

// Every Select Graphic Rendition in `out` with a parameter beyond the
// attributes (bold, dim, underline, blink, reverse, off): a colour.
std::string colour_sequences(const std::string& out) {
  std::string found;
  for (size_t at = out.find("\033["); at != std::string::npos; at = out.find("\033[", at + 2)) {
    size_t end = at + 2;
    while (end < out.size() && (std::isdigit(static_cast<unsigned char>(out[end])) || out[end] == ';')) ++end;
    if (end >= out.size() || out[end] != 'm') continue;
    std::string params = out.substr(at + 2, end - at - 2);
    size_t p = 0;
    while (p <= params.size()) {
      size_t q = params.find(';', p);
      if (q == std::string::npos) q = params.size();
      std::string n = params.substr(p, q - p);
      if (!(n.empty() || n == "0" || n == "1" || n == "2" || n == "4" || n == "5" || n == "7"))
        found += "ESC[" + params + "m ";
      p = q + 1;
    }
  }
  return found;
}

class TerminalMono : public ::testing::TestWithParam<Mono> {};

TEST_P(TerminalMono, NoColoursNoRemnantsDataBoldNoDataPlain) {
  Simulator sim;
  Env env = GetParam().env;
  env.push_back({"QUORVIX_COM1", sim.pty()});
  auto t = start_program(env);
  ASSERT_TRUE(reach_panel(*t));
  // Values the receiver gave against readings without data (squelch closed).
  EXPECT_TRUE(shows(*t, {{8, 13, " 146.5200 MHz", BOLD}, {11, 16, "---", NORMAL}, {53, 13, "Hz", NORMAL}}));
  // Text erased by drawing it in black on black leaves nothing behind.
  t->send("W");
  EXPECT_TRUE(shows(*t, {{29, 13, "Wide FM  ", BOLD}}));
  t->send("/");
  EXPECT_TRUE(shows(*t, {{48, 19, "AREA GOTO HOME  ID   FREE", BOLD}}));
  t->send("/");
  // The decoder in use is named by its label, plain as every label is; the
  // other's is dim.
  EXPECT_TRUE(shows(*t, {{48, 19, std::string(25, ' ')}, {48, 15, "DCS", NORMAL}}));
  EXPECT_EQ(colour_sequences(t->output()), "");
}

// What the colours told apart, told by the attributes: labels, hints and
// the frame plain, the receiver's values bold, each hint's key letter
// underlined (as htop marks its keys), the notice line's message bold.
TEST_P(TerminalMono, LabelsPlainValuesBoldKeyLettersUnderlined) {
  Simulator sim;
  Env env = GetParam().env;
  env.push_back({"QUORVIX_COM1", sim.pty()});
  auto t = start_program(env);
  ASSERT_TRUE(reach_panel(*t));
  struct Look {
    int col, row;
    const char* text;
    int fg;  // NORMAL or BOLD
    bool underlined;
  };
  const Look looks[] = {
      {1, 1, "╔", NORMAL, false},         // the frame
      {3, 5, "Controls", NORMAL, false},  // a label
      {10, 12, "Frequency", NORMAL, false},
      {13, 5, "Change ", NORMAL, false},  // a hint ...
      {20, 5, "F", NORMAL, true},         // ... and its key letter
      {21, 5, "requency", NORMAL, false},
      {13, 6, "N", NORMAL, true},
      {14, 6, "arrow FM Mode", NORMAL, false},
      {40, 8, "R", NORMAL, true},
      {5, 24, "E", NORMAL, false},  // "Emulation", the M key's
      {6, 24, "m", NORMAL, true},
      {8, 13, " 146.5200 MHz", BOLD, false},  // the receiver's values
      {15, 24, "Quorvix", BOLD, false},
  };
  auto look_right = [&](const Look& l) {
    if (!t->text_is(l.col, l.row, l.text)) return false;
    std::string_view text(l.text);
    for (int i = 0, n = static_cast<int>(text.size() - (text[0] == '\xE2' ? 2 : 0)); i < n; ++i)
      if (t->fg(l.col + i, l.row) != l.fg || t->underlined(l.col + i, l.row) != l.underlined) return false;
    return true;
  };
  for (const Look& l : looks)
    EXPECT_TRUE(t->wait_for([&] { return look_right(l); })) << l.text << "\n" << t->dump();
  // A notice: bold, and not underlined for its yellow.
  t->send("f");
  ASSERT_TRUE(t->wait_text(8, 13, "_"));
  t->send("12345\r");
  ASSERT_TRUE(t->wait_text(3, 11, "the receiver tunes")) << t->dump();
  EXPECT_TRUE(t->wait_for([&] { return t->fg(3, 11) == BOLD && !t->underlined(3, 11); })) << t->dump();
  EXPECT_EQ(colour_sequences(t->output()), "");
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalMono,
                         ::testing::Values(Mono{"Vt100", {{"TERM", "vt100"}}},
                                           Mono{"NoColor", {{"NO_COLOR", "1"}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A terminal that stops reading ----

class TerminalBlocked : public ::testing::Test {
 protected:
  void SetUp() override {
    sim = std::make_unique<Simulator>();
    t = start_program({{"QUORVIX_COM1", sim->pty()}});
    ASSERT_TRUE(reach_panel(*t));
  }

  // Stops reading and makes the program draw (whole screens, on resizes)
  // until the pty holds all it takes.
  ::testing::AssertionResult fill_the_terminal() {
    t->stop_reading(true);
    int unchanged = 0, last = -1;
    for (int i = 0; i < 200 && unchanged < 3; ++i) {
      t->resize(80 + i % 2, 25);
      if (!sim->wait_requests(1)) return ::testing::AssertionFailure() << "polling stopped while filling";
      int now = t->unread_bytes();
      unchanged = now == last ? unchanged + 1 : 0;
      last = now;
    }
    if (unchanged < 3) return ::testing::AssertionFailure() << "the pty never filled: " << last;
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult polls(size_t requests) {
    if (sim->wait_requests(requests)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "fewer than " << requests << " requests";
  }

  std::unique_ptr<Simulator> sim;
  std::unique_ptr<Terminal> t;
};

TEST_F(TerminalBlocked, PollingGoesOnThenTheScreenComesBackCurrent) {
  ASSERT_TRUE(fill_the_terminal());
  ASSERT_EQ(sim->command("frequency 162550000"), "ok");
  EXPECT_TRUE(polls(20)) << "the serial line is polled while the terminal takes nothing";
  t->resize(80, 25);
  t->stop_reading(false);
  EXPECT_TRUE(shows(*t, {{8, 13, " 162.5500 MHz"}, {1, 1, "╔═"}, {3, 5, "Controls"}})) << t->dump();
  EXPECT_TRUE(t->wait_for([&] { return t->text_is(79, 25, "╝") && t->text_is(10, 12, "Frequency"); }))
      << t->dump();
}

TEST_F(TerminalBlocked, SigtermEndsTheProgramWithinASecond) {
  ASSERT_TRUE(fill_the_terminal());
  auto sent = Clock::now();
  t->signal(SIGTERM);
  auto exit = t->wait_exit(milliseconds(3000));
  auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - sent);
  ASSERT_TRUE(exit) << "still running after 3 s";
  EXPECT_LT(took.count(), 1000);
  EXPECT_EQ(exit->signal, SIGTERM) << describe(*exit);
  EXPECT_TRUE(same_termios(t->current_termios(), t->initial_termios())) << describe(t->current_termios());
}

}  // namespace
}  // namespace e2e
