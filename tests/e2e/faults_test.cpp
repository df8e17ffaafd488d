// The program against a receiver that misbehaves and a terminal that is
// pulled about: silence, a line that hangs up, echo, noise, refusals,
// invalid data, a flood of DTMF digits, signals on every screen, a resize
// and a second program on the same port. After each the test looks at what
// the operator sees: the program still runs, the frame and the labels are
// whole, a key takes effect, and a program that ends leaves the terminal as
// it found it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "tests/support/colours.h"
#include "tests/support/frame_checks.h"
#include "tests/support/leave_checks.h"
#include "tests/support/quorvix.h"
#include "tests/support/screen_checks.h"
#include "tests/support/sim_checks.h"
#include "tests/support/simulator.h"

namespace e2e {
namespace {

// The panel's reading labels and some hints of its key legend.
const Cells kPanelLabels[] = {
    {3, 5, "Controls", LIGHT_GREEN},
    {13, 5, "Change Frequency"},
    {40, 5, "Toggle CTCSS"},
    {10, 12, "Frequency", LIGHT_GREEN},
    {31, 12, "Mode", LIGHT_GREEN},
    {64, 12, "Speaker", LIGHT_GREEN},
    {7, 15, "Signal Strength", LIGHT_GREEN},
    {48, 15, "DCS"},
    {3, 22, "DTMF:", WHITE},
    {40, 9, "Version:"},
    {53, 9, "Tallymeter:"},
    {15, 24, "Quorvix"},
};

// The DTMF history line, from column 9 of row 22 to the frame.
std::string dtmf_line(Terminal& t) { return t.text(9, 22, 70); }

class Faults : public ::testing::Test {
 protected:
  // The simulator with `args`, the program with COM1 on its pty (or on
  // `com1`), through the title and the port dialog to the panel.
  ::testing::AssertionResult start(std::vector<std::string> args = {}, const std::string& com1 = "") {
    sim = std::make_unique<Simulator>(std::move(args));
    t = start_program({{"QUORVIX_COM1", com1.empty() ? sim->pty() : com1}});
    return reach_panel(*t);
  }

  ::testing::AssertionResult commands(const std::vector<std::string>& lines) {
    return sim_commands(*sim, lines);
  }

  // Still running, with the frame and the labels of the panel whole.
  ::testing::AssertionResult panel_whole() {
    if (!t->running()) return ::testing::AssertionFailure() << "the program ended\n" << t->dump();
    if (!t->wait_for([&] { return frame_whole(*t); }))
      return ::testing::AssertionFailure() << "the frame is broken\n" << t->dump();
    for (const Cells& c : kPanelLabels) {
      auto r = e2e::shows(*t, {c});
      if (!r) return r;
    }
    return ::testing::AssertionSuccess();
  }

  // A mode key as the operator's proof that the program listens: the mode
  // field shows the mode asked for, also when the receiver refuses it.
  ::testing::AssertionResult mode_key(const char* key, const char* shown) {
    t->send(key);
    return e2e::shows(*t, {{29, 13, shown, WHITE}});
  }

