// The program against the receiver simulator: the receiver found, the panel
// drawn from the start-up reads, the live values, and the command keys as
// they reach the receiver and come back on the panel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "tests/support/colours.h"
#include "tests/support/quorvix.h"
#include "tests/support/screen_checks.h"
#include "tests/support/simulator.h"

namespace e2e {
namespace {

// Runs the program on a simulated terminal, with a simulated receiver on its serial line, and
// checks both ends. A test calls start(), which must succeed before anything else because it
// creates the two objects the helpers dereference. Keys then go in through the terminal and
// receiver events through simulator commands. Results are read back as coloured cells on the
// screen or as request frames in the simulator's trace. Since polling adds requests of its own,
// tests note a position in the request list and look only past it.
class Panel : public ::testing::Test {
 protected:
  // The simulator with `args`, the program on its pty as COM1, through the
  // title and the port dialog to the panel.
  ::testing::AssertionResult start(std::vector<std::string> args = {}) {
    // The simulator has to exist first, because the name of its pty goes into the program's
    // environment.
    sim = std::make_unique<Simulator>(std::move(args));
    t = start_program({{"QUORVIX_COM1", sim->pty()}});
    return reach_panel(*t);
  }

  ::testing::AssertionResult shows(std::initializer_list<Cells> cells) { return e2e::shows(*t, cells); }

