// The program from its start to the search, with a serial line that the test
// holds itself and on which nothing answers: title, port dialog, frame,
// search banner, identity queries, and the way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <set>

#include "tests/support/colours.h"
#include "tests/support/notice_checks.h"
#include "tests/support/quorvix.h"
#include "tests/support/scratch.h"
#include "tests/support/screen_checks.h"

namespace e2e {
namespace {

// Members are built before SetUp runs, so the serial line already has a path when the program
// starts with it as COM1. SetUp waits for nothing: each test first brings the program to the
// screen it needs, with title_shown and dialog_shown or with to_search.
class Search : public ::testing::Test {
 protected:
  void SetUp() override { t = start_program({{"QUORVIX_COM1", com1.path()}}); }
  // Declared before the terminal, and so destroyed after it: the line outlives the object that
  // holds the running program.
  SerialPeer com1;
  std::unique_ptr<Terminal> t;
};

TEST_F(Search, TitleScreenThenPortDialogInTheCyanBox) {
  ASSERT_TRUE(title_shown(*t)) << t->dump();
  // The box (columns 21-60, rows 7-19) over its blue shadow (two to the
  // right, one down), on black.
  EXPECT_TRUE(shows(*t, {{29, 8, " MARROWFENDLIGHT, Inc. ", BLUE, CYAN},
                         {29, 10, "Quorvix Control Software", BLACK, CYAN},
                         {35, 12, "Version 2.4", BLACK, CYAN},
                         {22, 19, "Press any key to continue...", WHITE, CYAN},
                         {21, 7, " ", -1, CYAN},
                         {60, 7, " ", -1, CYAN},
                         {21, 19, " ", -1, CYAN},
                         {60, 19, " ", -1, CYAN},
                         {61, 8, " ", -1, BLUE},
                         {62, 20, " ", -1, BLUE},
                         {23, 20, " ", -1, BLUE},
                         {22, 20, " ", -1, BLACK},
                         {61, 7, " ", -1, BLACK},
                         {20, 10, " ", -1, BLACK},
                         {63, 10, " ", -1, BLACK}}));
  EXPECT_TRUE(t->alt_screen());
  EXPECT_FALSE(t->cursor_visible());

  t->send("\r");  // any key, Enter too
  ASSERT_TRUE(dialog_shown(*t)) << t->dump();
  // The 40 blanks on row 10 span the box from column 21 to 60, the row where the title screen had
  // the program's name, so a dialog drawn over an uncleared title fails here.
  EXPECT_TRUE(shows(*t, {{31, 8, " SELECT SERIAL PORT ", BLACK, CYAN},
                         {36, 11, "<1>  COM1", BLACK, CYAN},
                         {36, 12, "<2>  COM2", BLACK, CYAN},
                         {36, 13, "<3>  COM3", BLACK, CYAN},
                         {36, 14, "<4>  COM4", BLACK, CYAN},
                         {21, 10, std::string(40, ' '), -1, CYAN}}));  // the title is cleared
  EXPECT_FALSE(t->cursor_visible());
}

// Beside each choice, dim, the device it stands for: the default port
// name, a mapping of QUORVIX_COMn, and a long path by its end, within the
// box; the choices' own texts as they were.
TEST(SearchDialog, EachChoiceShowsItsDeviceDim) {
  // Far longer than the 13 columns the dialog has for a device, which forces the shortened form.
  const std::string by_id = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  auto t = start_program({{"QUORVIX_COM1", ""}, {"QUORVIX_COM2", "/dev/ttyUSB0"}, {"QUORVIX_COM4", by_id}});
  ASSERT_TRUE(title_shown(*t)) << t->dump();
  t->send(" ");
  ASSERT_TRUE(dialog_shown(*t)) << t->dump();
  // The device field runs from column 47 to 59. Short names are padded to 13 characters, so
  // leftovers behind them would show, and the long one is three dots plus ten characters. Column
  // 60, the last of the box, must stay blank.
  EXPECT_TRUE(shows(*t, {{36, 11, "<1>  COM1  ", BLACK, CYAN},
                         {47, 11, "/dev/ttyS0   ", DARK_GREY, CYAN},
                         {36, 12, "<2>  COM2  ", BLACK, CYAN},
                         {47, 12, "/dev/ttyUSB0 ", DARK_GREY, CYAN},
                         {47, 13, "/dev/ttyS2   ", DARK_GREY, CYAN},
                         {36, 14, "<4>  COM4  ", BLACK, CYAN},
                         {47, 14, "...if00-port0", DARK_GREY, CYAN},
                         {60, 14, " ", -1, CYAN}}));
  // Ties the shortened text to the path itself: its last ten characters, "if00-port0", after the
  // dots.
  EXPECT_EQ(t->text(47, 14, 13), "..." + by_id.substr(by_id.size() - 10)) << t->dump();
}

TEST_F(Search, FrameHeaderAndBannerThenIdentityQueriesFiveASecond) {
  ASSERT_TRUE(to_search(*t)) << t->dump();
  const int F = LIGHT_BLUE, B = BLACK;
  // The header's dividers stand in columns 20 and 46 and end at row 4. The plain "═" at 46,10 and
  // the blank at 20,5 prove that they don't run on below it.
  EXPECT_TRUE(shows(*t, {
                            {1, 1, "╔═", F, B},
                            {78, 1, "═╗", F, B},
                            {1, 25, "╚═", F, B},
                            {78, 25, "═╝", F, B},
                            {19, 1, "═╦═", F, B},
                            {45, 1, "═╦═", F, B},
                            {19, 4, "═╩═", F, B},
                            {45, 4, "═╩═", F, B},
                            {1, 4, "╠═", F, B},
                            {1, 10, "╠═", F, B},
                            {1, 21, "╠═", F, B},
                            {1, 23, "╠═", F, B},
                            {78, 4, "═╣", F, B},
                            {78, 10, "═╣", F, B},
                            {78, 21, "═╣", F, B},
                            {78, 23, "═╣", F, B},
                            {46, 10, "═", F, B},
                            {40, 21, "═", F, B},
                            {20, 25, "═", F, B},
                            {1, 2, "║", F, B},
                            {1, 24, "║", F, B},
                            {79, 11, "║", F, B},
                            {79, 22, "║", F, B},
                            {20, 2, "║", F, B},
                            {20, 3, "║", F, B},
                            {46, 2, "║", F, B},
                            {46, 3, "║", F, B},
                            {20, 5, " ", -1, B},
                            {8, 2, "Version", WHITE, B},
                            {10, 3, "2.4", WHITE, B},
                            {22, 2, "Quorvix Control Program", WHITE, B},
                            {52, 2, "Marrowfendlight, Inc.", WHITE, B},
                            {24, 12, kBanner, LIGHT_RED, B},
                            {37, 14, "CTRL-X", LIGHT_GREY, B},
                            {37, 15, "To Exit", LIGHT_GREY, B},
                        }));
  // The frame ends at column 79, so the last column must stay empty on all 25 rows.
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(t->ch(80, row), U' ') << "column 80, row " << row;
  }

