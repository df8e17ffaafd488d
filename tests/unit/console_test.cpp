// The console double behaves as the PC text console the program was written for.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/platform.h"
#include "tests/unit/support.h"

namespace qvx {
namespace {

TEST(Console, WindowRelativeGotoAndIgnoredMoves) {
  test::reset_all();
  window(21, 7, 60, 19);
  gotoxy(2, 13);
  cprintf("%s", "Hi");
  EXPECT_EQ(test::text_at(22, 19, 2), "Hi");
  gotoxy(41, 1);  // outside the 40-column window: ignored
  cprintf("%c", '!');
  EXPECT_EQ(screen_cell(24, 19).ch, '!');
}

TEST(Console, ColoursAreMaskedAndKeptApart) {
  test::reset_all();
  textbackground(4);
  textcolor(258);  // 130 + 128: only colour and blink bits remain -> green
  gotoxy(1, 1);
  cprintf("x");
  EXPECT_EQ(screen_fg(1, 1), 2);
  EXPECT_EQ(screen_bg(1, 1), 4);
  textcolor(0x8E);
  cprintf("y");
  EXPECT_EQ(screen_fg(2, 1), 0x8E);
  EXPECT_EQ(screen_bg(2, 1), 4);
}

TEST(Console, TextEndingAtTheLastCellDoesNotScroll) {
  test::reset_all();
  gotoxy(1, 24);
  cprintf("top");
  gotoxy(79, 25);
  cprintf("%s", "ab");
  EXPECT_EQ(test::text_at(1, 24, 3), "top");
  EXPECT_EQ(test::text_at(79, 25, 2), "ab");
}

// Names from the lists are UTF-8; the console has code page 437.
TEST(Console, Utf8TextBecomesCodePage437WithAQuestionMarkForTheRest) {
  struct {
    const char* utf8;
    int cells;
    const char* codes;
  } cases[] = {
      {"Simplex", 20, "Simplex"},
      {"Caf\xC3\xA9 \xC3\x84rzte", 20, "Caf\x82 \x8Erzte"},  // é, Ä
      {"\xE2\x82\xAC 5", 20, "? 5"},                         // the euro sign: none
      {"\xC3(", 20, "?("},                                   // a lead byte without its continuation
      {"a\tb\x7F", 20, "a?b\x7F"},                           // a control as ?; DEL is the house glyph
      {"\xF0\x9F\x93\xBB radio", 20, "? radio"},             // outside the basic plane
      {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\x82\x82"},           // cells, not bytes
      {"", 5, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    char out[32];
    int n = cp437_from_utf8(c.utf8, out, c.cells);
    EXPECT_STREQ(out, c.codes);
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.codes)));
  }
}

}  // namespace
}  // namespace qvx
