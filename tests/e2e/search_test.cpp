// The program from its start to the search, with a serial line that the test
// holds itself and on which nothing answers: title, port dialog, frame,
// search banner, identity queries, and the way out.
#include <gtest/gtest.h>
#include <signal.h>

#include <set>

#include "support/quorvix.h"

namespace e2e {
namespace {

constexpr int CYAN = 3, BLUE = 1, BLACK = 0, WHITE = 15, LIGHT_GREY = 7, LIGHT_BLUE = 9, LIGHT_RED = 12;

class Search : public ::testing::Test {
 protected:
  void SetUp() override { t = start_program({{"QUORVIX_COM1", com1.path()}}); }
  SerialPeer com1;
  std::unique_ptr<Terminal> t;
};

TEST_F(Search, TitleScreenThenPortDialogInTheCyanBox) {
  ASSERT_TRUE(title_shown(*t)) << t->dump();
  EXPECT_TRUE(t->alt_screen());
  EXPECT_FALSE(t->cursor_visible());
  struct Text {
    int col, row;
    const char* text;
    int fg;
  };
  for (auto [col, row, text, fg] :
       {Text{29, 8, " MARROWFENDLIGHT, Inc. ", BLUE}, Text{29, 10, "Quorvix Control Software", BLACK},
        Text{35, 12, "Version 2.4", BLACK}, Text{22, 19, "Press any key to continue...", WHITE}}) {
    EXPECT_TRUE(t->text_is(col, row, text)) << text << "\n" << t->dump();
    EXPECT_EQ(t->fg(col + 1, row), fg) << text;
    EXPECT_EQ(t->bg(col + 1, row), CYAN) << text;
  }
  // The box (columns 21-60, rows 7-19) over its blue shadow (two to the
  // right, one down), on black.
  struct Bg {
    int col, row, bg;
  };
  for (auto [col, row, bg] : {Bg{21, 7, CYAN}, Bg{60, 7, CYAN}, Bg{21, 19, CYAN}, Bg{60, 19, CYAN},
                              Bg{61, 8, BLUE}, Bg{62, 20, BLUE}, Bg{23, 20, BLUE}, Bg{22, 20, BLACK},
                              Bg{61, 7, BLACK}, Bg{20, 10, BLACK}, Bg{63, 10, BLACK}}) {
    EXPECT_EQ(t->bg(col, row), bg) << col << "," << row;
  }

  t->send("\r");  // any key, Enter too
  ASSERT_TRUE(dialog_shown(*t)) << t->dump();
  for (auto [col, row, text, fg] : {Text{31, 8, " SELECT SERIAL PORT ", BLACK},
                                    Text{36, 11, "<1>  COM1", BLACK}, Text{36, 12, "<2>  COM2", BLACK},
                                    Text{36, 13, "<3>  COM3", BLACK}, Text{36, 14, "<4>  COM4", BLACK}}) {
    EXPECT_TRUE(t->text_is(col, row, text)) << text << "\n" << t->dump();
    EXPECT_EQ(t->fg(col + 1, row), fg) << text;
    EXPECT_EQ(t->bg(col + 1, row), CYAN) << text;
  }
  EXPECT_EQ(t->text(21, 10, 40), std::string(40, ' ')) << "the title is cleared\n" << t->dump();
  EXPECT_FALSE(t->cursor_visible());
}

TEST_F(Search, FrameHeaderAndBannerThenIdentityQueriesFiveASecond) {
  ASSERT_TRUE(to_search(*t)) << t->dump();
  struct Glyph {
    int col, row;
    char32_t ch;
  };
  for (auto [col, row, ch] : {
           Glyph{1, 1, U'╔'},   Glyph{79, 1, U'╗'},  Glyph{1, 25, U'╚'},  Glyph{79, 25, U'╝'},
           Glyph{20, 1, U'╦'},  Glyph{46, 1, U'╦'},  Glyph{20, 4, U'╩'},  Glyph{46, 4, U'╩'},
           Glyph{1, 4, U'╠'},   Glyph{1, 10, U'╠'},  Glyph{1, 21, U'╠'},  Glyph{1, 23, U'╠'},
           Glyph{79, 4, U'╣'},  Glyph{79, 10, U'╣'}, Glyph{79, 21, U'╣'}, Glyph{79, 23, U'╣'},
           Glyph{2, 1, U'═'},   Glyph{78, 1, U'═'},  Glyph{19, 4, U'═'},  Glyph{21, 4, U'═'},
           Glyph{47, 10, U'═'}, Glyph{40, 21, U'═'}, Glyph{2, 23, U'═'},  Glyph{78, 25, U'═'},
           Glyph{20, 25, U'═'}, Glyph{46, 10, U'═'}, Glyph{1, 2, U'║'},   Glyph{1, 24, U'║'},
           Glyph{79, 11, U'║'}, Glyph{79, 22, U'║'}, Glyph{20, 2, U'║'},  Glyph{20, 3, U'║'},
           Glyph{46, 2, U'║'},  Glyph{46, 3, U'║'},
       }) {
    EXPECT_EQ(utf8(t->ch(col, row)), utf8(ch)) << col << "," << row;
    EXPECT_EQ(t->fg(col, row), LIGHT_BLUE) << col << "," << row;
    EXPECT_EQ(t->bg(col, row), BLACK) << col << "," << row;
  }
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(t->ch(80, row), U' ') << "column 80, row " << row;
  }
  EXPECT_EQ(t->ch(20, 5), U' ') << "the header's dividers stop at row 4";

