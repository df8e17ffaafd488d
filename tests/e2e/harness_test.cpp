// The harness itself, on a shell script whose output is known: a fault here
// would make every end-to-end verdict wrong.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/support/pty_terminal.h"
#include "tests/support/serial_peer.h"

namespace e2e {
namespace {

// Runs short shell scripts on an emulated terminal and checks that screen cells, modes, window
// size, exit status and serial bytes come back as the scripts produced them. Most scripts stop at
// "read x", which holds the shell still while a test inspects it, until input or a signal ends it.
// A test first waits for text the script prints, then makes its exact checks.
Terminal shell(const std::string& script, const Env& env = {}) {
  return Terminal({"/bin/sh", "-c", script}, env);
}

// The two orders differ by swapping bits 0 and 2: ANSI 34 is index 4, so PC 1, and 94 is index 12,
// so PC 9.
TEST(Harness, RendersTextAndColoursAsTheConsolePalette) {
  // ANSI index -> PC colour: the terminal's order is red first, the PC's blue.
  struct Case {
    const char* sgr;
    int fg, bg;
  } cases[] = {
      {"34;41", 1, 4},    {"31;44", 4, 1},  {"36;43", 3, 6},  {"33;46", 6, 3},
      {"94;40", 9, 0},    {"91;47", 12, 7}, {"93;45", 14, 5}, {"97;42", 15, 2},
      {"38;5;13", 13, 0}, {"39;49", 7, 0},  {"1;32", 10, 0},  // bold on an eight-colour terminal means bright
  };
  std::string script = "printf '";
  for (auto& c : cases) script += std::string("\\033[") + c.sgr + "mX\\033[0m";
  script += "\\342\\225\\224\\342\\225\\220'; read x";
  Terminal t = shell(script);
  const int n = static_cast<int>(std::size(cases));
  // The box characters are printed last, so once they show, the coloured cells before them are
  // drawn too.
  ASSERT_TRUE(t.wait_text(n + 1, 1, "╔═")) << t.dump();
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(cases[i].sgr);
    EXPECT_EQ(t.ch(i + 1, 1), cases[i].fg == cases[i].bg ? U' ' : U'X');
    EXPECT_EQ(t.fg(i + 1, 1), cases[i].fg);
    EXPECT_EQ(t.bg(i + 1, 1), cases[i].bg);
  }
  EXPECT_EQ(t.ch(n + 1, 1), U'╔');
  EXPECT_EQ(t.text(1, 1, 3), "XXX");
  EXPECT_EQ(t.text(n + 3, 1, 2), "  ");  // empty cells read as blanks
}

TEST(Harness, TracksAlternateScreenCursorSizeAndExit) {
  Terminal t = shell(
      "printf '\\033[?1049h\\033[?25lalt\\n'; stty size; read x; printf '\\033[?25h\\033[?1049l'; stty size; "
      "exit 3");
  ASSERT_TRUE(t.wait_text(1, 2, "25 80")) << t.dump();
  EXPECT_TRUE(t.alt_screen());
  EXPECT_FALSE(t.cursor_visible());
  EXPECT_TRUE(t.text_is(1, 1, "alt"));
  // Must come before the key: the second "stty size" runs as soon as read returns. Columns come
  // first here, but stty prints rows first, hence "30 100".
  t.resize(100, 30);
  t.send("\r");
  auto e = t.wait_exit();
  ASSERT_TRUE(e) << t.dump();
  EXPECT_TRUE(e->exited);
  EXPECT_EQ(e->code, 3);
  EXPECT_FALSE(t.alt_screen());
  EXPECT_TRUE(t.cursor_visible());
  EXPECT_NE(t.row(1).find("30 100"), std::string::npos) << t.dump();
  EXPECT_NE(t.output().find("\033[?1049l"), std::string::npos);
}

TEST(Harness, SeesLineSettingsChangedAndEnvironment) {
  Terminal t =
      shell("printf \"$QUORVIX_COM1:$TERM:$LC_ALL\"; stty raw -echo; read x", {{"QUORVIX_COM1", "/x"}});
  ASSERT_TRUE(t.wait_text(1, 1, "/x:xterm-256color:C.UTF-8")) << t.dump();
  // stty runs after the printf, so seeing the text does not yet mean the settings have changed.
  ASSERT_TRUE(t.wait_for([&] { return !same_termios(t.current_termios(), t.initial_termios()); }))
      << describe(t.current_termios());
  t.signal(SIGTERM);
  auto e = t.wait_exit();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->signal, SIGTERM);
}

TEST(Harness, SerialPeerCarriesBothWaysWithArrivalTimes) {
  SerialPeer peer;
  Terminal t = shell("printf '\\376\\376\\200\\340' > $DEV; head -c 3 < $DEV", {{"DEV", peer.path()}});
  ASSERT_TRUE(peer.wait_count(bytes({0xFE, 0xFE, 0x80, 0xE0}), 1)) << hex(peer.received());
  // The same four bytes hold 0xFE twice, and each counts as an arrival.
  EXPECT_EQ(peer.arrivals(bytes({0xFE})).size(), 2u);
  peer.write("abc");
  ASSERT_TRUE(t.wait_text(1, 1, "abc")) << t.dump();
}

}  // namespace
}  // namespace e2e