  // Waits for a request frame (bytes between preamble and FD, as the trace
  // writes them, e.g. "80 E0 06 06") sent after the first `after` requests.
  ::testing::AssertionResult sent(const std::string& frame, size_t after = 0) {
    // The predicate ignores the trace text it is handed and searches the parsed request list
    // instead, since only that can skip the first `after` entries. SIZE_MAX means not found.
    if (sim->wait_trace([&](const std::string&) { return sim->find_request(frame, after) != SIZE_MAX; }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no request " << frame << " after the first " << after;
  }
  // The index returned counts from the start of the whole list, not from `after`, so a result plus
  // one can be passed back in to continue behind the match.
  size_t find_request(const std::string& frame, size_t after) { return sim->find_request(frame, after); }
  size_t requests() { return sim->requests().size(); }

  // F opens the editor: the frequency gives way to the cursor mark.
  ::testing::AssertionResult open_editor() {
    t->send("f");
    // The blanks after the mark are part of the check: mark and blanks cover the 13 cells of "
    // 146.5200 MHz", so digits or a unit left behind would fail it.
    return shows({{8, 13, "_            ", WHITE}});
  }
  // Types into the open editor as a person does, each key after the last
  // one showed.
  ::testing::AssertionResult type(std::string_view text) {
    // Counting from 1 makes i the length of the text expected so far: for "98.1" the waits are for
    // "9_", "98_", "98._" and "98.1_". The editor must be empty at the start, or the first wait
    // fails.
    for (size_t i = 1; i <= text.size(); ++i) {
      t->send(text.substr(i - 1, 1));
      std::string line = std::string(text.substr(0, i)) + "_";
      if (!t->wait_text(8, 13, line))
        return ::testing::AssertionFailure() << "typed " << line << "\n" << t->dump();
    }
    return ::testing::AssertionSuccess();
  }

  // Runs while the members still exist, so the simulator can be asked for its trace. The null
  // check covers a test that failed before creating one.
  void TearDown() override {
    if (HasFailure() && sim) std::cerr << "trace tail:\n" << sim->trace_tail(40);
  }

  // Declared before the terminal and so destroyed after it: members go in reverse order, and the
  // program's end of the line is dropped while the simulator is still there.
  std::unique_ptr<Simulator> sim;
  std::unique_ptr<Terminal> t;
};

TEST_F(Panel, FoundReceiverDrawsThePanel) {
  ASSERT_TRUE(start());
  // An entry is column, row, text and colour. A highlighted key letter is an entry of its own, as
  // "N" at 13 and "arrow FM Mode" at 14. Colour -1 stands where no single colour fits: "Store and
  // Scan" starts at 28 and its yellow "o" sits at 30.
  EXPECT_TRUE(shows({
      {3, 5, "Controls", LIGHT_GREEN},
      {3, 7, "CTRL-X", LIGHT_GREY},
      {3, 8, "To Exit", LIGHT_GREY},
      {13, 5, "Change Frequency", LIGHT_MAGENTA},
      {20, 5, "F", YELLOW},
      {13, 6, "N", YELLOW},
      {14, 6, "arrow FM Mode", LIGHT_MAGENTA},
      {13, 9, "T", YELLOW},
      {14, 9, "oggle Tape Relay", LIGHT_MAGENTA},
      {40, 5, "Toggle CTCSS", LIGHT_MAGENTA},
      {52, 5, "/", YELLOW},
      {40, 8, "R", YELLOW},
      {47, 8, "L", YELLOW},
      {40, 9, "Version:", GREEN},
      {49, 9, "2.4", WHITE},
      {53, 9, "Tallymeter:", GREEN},
      {65, 9, "Installed", WHITE},
      {10, 12, "Frequency", LIGHT_GREEN},
      {31, 12, "Mode", LIGHT_GREEN},
      {47, 12, "CTCSS", LIGHT_GREEN},
      {64, 12, "Speaker", LIGHT_GREEN},
      {8, 13, " 146.5200 MHz", WHITE},
      {29, 13, "Narrow FM", WHITE},
      {53, 13, "Hz", DARK_GREY},
      {65, 13, " On ", WHITE},
      {7, 15, "Signal Strength", LIGHT_GREEN},
      {11, 16, "---", DARK_GREY},
      {26, 16, "25", WHITE},
      {30, 16, "Local", WHITE},
      {37, 16, "10", WHITE},
      {48, 15, "DCS", LIGHT_GREEN},
      {48, 16, "---", DARK_GREY},
      {48, 18, "LTR", DARK_GREY},
      {11, 19, "Closed", WHITE},
      {32, 19, "Off", WHITE},
      {3, 22, "DTMF:", WHITE},
      {5, 24, "E", LIGHT_MAGENTA},
      {6, 24, "m", YELLOW},
      {15, 24, "Quorvix", WHITE},
      {28, 24, "Store and Scan", -1},
      {30, 24, "o", YELLOW},
      {43, 24, "Off", WHITE},
  }));
  // 21 blanks are the width of "Unit Cellular Capable", which the Cellular start-up case expects
  // in this place; the 20 blanks below match "Memory Zero is Empty" in the same way.
  EXPECT_TRUE(t->text_is(23, 3, std::string(21, ' '))) << "not cellular capable\n" << t->dump();
  EXPECT_TRUE(t->text_is(48, 24, std::string(20, ' '))) << "memory zero holds a frequency";
  EXPECT_TRUE(t->text_is(24, 12, std::string(6, ' '))) << "the banner is gone";
  EXPECT_TRUE(t->text_is(37, 14, "      ")) << "so is the search's exit hint";
  // The status line runs on: the clock at 70,24.
  EXPECT_TRUE(t->wait_for([&] { return t->text(72, 24, 1) == ":" && t->text(75, 24, 1) == ":"; }))
      << t->dump();
}

// What the start-up reads find shows on the panel.
struct Startup {
  // Also becomes the last part of the test's name, so it must be unique and made of letters and
  // digits only, as GoogleTest requires.
  const char* name;
  std::vector<std::string> args;
  Cells text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Startup.
// Without it a failure would print the parameter as raw bytes.
void PrintTo(const Startup& s, std::ostream* os) { *os << s.name; }

// Panel already derives from Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class PanelStartup : public Panel, public ::testing::WithParamInterface<Startup> {};

TEST_P(PanelStartup, ShowsWhatTheReceiverReports) {
  ASSERT_TRUE(start(GetParam().args));
  EXPECT_TRUE(shows({GetParam().text}));
}

INSTANTIATE_TEST_SUITE_P(
    Receivers, PanelStartup,
    ::testing::Values(
        Startup{"Cellular", {"--cellular"}, {23, 3, "Unit Cellular Capable", DARK_GREY}},
        Startup{"MemoryZeroEmpty", {"--memory-zero-empty"}, {48, 24, "Memory Zero is Empty", LIGHT_RED}},
        Startup{"NoTallymeter", {"--no-tallymeter"}, {65, 9, "Not Installed", WHITE}},
        Startup{"Firmware", {"--firmware", "3.1"}, {49, 9, "3.1", WHITE}},
        Startup{"Emulation", {"--emulation"}, {15, 24, "KT418  ", WHITE}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Panel, LiveValuesFollowTheChannel) {
  ASSERT_TRUE(start());
  for (const char* c : {"squelch open", "signal -85", "ctcss 88.5", "dcs 023", "audio on"})
    ASSERT_EQ(sim->command(c), "ok") << c;
  // The trailing blank in "85 " proves that the third dash of the "---" shown before was
  // overwritten. "Hz" is unchanged as text, but turns from dark grey to white once there is a
  // tone.
  EXPECT_TRUE(shows({{11, 19, " Open ", WHITE},
                     {11, 16, "85 ", WHITE},
                     {47, 13, "88.5 ", WHITE},
                     {53, 13, "Hz", WHITE},
                     {48, 16, "023", WHITE},
                     {65, 16, "Present", WHITE}}));

  ASSERT_EQ(sim->command("frequency 162550000"), "ok");
  ASSERT_EQ(sim->command("dtmf 12#"), "ok");
  EXPECT_TRUE(shows({{8, 13, " 162.5500 MHz", WHITE}}));
  EXPECT_TRUE(t->wait_for([&] { return t->text(9, 22, 70).find("12#") != std::string::npos; })) << t->dump();

  // Only the squelch changes here. The simulator was not given a new signal level, yet the reading
  // must fall back to dashes.
  ASSERT_EQ(sim->command("squelch closed"), "ok");
  EXPECT_TRUE(shows({{11, 19, "Closed", WHITE}, {11, 16, "---", DARK_GREY}}));

  t->send("d");  // the DTMF history cleared
  EXPECT_TRUE(shows({{9, 22, std::string(70, ' '), -1}}));
}

TEST_F(Panel, ModeKeysSendTheModeAndShowIt) {
  ASSERT_TRUE(start());
  struct Key {
    const char* key;
    const char* request;
    const char* shown;
  };
  // Wide FM comes first because the panel starts in narrow FM, so every key causes a real change.
  // The shown texts are padded to nine cells to catch remains of a longer name.
  for (auto [key, request, shown] :
       {Key{"W", "80 E0 06 06", "Wide FM  "}, Key{"a", "80 E0 06 02", "   AM    "},
        Key{"n", "80 E0 06 05", "Narrow FM"}}) {
    SCOPED_TRACE(key);
    // Taken before the key goes out, so that a mode request from an earlier round cannot satisfy
    // the check.
    size_t before = requests();
    t->send(key);
    EXPECT_TRUE(sent(request, before));
    EXPECT_TRUE(shows({{29, 13, shown, WHITE}}));
  }
}

// The switch keys: each sends its command and the panel shows the result,
// written at once or read back by the next polling pass.
TEST_F(Panel, SwitchKeysReachTheReceiverAndComeBack) {
  ASSERT_TRUE(start());
  struct Step {
    const char* key;
    std::vector<const char*> requests;  // in this order
    std::vector<Cells> shown;
  };
  const std::string up_arrow = "\u2191";
  // The steps build on one another and cannot be reordered freely. "r" sends the levels 25 and 10,
  // up makes the first 26, right moves the arrow to the second without a request, down makes that
  // 09 and page up adds ten for 19.
  const Step steps[] = {
      {"t", {"80 E0 7F 03"}, {{32, 19, "On ", WHITE}}},
      {"T", {"80 E0 7F 04"}, {{32, 19, "Off", WHITE}}},
      {"s", {"80 E0 7F 0B"}, {{65, 13, "Muted", WHITE}}},
      {"S", {"80 E0 7F 0A"}, {{65, 13, " On  ", WHITE}}},
      // Remote control: the levels as last read go to the receiver with it.
      {"r",
       {"80 E0 7F 13 01", "80 E0 7F 15 25", "80 E0 7F 17 10"},
       {{30, 16, "Remote", WHITE}, {27, 17, up_arrow, WHITE}, {38, 17, " ", -1}}},
      {"\x1b[A", {"80 E0 7F 15 26"}, {{26, 16, "26", WHITE}}},
      {"\x1b[C", {}, {{27, 17, " ", -1}, {38, 17, up_arrow, WHITE}}},
      {"\x1b[B", {"80 E0 7F 17 09"}, {{37, 16, "09", WHITE}}},
      {"\x1b[5~", {"80 E0 7F 17 19"}, {{37, 16, "19", WHITE}}},
      {"l", {"80 E0 7F 13 00"}, {{30, 16, "Local ", WHITE}, {27, 17, " ", -1}, {38, 17, " ", -1}}},
      // Scan with store; while scanning the mode is read in every pass.
      {"o", {"80 E0 7F 18 01", "80 E0 7F D3", "80 E0 04"}, {{43, 24, "On ", WHITE}}},
      {"O", {"80 E0 7F 18 00", "80 E0 7F D3"}, {{43, 24, "Off", WHITE}}},
  };
  for (const Step& step : steps) {
    // Some keys are escape sequences, which would act on the terminal if printed raw in a failure
    // message.
    SCOPED_TRACE(hex(step.key));
    size_t at = requests();
    t->send(step.key);
    for (const char* r : step.requests) {
      ASSERT_TRUE(sent(r, at));
      // Moving past the match enforces the order within a step while letting polling requests fall
      // in between. The assertion above keeps SIZE_MAX out of this sum, where adding one would
      // wrap to 0 and restart the search.
      at = find_request(r, at) + 1;
    }
    for (const Cells& x : step.shown) EXPECT_TRUE(shows({x}));
  }
}

TEST_F(Panel, TypedFrequencyIsCheckedThenTuned) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(open_editor());
  ASSERT_TRUE(type("12345"));
  t->send("\r");  // five figures without a point: refused unconverted
  EXPECT_TRUE(shows({{5, 14, "Frequency out of range", RED}, {8, 13, "_            ", WHITE}}));
  ASSERT_TRUE(type("98.1"));  // the broadcast band: wide FM
  EXPECT_TRUE(t->text_is(5, 14, std::string(22, ' '))) << "the next key erases the message\n" << t->dump();
  t->send("\r");
  EXPECT_TRUE(shows({{8, 13, "  98.1000 MHz", WHITE}, {29, 13, "Wide FM  ", WHITE}}));

  // Going back to 146.52 shows that the mode follows the typed frequency in both directions, not
  // just into wide FM.
  ASSERT_TRUE(open_editor());
  ASSERT_TRUE(type("146.52"));
  t->send("\r");
  EXPECT_TRUE(shows({{8, 13, " 146.5200 MHz", WHITE}, {29, 13, "Narrow FM", WHITE}}));
  size_t wfm = find_request("80 E0 06 06", 0);
  ASSERT_NE(wfm, SIZE_MAX) << "wide FM for 98.1 MHz";
  // The frequency travels as five BCD bytes, lowest digits first: 00 00 10 98 00 read backwards is
  // 0098100000, that is 98,100,000 Hz.
  EXPECT_NE(find_request("80 E0 05 00 00 10 98 00", 0), SIZE_MAX) << "98.1 MHz written";
  // The search starts at the wide FM request, so the write for 146.52 must come after the mode
  // change made for 98.1.
  EXPECT_NE(find_request("80 E0 05 00 00 52 46 01", wfm), SIZE_MAX) << "146.52 MHz written";
}

// A frequency refused: the editor's own message as ever, and the notice
// line (row 11) says what the receiver takes; the next key takes both away.
// The simulated unit has no cellular coverage.
TEST_F(Panel, ARefusedFrequencySaysWhatTheReceiverTakes) {
  struct Case {
    const char* typed;
    const char* message;
    const char* notice;
  };
  const char bands[] = "the receiver tunes 25-520 and 760-1300 MHz, on a 5/12.5 kHz raster";
  const Case cases[] = {
      {"12345", "Frequency out of range", bands},
      {"600", "Frequency out of range", bands},
      {"146.513", "Invalid multiple", bands},
      {"830", "Not cellular capable", "this unit does not tune the cellular bands 824-849 and 869-894 MHz"},
  };
  ASSERT_TRUE(start());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_TRUE(open_editor());
    ASSERT_TRUE(type(c.typed));
    t->send("\r");
    const std::string notice = c.notice + std::string(75 - std::strlen(c.notice), ' ');
    EXPECT_TRUE(shows({{5, 14, c.message, RED}, {3, 11, notice, YELLOW, BLACK}}));
    ASSERT_TRUE(type("1"));
    EXPECT_TRUE(shows({{5, 14, std::string(22, ' '), -1}, {2, 11, std::string(77, ' '), -1}}));
    t->send("\x1b");
    ASSERT_TRUE(shows({{8, 13, " 146.5200 MHz", WHITE}}));
  }
}

TEST_F(Panel, DecoderToggleSwitchesBetweenDcsAndLtr) {
  ASSERT_TRUE(start());
  t->send("/");
  EXPECT_TRUE(shows({{48, 15, "DCS", DARK_GREY},
                     {48, 18, "LTR", LIGHT_GREEN},
                     {48, 19, "AREA GOTO HOME  ID   FREE", WHITE},
                     {47, 12, "CTCSS", DARK_GREY},
                     {50, 20, "-", DARK_GREY},
                     {64, 20, "---", DARK_GREY}}));
  for (const char* c : {"squelch open", "ltr 3 12 05 023 11"}) ASSERT_EQ(sim->command(c), "ok") << c;
  // The five numbers of the ltr command land in order under AREA, GOTO, HOME, ID and FREE, leading
  // zeros kept.
  EXPECT_TRUE(shows({{50, 20, "3", WHITE},
                     {54, 20, "12", WHITE},
                     {59, 20, "05", WHITE},
                     {64, 20, "023", WHITE},
                     {70, 20, "11", WHITE}}));
  // Switching back happens with decoded values on the screen, so the blanks must wipe real
  // content: 22 cells from column 50 reach 71, the last digit of "11".
  t->send("/");
  EXPECT_TRUE(shows({{48, 15, "DCS", LIGHT_GREEN},
                     {48, 18, "LTR", DARK_GREY},
                     {48, 19, std::string(25, ' '), -1},
                     {50, 20, std::string(22, ' '), -1},
                     {47, 12, "CTCSS", LIGHT_GREEN}}));
}

TEST_F(Panel, EmulationSwitchAndBack) {
  ASSERT_TRUE(start());
  t->send("m");
  EXPECT_TRUE(shows({{15, 24, "KT418", WHITE}}));
  t->send("M");
  EXPECT_TRUE(shows({{15, 24, "Quorvix", WHITE}}));
}

TEST_F(Panel, LinkLossBackToSearchThenFoundAgain) {
  ASSERT_TRUE(start());
  ASSERT_EQ(sim->command("squelch open"), "ok");
  ASSERT_EQ(sim->command("dtmf 7"), "ok");
  // The digit must be on the screen before the link is lost; otherwise the empty history at the
  // end would prove nothing.
  ASSERT_TRUE(t->wait_for([&] { return t->text(9, 22, 70).find('7') != std::string::npos; })) << t->dump();

  // The simulator stops answering but its pty stays open, unlike the hangup in the next test,
  // where the line itself goes.
  ASSERT_EQ(sim->command("silent on"), "ok");
  EXPECT_TRUE(
      shows({{24, 12, kBanner, LIGHT_RED}, {37, 14, "CTRL-X", LIGHT_GREY}, {37, 15, "To Exit", LIGHT_GREY}}));

  ASSERT_EQ(sim->command("silent off"), "ok");
  ASSERT_TRUE(panel_shown(*t)) << t->dump();
  EXPECT_TRUE(t->text_is(9, 22, std::string(70, ' '))) << "a new control phase starts with no DTMF history\n"
                                                       << t->dump();
}

// The line itself goes away (an adapter unplugged) and comes back under
// the same name: the program names it, searches, and finds the receiver.
TEST_F(Panel, LineGoneAndBackUnderTheSameName) {
  // The process id keeps test processes running at the same time from sharing one link.
  const std::string link = "/tmp/qvx-e2e-link-" + std::to_string(getpid());
  sim = std::make_unique<Simulator>(std::vector<std::string>{"--link", link});
  // start() cannot be used here, as it hands over the pty's own name; the program must be given
  // the link, the name that stays the same across the reopening.
  t = start_program({{"QUORVIX_COM1", link}});
  ASSERT_TRUE(reach_panel(*t));

  ASSERT_EQ(sim->command("hangup"), "ok");
  EXPECT_TRUE(shows({{24, 12, kBanner, LIGHT_RED}}));
  EXPECT_TRUE(t->wait_for([&] { return t->row(11).find("COM1 " + link) != std::string::npos; })) << t->dump();

  auto reopened = sim->command("reopen");
  // This command answers with text beginning "pty " instead of "ok"; rfind with position 0 is a
  // prefix test. The first operand guards against no reply at all.
  ASSERT_TRUE(reopened && reopened->rfind("pty ", 0) == 0) << reopened.value_or("(nothing)");
  EXPECT_TRUE(panel_shown(*t)) << t->dump();
  EXPECT_EQ(t->text(2, 11, 77), std::string(77, ' ')) << "the notice is gone";
}

TEST_F(Panel, CtrlXLeavesTheEditorAloneThenEndsTheProgram) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(open_editor());
  ASSERT_TRUE(type("12345"));
  t->send("\r");
  ASSERT_TRUE(shows({{5, 14, "Frequency out of range", RED}}));
  t->send("\x18");  // the editor takes it like any key: the message goes
  EXPECT_TRUE(shows({{5, 14, std::string(22, ' '), -1}}));
  // Seeing "1_" shows two things: the program survived the key that ends it from the panel, and
  // the refused "12345" is no longer in the editor.
  EXPECT_TRUE(type("1")) << "still editing";
  // Escape leaves the editor and brings back the frequency shown before it was opened. Only then
  // does the next Ctrl-X reach the panel.
  t->send("\x1b");
  EXPECT_TRUE(shows({{8, 13, " 146.5200 MHz", WHITE}}));
  t->send("\x18");
  auto e = t->wait_exit();
  ASSERT_TRUE(e) << t->dump();
  EXPECT_EQ(describe(*e), "exit code 0");
  // A zero exit code is not enough: the user's terminal must be left as it was found, with the
  // normal screen, a visible cursor and the original line settings.
  EXPECT_FALSE(t->alt_screen());
  EXPECT_TRUE(t->cursor_visible());
  EXPECT_TRUE(same_termios(t->current_termios(), t->initial_termios()));
}

}  // namespace
}  // namespace e2e