  struct Text {
    int col, row;
    std::string_view text;
    int fg;
  };
  for (auto [col, row, text, fg] :
       {Text{8, 2, "Version", WHITE}, Text{10, 3, "2.4", WHITE},
        Text{22, 2, "Quorvix Control Program", WHITE}, Text{52, 2, "Marrowfendlight, Inc.", WHITE},
        Text{24, 12, kBanner, LIGHT_RED}, Text{37, 14, "CTRL-X", LIGHT_GREY},
        Text{37, 15, "To Exit", LIGHT_GREY}}) {
    EXPECT_TRUE(t->text_is(col, row, text)) << text << "\n" << t->dump();
    EXPECT_EQ(t->fg(col, row), fg) << text;
    EXPECT_EQ(t->bg(col, row), BLACK) << text;
  }

  // Each attempt is one exchange of 0.2 s: the queries keep coming, no
  // faster than the exchange window allows.
  ASSERT_TRUE(com1.wait_count(kIdentityQuery, 11)) << hex(com1.received());
  auto at = com1.arrivals(kIdentityQuery);
  EXPECT_GE(at[10] - at[0], milliseconds(1500)) << "ten exchanges of at least 4 ticks each";
  std::string rest = com1.received();
  for (size_t p; (p = rest.find(kIdentityQuery)) != std::string::npos;) rest.erase(p, kIdentityQuery.size());
  EXPECT_EQ(hex(rest), "") << "nothing but identity queries while searching";

  // The status line runs meanwhile: the light red spinner at 3,24 turns
  // through \ | / -, the clock at 70,24 shows hh:mm:ss.
  std::set<char32_t> phases;
  ASSERT_TRUE(t->wait_for([&] {
    phases.insert(t->ch(3, 24));
    return phases.size() >= 3;
  })) << t->dump();
  for (char32_t p : phases) {
    EXPECT_NE(std::u32string(U"\\|/-").find(p), std::u32string::npos) << utf8(p);
  }
  EXPECT_EQ(t->fg(3, 24), LIGHT_RED);
  std::string clock = t->text(70, 24, 8);
  EXPECT_TRUE(isdigit(clock[0]) && isdigit(clock[1]) && clock[2] == ':' && isdigit(clock[3]) &&
              isdigit(clock[4]) && clock[5] == ':' && isdigit(clock[6]) && isdigit(clock[7]))
      << clock;
}

TEST_F(Search, ForeignIdentityErasesTheBannerAndTheSearchGoesOn) {
  ASSERT_TRUE(to_search(*t)) << t->dump();
  ASSERT_TRUE(com1.wait_count(kIdentityQuery, 1));
  // A complete identity reply naming neither known identity.
  com1.write(bytes({0xFE, 0xFE, 0xE0, 0x80, 0x7F, 0x09, 'A', 'B', 'C', 0x24, 0x00, 0xFD}));
  ASSERT_TRUE(t->wait_text(24, 12, std::string(kBanner.size(), ' '))) << t->dump();
  size_t seen = com1.occurrences(kIdentityQuery);
  EXPECT_TRUE(com1.wait_count(kIdentityQuery, seen + 3)) << "still searching";
  EXPECT_TRUE(t->text_is(24, 12, std::string(kBanner.size(), ' '))) << "the banner stays erased\n"
                                                                    << t->dump();
  t->send("\x18");
  auto e = t->wait_exit();
  ASSERT_TRUE(e) << t->dump();
  EXPECT_EQ(describe(*e), "exit code 0");
}

// Every way out leaves the terminal as the program found it: normal
// screen, visible cursor, colours reset, the same line settings.
struct Leave {
  const char* name;
  const char* keys;
  int signal;
  bool code_zero;
};

void PrintTo(const Leave& l, std::ostream* os) { *os << l.name; }

class LeaveSearch : public Search, public ::testing::WithParamInterface<Leave> {};

TEST_P(LeaveSearch, RestoresTheTerminal) {
  ASSERT_TRUE(to_search(*t)) << t->dump();
  ASSERT_TRUE(com1.wait_count(kIdentityQuery, 1));
  ASSERT_FALSE(same_termios(t->current_termios(), t->initial_termios())) << "the program runs in raw mode";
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
  EXPECT_TRUE(tail.find("\033[0m") != std::string::npos || tail.find("\033[m") != std::string::npos ||
              tail.find("\033(B\033[m") != std::string::npos)
      << "resets the colours";
  EXPECT_TRUE(same_termios(t->current_termios(), t->initial_termios()))
      << "now:    " << describe(t->current_termios()) << "\nbefore: " << describe(t->initial_termios());
}

INSTANTIATE_TEST_SUITE_P(Ways, LeaveSearch,
                         ::testing::Values(Leave{"CtrlX", "\x18", 0, true}, Leave{"CtrlC", "\x03", 0, false},
                                           Leave{"Term", nullptr, SIGTERM, false},
                                           Leave{"Hangup", nullptr, SIGHUP, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The port dialog takes 1 to 4 and Enter (COM1); every other key is ignored.
struct PortChoice {
  const char* name;
  const char* keys;
  int port;  // 1-4
};

void PrintTo(const PortChoice& p, std::ostream* os) { *os << p.name; }

class PortDialog : public ::testing::TestWithParam<PortChoice> {};

TEST_P(PortDialog, QueriesGoToTheChosenPort) {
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
  ASSERT_TRUE(chosen.wait_count(kIdentityQuery, 2)) << hex(chosen.received());
  for (int i = 0; i < 4; ++i) {
    if (i != GetParam().port - 1) {
      EXPECT_EQ(hex(com[i].received()), "") << "COM" << i + 1;
    }
  }
}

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