  size_t requests() { return sim->requests().size(); }
  // Bytes the simulator has put on the line so far, from its statistics.
  long tx_bytes() {
    std::string stats = sim->command("stats").value_or("");
    size_t at = stats.find("tx_bytes=");
    return at == std::string::npos ? -1 : std::stol(stats.substr(at + 9));
  }
  ::testing::AssertionResult more_requests(size_t n) {
    if (sim->wait_requests(n)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "fewer than " << n << " further requests";
  }

  // Waits for a note that the simulator writes into the trace after its
  // first `from` characters.
  ::testing::AssertionResult trace_note(const std::string& note, size_t from) {
    if (sim->wait_trace([&](const std::string& tr) { return tr.find(note, from) != std::string::npos; }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no \"" << note << "\" in the trace";
  }

  void TearDown() override {
    if (HasFailure() && sim) std::cerr << "trace tail:\n" << sim->trace_tail(80);
  }

  std::unique_ptr<Simulator> sim;
  std::unique_ptr<Terminal> t;
};

// The simulator's noise fills a quiet line only: a slow receiver leaves
// room for it between each request and its reply. With this seed the first
// burst is a run of 300 bytes without a preamble.
const std::vector<std::string> kNoisyLine = {"--turnaround", "20", "--seed", "4"};

// ---- The receiver falls silent, then answers again ----

struct Silence {
  const char* name;
  std::vector<std::string> args;   // of the simulator
  std::vector<std::string> setup;  // after the panel shows
  bool digits;                     // wait for DTMF digits on the panel before the silence
  std::vector<std::string> fault;
  std::string search_note;   // a trace note to wait for while searching, if any
  bool noise_while_stopped;  // then a run of noise piles up while the program is stopped
  std::vector<std::string> restore;
};

void PrintTo(const Silence& s, std::ostream* os) { *os << s.name; }

class FaultsSilence : public Faults, public ::testing::WithParamInterface<Silence> {};

TEST_P(FaultsSilence, BackToTheSearchThenThePanelWithAnEmptyHistory) {
  const Silence& s = GetParam();
  ASSERT_TRUE(start(s.args));
  ASSERT_TRUE(commands(s.setup));
  if (s.digits) {
    ASSERT_TRUE(t->wait_for([&] { return dtmf_line(*t).find_first_not_of(' ') != std::string::npos; }))
        << t->dump();
  }
  size_t trace_at = sim->trace().size();
  ASSERT_TRUE(commands(s.fault));
  EXPECT_TRUE(e2e::shows(
      *t, {{24, 12, kBanner, LIGHT_RED}, {37, 14, "CTRL-X", LIGHT_GREY}, {37, 15, "To Exit", LIGHT_GREY}}));
  if (!s.search_note.empty()) {
    EXPECT_TRUE(trace_note(s.search_note, trace_at));
    EXPECT_TRUE(e2e::shows(*t, {{24, 12, kBanner, LIGHT_RED}})) << "the search goes on";
  }
  if (s.noise_while_stopped) {
    // Stopped (Ctrl-Z, a loaded machine) while a run of 300 bytes without
    // a preamble comes in: once it runs again the whole run is there
    // within one exchange, faster than the line could bring it.
    t->signal(SIGSTOP);
    size_t at = sim->trace().size();
    long sent = tx_bytes();
    ASSERT_TRUE(commands({"noise on"}));
    EXPECT_TRUE(trace_note("bytes without FE", at));
    EXPECT_TRUE(sim->wait_trace([&](const std::string&) { return tx_bytes() >= sent + 300; }))
        << "the line stays quiet";
    t->signal(SIGCONT);
    EXPECT_TRUE(more_requests(3)) << "the search goes on";
    if (auto e = t->wait_exit(milliseconds(0)))
      FAIL() << "the program ended: " << describe(*e) << "\n" << t->dump();
    EXPECT_TRUE(e2e::shows(*t, {{24, 12, kBanner, LIGHT_RED}})) << "the search goes on";
  }
  // The device itself is fine: row 11 tells what the line heard, not a
  // trouble of the device.
  const std::string row = t->row(11), on = "COM1 " + sim->pty() + ": ";
  const size_t told = row.find(on);
  if (told != std::string::npos) {
    const std::string what = row.substr(told + on.size());
    EXPECT_TRUE(what.rfind("no reply from the receiver", 0) == 0 ||
                std::isdigit(static_cast<unsigned char>(what[0])))
        << t->dump();
  }

  ASSERT_TRUE(commands(s.restore));
  ASSERT_TRUE(panel_shown(*t)) << t->dump();
  EXPECT_EQ(dtmf_line(*t), std::string(70, ' ')) << "no digit of the last control phase\n" << t->dump();
  EXPECT_TRUE(panel_whole());
  EXPECT_TRUE(mode_key("w", "Wide FM  "));
}

INSTANTIATE_TEST_SUITE_P(
    Receiver, FaultsSilence,
    ::testing::Values(
        // Silence strikes somewhere in a polling pass.
        Silence{"AfterAFractionOfASecond", {}, {}, false, {"silent-after 0.3"}, "", false, {"silent off"}},
        // ... with the squelch open, every reader in the pass and digits
        // collected in the history.
        Silence{"WhileDigitsComeIn",
                {},
                {"squelch open", "ctcss 88.5", "dcs 023", "dtmf-flood on"},
                true,
                {"silent-after 0.1"},
                "",
                false,
                {"dtmf-flood off", "silent off"}},
        // Back by itself: the link is lost after five exchanges of 0.2 s.
        Silence{"ForThreeSeconds", {}, {}, false, {"silent-for 3"}, "", false, {}},
        // Nothing answers, and the line carries runs of 300 bytes without a
        // preamble, longer than the reply buffer.
        Silence{"WithLongNoiseRuns",
                kNoisyLine,
                {},
                false,
                {"noise on", "silent on"},
                "bytes without FE",
                false,
                {"noise off", "silent off"}},
        Silence{"StoppedWhileNoisePilesUp",
                kNoisyLine,
                {},
                false,
                {"silent on"},
                "",
                true,
                {"noise off", "silent off"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The line hangs up and comes back under the same name ----

struct Hangup {
  const char* name;
  std::vector<std::string> before;  // what leads to the state the hang-up meets
  std::vector<std::string> after;   // besides the reopen
};

void PrintTo(const Hangup& h, std::ostream* os) { *os << h.name; }

class FaultsHangup : public Faults, public ::testing::WithParamInterface<Hangup> {};

TEST_P(FaultsHangup, NamedOnRowElevenRetriedThenReconnected) {
  const std::string link = "/tmp/qvx-e2e-faults-link-" + std::to_string(getpid());
  // COM1 is the link, which the reopen moves to the new pty.
  ASSERT_TRUE(start({"--link", link}, link));
  ASSERT_TRUE(commands(GetParam().before));
  if (!GetParam().before.empty()) {
    ASSERT_TRUE(searching(*t)) << t->dump();
  }

  ASSERT_EQ(sim->command("hangup"), "ok");
  const std::string notice = "COM1 " + link + ": device gone";
  EXPECT_TRUE(e2e::shows(*t, {{3, 11, notice, YELLOW, BLACK}, {24, 12, kBanner, LIGHT_RED}}));
  // The program retries once a second: while the line is missing the
  // search runs on (the clock moves) and the notice keeps its words.
  std::set<std::string> clock;
  EXPECT_TRUE(t->wait_for([&] {
    clock.insert(t->text(70, 24, 8));
    return clock.size() >= 3;
  })) << t->dump();
  EXPECT_TRUE(t->text_is(3, 11, notice)) << t->dump();

  auto reopened = sim->command("reopen");
  ASSERT_TRUE(reopened && reopened->rfind("pty ", 0) == 0) << reopened.value_or("(nothing)");
  ASSERT_TRUE(commands(GetParam().after));
  ASSERT_TRUE(panel_shown(*t)) << t->dump();
  EXPECT_TRUE(t->wait_for([&] { return t->text(2, 11, 77) == std::string(77, ' '); })) << "the notice goes\n"
                                                                                       << t->dump();
  EXPECT_TRUE(panel_whole());
  EXPECT_TRUE(mode_key("w", "Wide FM  "));
  unlink(link.c_str());
}

INSTANTIATE_TEST_SUITE_P(Line, FaultsHangup,
                         ::testing::Values(Hangup{"DuringTheControlPhase", {}, {}},
                                           Hangup{"WhileSearching", {"silent on"}, {"silent off"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A spoilt line that still carries replies ----

struct LineFault {
  const char* name;
  std::vector<std::string> args;  // of the simulator
  std::vector<std::string> on, off;
  const char* note;           // in the trace once the fault has struck, or ""
  bool values_follow;         // front-panel changes still reach the panel meanwhile
  bool keys_refused = false;  // the receiver refuses the keys' commands meanwhile
};

void PrintTo(const LineFault& f, std::ostream* os) { *os << f.name; }

class FaultsLine : public Faults, public ::testing::WithParamInterface<LineFault> {};

TEST_P(FaultsLine, PanelStaysWholeAndKeysWork) {
  const LineFault& f = GetParam();
  ASSERT_TRUE(start(f.args));
  // Squelch open with a tone and a code: every reader of the pass runs.
  ASSERT_TRUE(commands({"squelch open", "ctcss 88.5", "dcs 023", "dtmf 12"}));
  size_t trace_at = sim->trace().size();
  ASSERT_TRUE(commands(f.on));
  if (*f.note) {
    ASSERT_TRUE(trace_note(f.note, trace_at));
  }
  ASSERT_TRUE(more_requests(40)) << "the polling goes on under the fault";
  EXPECT_TRUE(panel_whole());
  if (f.values_follow) {
    ASSERT_TRUE(commands({"frequency 162550000"}));
    EXPECT_TRUE(e2e::shows(*t, {{8, 13, " 162.5500 MHz", WHITE}}));
  }
  if (f.keys_refused) {
    // W goes out and is refused: the panel keeps the mode the receiver has.
    size_t at = sim->trace().size();
    t->send("w");
    ASSERT_TRUE(trace_note("80 E0 06 06", at));
    ASSERT_TRUE(more_requests(8));
    EXPECT_TRUE(e2e::shows(*t, {{29, 13, "Narrow FM", WHITE}}));
  } else {
    EXPECT_TRUE(mode_key("w", "Wide FM  "));
  }

  ASSERT_TRUE(commands(f.off));
  ASSERT_TRUE(commands({"frequency 146520000"}));
  EXPECT_TRUE(
      e2e::shows(*t, {{8, 13, " 146.5200 MHz", WHITE}, {47, 13, "88.5 ", WHITE}, {48, 16, "023", WHITE}}));
  EXPECT_TRUE(mode_key("n", "Narrow FM"));
  EXPECT_TRUE(panel_whole());
}

INSTANTIATE_TEST_SUITE_P(
    Receiver, FaultsLine,
    ::testing::Values(
        // The program's own bytes come back before every reply.
        LineFault{"Echo", {}, {"echo on"}, {"echo off"}, "", true},
        // Noise before the replies, with runs longer than the reply buffer.
        LineFault{"Noise", kNoisyLine, {"noise on"}, {"noise off"}, "bytes without FE", true},
        LineFault{
            "EchoAndNoise", kNoisyLine, {"echo on", "noise on"}, {"echo off", "noise off"}, "noise, ", true},
        // Every receiver command starts with one of these bytes.
        LineFault{"EveryCommandRefused",
                  {},
                  {"refuse 03 always", "refuse 04 always", "refuse 05 always", "refuse 06 always",
                   "refuse 15 always", "refuse 7F always"},
                  {"refuse clear"},
                  "refused by fault",
                  false,
                  true},
        // Digits above 9 and unlisted codes in every read.
        LineFault{"InvalidData", {}, {"invalid on"}, {"invalid off"}, "invalid data by fault", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Replies to other requests on the line ----

// A receiver that answers every request twice, or each with the reply to
// the request before: the extra replies are passed over, so the panel shows
// the receiver's values and never another reading's bytes, and a level key
// steps from the level really set.
struct Replies {
  const char* name;
  std::vector<std::string> args;  // of the simulator
};
void PrintTo(const Replies& r, std::ostream* os) { *os << r.name; }

class FaultsReplies : public Faults, public ::testing::WithParamInterface<Replies> {};

TEST_P(FaultsReplies, PanelShowsTheReceiversValuesAndLevelKeysSendTheRightLevel) {
  ASSERT_TRUE(start(GetParam().args));
  // The simulator's start values: 146.52 MHz narrow FM, volume 25, squelch 10.
  const Cells right[] = {{8, 13, " 146.5200 MHz", WHITE},
                         {29, 13, "Narrow FM", WHITE},
                         {26, 16, "25", WHITE},
                         {37, 16, "10", WHITE}};
  for (const Cells& c : right) ASSERT_TRUE(e2e::shows(*t, {c}));
  // Over many polling passes no other value shows for a moment.
  std::set<std::string> frequency, mode, volume, squelch;
  size_t want = requests() + 24;  // a few polling passes
  EXPECT_TRUE(t->wait_for(
      [&] {
        frequency.insert(t->text(8, 13, 13));
        mode.insert(t->text(29, 13, 9));
        volume.insert(t->text(26, 16, 2));
        squelch.insert(t->text(37, 16, 2));
        return requests() >= want;
      },
      milliseconds(30000)))
      << "the polling stalls";
  EXPECT_EQ(frequency, std::set<std::string>{" 146.5200 MHz"});
  EXPECT_EQ(mode, std::set<std::string>{"Narrow FM"});
  EXPECT_EQ(volume, std::set<std::string>{"25"});
  EXPECT_EQ(squelch, std::set<std::string>{"10"});

  ASSERT_TRUE(commands({"frequency 162550000"}));
  EXPECT_TRUE(e2e::shows(*t, {{8, 13, " 162.5500 MHz", WHITE}}));

  // R: remote control with the levels as read; Right: the squelch; Up: one more.
  size_t from = requests();
  t->send("R");
  EXPECT_TRUE(e2e::shows(*t, {{30, 16, "Remote", WHITE}}));
  t->send("\x1b[C");
  EXPECT_TRUE(e2e::shows(*t, {{38, 17, "\u2191", WHITE}}));
  t->send("\x1b[A");
  EXPECT_TRUE(e2e::shows(*t, {{37, 16, "11", WHITE}}));
  std::vector<std::string> levels;
  const std::vector<std::string> sent = sim->requests();
  for (size_t i = from; i < sent.size(); ++i) {
    const std::string& r = sent[i];
    if (r.rfind("80 E0 7F 15 ", 0) == 0 || r.rfind("80 E0 7F 17 ", 0) == 0) levels.push_back(r.substr(0, 14));
  }
  // Each write once, or again when its acknowledgement was not the next reply.
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  EXPECT_EQ(levels, (std::vector<std::string>{"80 E0 7F 15 25", "80 E0 7F 17 10", "80 E0 7F 17 11"}));
  EXPECT_TRUE(panel_whole());
}

INSTANTIATE_TEST_SUITE_P(Receiver, FaultsReplies,
                         ::testing::Values(Replies{"AnswerTwice", {"--answer-twice"}},
                                           Replies{"AnswerLate", {"--answer-late"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A flood of DTMF digits ----

TEST_F(Faults, DtmfFloodKeepsSixtyNineCharactersInsideTheFrame) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(commands({"squelch open", "dtmf-flood on"}));
  // The receiver hands out the sixteen keys in turn, one a read: the
  // history is a run of that cycle, the oldest dropped once 69 stand.
  const std::string cycle = "0123456789ABCD*#";
  auto run_of_cycle = [&](const std::string& h) {
    if (h.empty()) return false;
    size_t at = cycle.find(h[0]);
    for (size_t i = 0; i < h.size(); ++i)
      if (at == std::string::npos || h[i] != cycle[(at + i) % cycle.size()]) return false;
    return true;
  };
  auto full = [&] { return t->text(9, 22, 69).find(' ') == std::string::npos; };
  ASSERT_TRUE(t->wait_for(full, milliseconds(40000))) << t->dump();
  // Each sample once the output has settled, the history moved on since
  // the one before.
  std::string last;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(t->wait_for([&] { return full() && t->text(9, 22, 69) != last; })) << t->dump();
    last = t->text(9, 22, 69);
    EXPECT_TRUE(run_of_cycle(last)) << last;
    EXPECT_EQ(t->ch(78, 22), U' ') << "a 70th character\n" << t->dump();
    EXPECT_EQ(t->ch(79, 22), U'║') << "the frame is overwritten\n" << t->dump();
    EXPECT_EQ(t->fg(79, 22), LIGHT_BLUE);
  }
  EXPECT_TRUE(panel_whole());

  ASSERT_TRUE(commands({"dtmf-flood off"}));
  t->send("d");
  EXPECT_TRUE(e2e::shows(*t, {{9, 22, std::string(70, ' ')}}));
  EXPECT_TRUE(mode_key("w", "Wide FM  "));
}

// ---- Signals and Ctrl-C on every screen ----

enum class Screen { title, dialog, search, control };

struct Leave {
  Screen screen;
  const char* way;
  const char* keys;  // typed, or nullptr
  int signal;        // sent, or the one the terminal raises for the keys
};

std::string name_of(const Leave& l) {
  const char* screens[] = {"Title", "Dialog", "Search", "Control"};
  return std::string(screens[static_cast<int>(l.screen)]) + l.way;
}
void PrintTo(const Leave& l, std::ostream* os) { *os << name_of(l); }

// Every screen with every way; the search's Ctrl-C, SIGTERM and SIGHUP are
// tested with the search itself.
std::vector<Leave> leave_cases() {
  std::vector<Leave> cases;
  for (Screen s : {Screen::title, Screen::dialog, Screen::search, Screen::control}) {
    for (Leave l : {Leave{s, "CtrlC", "\x03", SIGINT}, Leave{s, "Term", nullptr, SIGTERM},
                    Leave{s, "Hangup", nullptr, SIGHUP}, Leave{s, "Interrupt", nullptr, SIGINT}})
      if (s != Screen::search || (l.keys == nullptr && l.signal == SIGINT)) cases.push_back(l);
  }
  return cases;
}

class FaultsLeave : public Faults, public ::testing::WithParamInterface<Leave> {};

TEST_P(FaultsLeave, TerminalRestored) {
  const Leave& l = GetParam();
  sim = std::make_unique<Simulator>(l.screen == Screen::search ? std::vector<std::string>{"--silent"}
                                                               : std::vector<std::string>{});
  t = start_program({{"QUORVIX_COM1", sim->pty()}});
  ASSERT_TRUE(title_shown(*t)) << t->dump();
  if (l.screen != Screen::title) {
    t->send(" ");
    ASSERT_TRUE(dialog_shown(*t)) << t->dump();
  }
  if (l.screen == Screen::search || l.screen == Screen::control) t->send("1");
  if (l.screen == Screen::search) {
    ASSERT_TRUE(searching(*t)) << t->dump();
  }
  if (l.screen == Screen::control) {
    ASSERT_TRUE(panel_shown(*t)) << t->dump();
  }
  ASSERT_FALSE(same_termios(t->current_termios(), t->initial_termios())) << "the program runs in raw mode";

  size_t before = t->output().size();
  if (l.keys)
    t->send(l.keys);
  else
    t->signal(l.signal);
  auto e = t->wait_exit();
  ASSERT_TRUE(e) << "still running\n" << t->dump();
  EXPECT_EQ(e->signal, l.signal) << "the exit tells why: " << describe(*e);
  EXPECT_TRUE(terminal_restored(*t, before));
}

INSTANTIATE_TEST_SUITE_P(Ways, FaultsLeave, ::testing::ValuesIn(leave_cases()),
                         [](const auto& info) { return name_of(info.param); });

// ---- The terminal made too small and given back ----

TEST_F(Faults, ResizeShowsTheNoticeKeepsTheKeyThenThePanelWhole) {
  ASSERT_TRUE(start());
  t->resize(60, 20);
  ASSERT_TRUE(t->wait_for([&] { return t->row(1).find("Please enlarge") != std::string::npos; }))
      << t->dump();
  // A key typed while the notice stands is taken all the same.
  size_t at = requests();
  t->send("w");
  EXPECT_TRUE(sim->wait_trace([&](const std::string&) {
    auto r = sim->requests();
    for (size_t i = at; i < r.size(); ++i)
      if (r[i].rfind("80 E0 06 06", 0) == 0) return true;
    return false;
  })) << "no wide FM request";
  EXPECT_TRUE(t->row(1).find("Please enlarge") != std::string::npos) << "the notice stays\n" << t->dump();

  t->resize(80, 25);
  EXPECT_TRUE(e2e::shows(*t, {{29, 13, "Wide FM  ", WHITE}, {8, 13, " 146.5200 MHz", WHITE}}));
  EXPECT_TRUE(panel_whole());
  EXPECT_TRUE(mode_key("n", "Narrow FM"));
}

// ---- A second program on the same port ----

TEST_F(Faults, SecondProgramWaitsForThePortThenFindsTheReceiver) {
  ASSERT_TRUE(start());
  auto second = start_program({{"QUORVIX_COM1", sim->pty()}});
  ASSERT_TRUE(to_search(*second)) << second->dump();
  // The first program holds the device, and the second names it.
  const std::string notice =
      "COM1 " + sim->pty() + ": in use by quorvix (pid " + std::to_string(t->pid()) + ")";
  EXPECT_TRUE(e2e::shows(*second, {{3, 11, notice, YELLOW, BLACK}}));

  // The first goes on undisturbed: nothing but its own polling reaches the
  // receiver, no identity query among it.
  auto identity_queries = [&] {
    size_t n = 0;
    for (const std::string& r : sim->requests()) n += r.rfind("80 E0 7F 09", 0) == 0;
    return n;
  };
  size_t queries = identity_queries();
  ASSERT_TRUE(commands({"frequency 162550000"}));
  EXPECT_TRUE(e2e::shows(*t, {{8, 13, " 162.5500 MHz", WHITE}}));
  EXPECT_TRUE(mode_key("w", "Wide FM  "));
  EXPECT_TRUE(panel_whole());
  EXPECT_EQ(identity_queries(), queries);
  EXPECT_TRUE(e2e::shows(*second, {{3, 11, notice, YELLOW}, {24, 12, kBanner, LIGHT_RED}}))
      << "still waiting";

  t->send("\x18");
  auto e = t->wait_exit();
  ASSERT_TRUE(e) << t->dump();
  EXPECT_EQ(describe(*e), "exit code 0");
  EXPECT_TRUE(panel_shown(*second)) << second->dump();
  EXPECT_TRUE(e2e::shows(*second, {{8, 13, " 162.5500 MHz", WHITE}, {2, 11, std::string(77, ' ')}}));
}

}  // namespace
}  // namespace e2e