  // Each attempt is one exchange of 0.2 s: the queries keep coming, no
  // faster than the exchange window allows.
  ASSERT_TRUE(com1.wait_count(kIdentityQuery, 11)) << hex(com1.received());
  // Eleven queries bound ten intervals, and the wait above guarantees that index 10 exists. At 0.2
  // s each, ten exchanges take about 2 s; the limit of 1.5 s leaves room for uneven timing and
  // still catches queries sent without waiting for the window.
  auto at = com1.arrivals(kIdentityQuery);
  EXPECT_GE(at[10] - at[0], milliseconds(1500)) << "ten exchanges of at least 4 ticks each";
  // Works on a copy with each query cut out. What is left is compared as hex, so a failure prints
  // the stray bytes.
  std::string rest = com1.received();
  for (size_t p; (p = rest.find(kIdentityQuery)) != std::string::npos;) rest.erase(p, kIdentityQuery.size());
  EXPECT_EQ(hex(rest), "") << "nothing but identity queries while searching";

  // The status line runs meanwhile: the light red spinner at 3,24 turns
  // through \ | / -, the clock at 70,24 shows hh:mm:ss.
  std::set<char32_t> phases;
  // The predicate gathers a sample each time it is evaluated. Three different characters are
  // enough to prove that the spinner turns, as sampling may miss a phase.
  ASSERT_TRUE(t->wait_for([&] {
    phases.insert(t->ch(3, 24));
    return phases.size() >= 3;
  })) << t->dump();
  for (char32_t p : phases) {
    EXPECT_NE(std::u32string(U"\\|/-").find(p), std::u32string::npos) << utf8(p);
  }
  EXPECT_EQ(t->fg(3, 24), LIGHT_RED);
  // The clock shows the local time of day, and runs.
  auto seconds_of_day = [](const std::string& c) {
    // The length is tested first, and the && chain then keeps a short string from being indexed.
    // The result is -1 for text of another shape; "01:02:03" gives 3600 + 120 + 3 = 3723.
    bool ok = c.size() == 8 && c[2] == ':' && c[5] == ':';
    // isdigit is undefined for negative values, which a plain char can hold when the screen shows
    // something other than ASCII; hence the cast.
    for (int i : {0, 1, 3, 4, 6, 7}) ok = ok && isdigit(static_cast<unsigned char>(c[i]));
    return ok ? std::stoi(c.substr(0, 2)) * 3600 + std::stoi(c.substr(3, 2)) * 60 + std::stoi(c.substr(6, 2))
              : -1;
  };
  // The screen is read just before the system clock, so that little more than the display's own
  // delay separates the two times.
  std::string first = t->text(70, 24, 8);
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  int expected = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  int shown = seconds_of_day(first);
  ASSERT_GE(shown, 0) << "hh:mm:ss at 70,24: \"" << first << "\"";
  // The difference is taken around midnight: 23:59:58 shown (86398) against 00:00:01 expected (1)
  // differs by 86397, and 86400 - 86397 leaves 3 seconds, within the limit of 5.
  int diff = std::abs(shown - expected);
  EXPECT_LE(std::min(diff, 86400 - diff), 5) << first;
  EXPECT_TRUE(t->wait_for([&] { return t->text(70, 24, 8) != first; }, milliseconds(3000)))
      << "the clock stands";
}

TEST_F(Search, ForeignIdentityErasesTheBannerAndTheSearchGoesOn) {
  ASSERT_TRUE(to_search(*t)) << t->dump();
  // The reply is held back until a query has been seen, so it comes as an answer and not as bytes
  // sent before the search began.
  ASSERT_TRUE(com1.wait_count(kIdentityQuery, 1));
  // A complete identity reply naming neither known identity.
  com1.write(bytes({0xFE, 0xFE, 0xE0, 0x80, 0x7F, 0x09, 'A', 'B', 'C', 0x24, 0x00, 0xFD}));
  ASSERT_TRUE(t->wait_text(24, 12, std::string(kBanner.size(), ' '))) << t->dump();
  // Counted after the banner has gone, so the three further queries belong to the time after the
  // foreign reply. Only then is the banner checked again, which gives the program several
  // exchanges in which it could wrongly redraw it.
  size_t seen = com1.occurrences(kIdentityQuery);
  EXPECT_TRUE(com1.wait_count(kIdentityQuery, seen + 3)) << "still searching";
  EXPECT_TRUE(t->text_is(24, 12, std::string(kBanner.size(), ' '))) << "the banner stays erased\n"
                                                                    << t->dump();
  t->send("\x18");
  auto e = t->wait_exit();
  ASSERT_TRUE(e) << t->dump();
  EXPECT_EQ(describe(*e), "exit code 0");
}

TEST(SearchDevice, MissingDeviceIsNamedUntilItAppears) {
  const scratch::Dir dir("e2e-com1");
  const std::string com1 = dir.path + "/com1";  // not there until plugged in
  // The peer exists from the start, but nothing links the configured path to it yet.
  SerialPeer peer;
  auto t = start_program({{"QUORVIX_COM1", com1}});
  ASSERT_TRUE(to_search(*t)) << t->dump();
  // The notice line without its padding. On a blank line find_last_not_of gives npos, and npos + 1
  // wraps to 0, so the result is an empty string.
  auto notice = [&] {
    std::string line = t->text(3, 11, 75);
    return line.substr(0, line.find_last_not_of(' ') + 1);
  };
  const std::string not_found = "not found - plug it in, or see quorvix --list-ports";
  ASSERT_TRUE(t->wait_for([&] { return notice::names_device(notice(), 1, com1, not_found); }))
      << notice::names_device(notice(), 1, com1, not_found) << "\n"
      << t->dump();
  EXPECT_EQ(t->fg(3, 11), YELLOW);
  EXPECT_TRUE(t->text_is(24, 12, kBanner)) << "the search goes on";

  // The link makes the path the program was given lead to the peer's device. Queries can reach the
  // peer only if the program tries that same path again after its first failure.
  ASSERT_EQ(symlink(peer.path().c_str(), com1.c_str()), 0);  // plugged in
  EXPECT_TRUE(peer.wait_count(kIdentityQuery, 2)) << hex(peer.received());
  // The device notice gives way to what the line hears: nothing.
  const std::string silent = "no reply from the receiver (9600 8N1, address 80)";
  // The notice must still name the configured path, not the device the link leads to.
  EXPECT_TRUE(t->wait_for([&] { return notice::names_device(notice(), 1, com1, silent); }))
      << notice::names_device(notice(), 1, com1, silent) << "\n"
      << t->dump();
  EXPECT_EQ(t->text(2, 11, 1), " ");
}

TEST_F(Search, TooSmallTerminalAsksToEnlargeThenShowsTheScreenWhole) {
  ASSERT_TRUE(to_search(*t)) << t->dump();
  // Smaller than the 80 by 25 screen in both directions. The request may stand on any of the 20
  // rows left.
  t->resize(60, 20);
  ASSERT_TRUE(t->wait_for([&] {
    for (int r = 1; r <= 20; ++r)
      if (t->row(r).find("enlarge") != std::string::npos) return true;
    return false;
  })) << t->dump();
  t->resize(80, 25);
  // Opposite corners, the banner, the exit hint and the header are sampled together in one
  // predicate, so a partly redrawn screen doesn't pass.
  EXPECT_TRUE(t->wait_for([&] {
    return t->text_is(1, 1, "╔═") && t->text_is(79, 25, "╝") && t->text_is(24, 12, kBanner) &&
           t->text_is(37, 14, "CTRL-X") && t->text_is(8, 2, "Version");
  })) << t->dump();
  size_t seen = com1.occurrences(kIdentityQuery);
  EXPECT_TRUE(com1.wait_count(kIdentityQuery, seen + 2)) << "the search went on meanwhile";
}

// Every way out leaves the terminal as the program found it: normal
// screen, visible cursor, colours reset, the same line settings.
struct Leave {
  // Becomes the suffix of the test's name, so it must be unique in the list and hold only letters,
  // digits or underscores.
  const char* name;
  // Null when this way out types nothing.
  const char* keys;
  // 0 when no signal is sent.
  int signal;
  // When false, the exit status is left unchecked; a nonzero code is not demanded.
  bool code_zero;
};

// GoogleTest finds this by argument lookup and prints the name in place of the struct's raw bytes.
void PrintTo(const Leave& l, std::ostream* os) { *os << l.name; }

// Takes the running program and its line from Search, and the way out from the parameter.
class LeaveSearch : public Search, public ::testing::WithParamInterface<Leave> {};

TEST_P(LeaveSearch, RestoresTheTerminal) {
  ASSERT_TRUE(to_search(*t)) << t->dump();
  ASSERT_TRUE(com1.wait_count(kIdentityQuery, 1));
  // Without this, the comparison at the end would prove nothing: settings that were never changed
  // would also count as restored.
  ASSERT_FALSE(same_termios(t->current_termios(), t->initial_termios())) << "the program runs in raw mode";
  // Marks where the output stands before leaving, so the sequences looked for below must have been
  // written on the way out.
  size_t before = t->output().size();
  if (GetParam().keys) t->send(GetParam().keys);
  if (GetParam().signal) t->signal(GetParam().signal);
  auto e = t->wait_exit();
  ASSERT_TRUE(e) << "still running\n" << t->dump();
  if (GetParam().code_zero) {
    EXPECT_EQ(describe(*e), "exit code 0");
  }
  EXPECT_FALSE(t->alt_screen());
  EXPECT_TRUE(t->cursor_visible());
  std::string tail = t->output().substr(before);
  EXPECT_NE(tail.find("\033[?1049l"), std::string::npos) << "leaves the alternate screen";
  EXPECT_NE(tail.find("\033[?25h"), std::string::npos) << "shows the cursor";
  // Three spellings of the reset are accepted, as terminal descriptions differ in how they write
  // it.
  EXPECT_TRUE(tail.find("\033[0m") != std::string::npos || tail.find("\033[m") != std::string::npos ||
              tail.find("\033(B\033[m") != std::string::npos)
      << "resets the colours";
  EXPECT_TRUE(same_termios(t->current_termios(), t->initial_termios()))
      << "now:    " << describe(t->current_termios()) << "\nbefore: " << describe(t->initial_termios());
}

// CtrlC is typed as a byte on the terminal, while Term and Hangup arrive as signals.
INSTANTIATE_TEST_SUITE_P(Ways, LeaveSearch,
                         ::testing::Values(Leave{"CtrlX", "\x18", 0, true}, Leave{"CtrlC", "\x03", 0, false},
                                           Leave{"Term", nullptr, SIGTERM, false},
                                           Leave{"Hangup", nullptr, SIGHUP, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The port dialog takes 1 to 4 and Enter (COM1); every other key is ignored.
struct PortChoice {
  const char* name;
  // Sent in one piece, so ignored keys and the deciding one can arrive together.
  const char* keys;
  int port;  // 1-4
};

void PrintTo(const PortChoice& p, std::ostream* os) { *os << p.name; }

class PortDialog : public ::testing::TestWithParam<PortChoice> {};

TEST_P(PortDialog, QueriesGoToTheChosenPort) {
  // All four ports get a line of their own, so a query sent to the wrong one is seen there.
  SerialPeer com[4];
  Env env;
  for (int i = 0; i < 4; ++i) env.push_back({"QUORVIX_COM" + std::to_string(i + 1), com[i].path()});
  auto t = start_program(env);
  ASSERT_TRUE(title_shown(*t)) << t->dump();
  t->send("q");
  ASSERT_TRUE(dialog_shown(*t)) << t->dump();
  t->send(GetParam().keys);
  ASSERT_TRUE(searching(*t)) << t->dump();
  SerialPeer& chosen = com[GetParam().port - 1];
  // Waiting for two queries on the chosen line first gives misdirected ones time to arrive before
  // the other three are checked for silence.
  ASSERT_TRUE(chosen.wait_count(kIdentityQuery, 2)) << hex(chosen.received());
  for (int i = 0; i < 4; ++i) {
    if (i != GetParam().port - 1) {
      EXPECT_EQ(hex(com[i].received()), "") << "COM" << i + 1;
    }
  }
}

// In the last case "5", "0", "x", an escape sequence and Ctrl-X must all pass without effect,
// though Ctrl-X ends the program during the search. The "4" is a separate literal because a hex
// escape takes every hex digit that follows: "\x184" would be read as one character.
INSTANTIATE_TEST_SUITE_P(Keys, PortDialog,
                         ::testing::Values(PortChoice{"Enter", "\r", 1}, PortChoice{"Two", "2", 2},
                                           PortChoice{"Three", "3", 3},
                                           PortChoice{"IgnoredKeysThenFour",
                                                      "50x\x1bOP\x18"
                                                      "4",
                                                      4}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
