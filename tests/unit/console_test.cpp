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

// The glyph plane: a glyph of code page 437 becomes the cell's own code, any
// other is kept beside the cell with a stand-in code, and whatever else
// writes the cell takes the glyph away; scrolling carries it along.
TEST(Console, GlyphsBeyondTheCodePageLiveBesideTheCellsUntilTheCellIsWritten) {
  test::reset_all();
  struct Case {
    char32_t glyph;
    uint8_t code;    // the cell's code afterwards
    char32_t plane;  // the plane's code point afterwards
  };
  const Case CASES[] = {
      {U'A', 'A', 0},
      {U'█', 0xDB, 0},
      {U'▲', 0x1E, 0},
      {U'⌂', 0x7F, 0},
      {U'\u28FF', GLYPH_STAND_IN, U'\u28FF'},
      {U'€', GLYPH_STAND_IN, U'€'},
  };
  int first = 0, end = 0;
  console_take_changes(3, first, end);  // the reset's
  int col = 1;
  for (const Case& c : CASES) {
    console_put_glyph(col, 3, c.glyph, attribute(YELLOW, BLUE));
    EXPECT_EQ(screen_cell(col, 3).ch, c.code) << col;
    EXPECT_EQ(screen_cell(col, 3).attr, attribute(YELLOW, BLUE)) << col;
    EXPECT_EQ(screen_glyph_row(3)[col - 1], c.plane) << col;
    EXPECT_EQ(screen_glyph(col, 3), c.glyph) << col;
    ++col;
  }
  console_take_changes(3, first, end);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(end, col - 1) << "the renderer learns of every cell";

  uint32_t before = console_generation();
  console_put_glyph(81, 3, U'\u2801', 0x07);
  console_put_glyph(1, 26, U'\u2801', 0x07);
  EXPECT_EQ(console_generation(), before) << "outside the screen: ignored";

  gotoxy(5, 3);
  cprintf("x");
  EXPECT_EQ(screen_glyph(5, 3), U'x') << "text takes the cell back";
  EXPECT_EQ(screen_glyph_row(3)[4], 0u);

  console_put_glyph(2, 25, U'\u2804', 0x07);
  gotoxy(80, 25);
  cprintf("ab");  // wraps on the bottom row: the window scrolls up
  EXPECT_EQ(screen_glyph(2, 24), U'\u2804') << "scrolled up with its row";
  EXPECT_EQ(screen_glyph(2, 25), U' ');
  EXPECT_EQ(screen_glyph(6, 2), U'€') << "the row above, scrolled too";

  clrscr();
  for (int r = 1; r <= SCREEN_ROWS; ++r)
    for (int c = 1; c <= SCREEN_COLS; ++c) ASSERT_EQ(screen_glyph_row(r)[c - 1], 0u) << c << "," << r;
}

}  // namespace
}  // namespace qvx
