// The console double behaves as the PC text console the program was written for.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qvx
