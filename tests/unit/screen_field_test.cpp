// The Field widget: its checks of place and colours, its drawing and the
// console colours each operation leaves current.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "screen/field.h"
#include "tests/unit/screen_support.h"
#include "tests/unit/support.h"

namespace qvx::test {
namespace {

struct Colours {
  int fg, bg;
  bool operator==(const Colours&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Colours& c) { return os << c.fg << " on " << c.bg; }

// The console's current colours, read back by writing one probe character
// in a corner no test looks at.
Colours current_colours() {
  gotoxy(80, 1);
  cprintf("%c", '#');
  return {screen_fg(80, 1), screen_bg(80, 1)};
}

TEST(Field, ValidColoursAreTheSixteenAndTheirBlinkingForms) {
  struct {
    int c;
    bool valid;
  } const cases[] = {{-1, false},  {0, true},   {15, true},  {16, false},
                     {127, false}, {128, true}, {143, true}, {144, false}};
  for (const auto& t : cases) EXPECT_EQ(valid_colour(t.c), t.valid) << t.c;
}

TEST(Field, ConstructorFlagsBadColoursBlinkingOnRed) {
  struct {
    int fore, back;
    int stored_fg, stored_bg;
    Colours shown;
  } const cases[] = {
      {20, 0, 143, 4, {143, 4}},                                // bad foreground: blinking white on red
      {15, 200, 143, 4, {143, 4}},                              // bad background: 128 added to the foreground
      {130, 99, 258, 4, {2, 4}},                                // 258 keeps only colour and blink bits: green
      {-1, 99, 143, 4, {143, 4}},                               // both bad: the foreground rule wins
      {16, 8, 143, 4, {143, 4}},   {143, 7, 143, 7, {143, 7}},  // valid values are kept
      {3, 128, 3, 128, {3, 0}},  // a blinking background is valid; the console keeps 0-7
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(testing::Message() << t.fore << "," << t.back);
    reset_all();
    Field f("Ab", 10, 5, t.fore, t.back);
    EXPECT_EQ(f.fg(), t.stored_fg);
    EXPECT_EQ(f.bg(), t.stored_bg);
    EXPECT_EQ((Colours{screen_fg(10, 5), screen_bg(10, 5)}), t.shown);
  }
}

TEST(Field, ColorFallsBackToWhiteOnBlack) {
  struct {
    int fore, back;
    int fg, bg;
  } const cases[] = {{-1, 99, 15, 0}, {20, 3, 15, 3}, {12, 200, 12, 0}, {130, 5, 130, 5}};
  for (const auto& t : cases) {
    SCOPED_TRACE(testing::Message() << t.fore << "," << t.back);
    reset_all();
    Field f("Ab", 10, 5, 7, 0);
    f.Color(t.fore, t.back);
    EXPECT_EQ(f.fg(), t.fg);
    EXPECT_EQ(f.bg(), t.bg);
    EXPECT_EQ((Colours{screen_fg(10, 5), screen_bg(10, 5)}), (Colours{t.fg & 0x8F, t.bg & 7}));
  }
}

TEST(Field, PositionOutsideZeroTo79And25BecomesZero) {
  struct {
    int x, y, col, row;
  } const cases[] = {{80, 25, 0, 25}, {79, 0, 79, 0}, {-3, 26, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1}};
  for (const auto& t : cases) {
    reset_all();
    Field f("", t.x, t.y, 15, 0);
    EXPECT_EQ(f.x(), t.col) << t.x << "," << t.y;
    EXPECT_EQ(f.y(), t.row) << t.x << "," << t.y;
  }
}

TEST(Field, RowTwentyFiveIsDrawnAndColumnZeroWritesWhereTheCursorStood) {
  reset_all();
  Field bottom("Last", 3, 25, 14, 0);
  EXPECT_TRUE(drawn(3, 25, "Last", 14));
  // The move to column 0 is ignored: the text follows "Last" on row 25.
  Field lost("Z", 80, 10, 12, 0);
  EXPECT_TRUE(drawn(7, 25, "Z", 12));
  EXPECT_EQ(seen(1, 10, 80), std::string(80, ' '));
}

TEST(Field, TextIsCutToSeventyEightCharacters) {
  reset_all();
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred.push_back(static_cast<char>('0' + i % 10));
  Field f(hundred.c_str(), 1, 3, 15, 0);
  EXPECT_EQ(std::string(f.text()), hundred.substr(0, 78));
  EXPECT_EQ(seen(1, 3, 80), hundred.substr(0, 78) + "  ");
  f.Text(hundred.c_str());
  EXPECT_EQ(std::string(f.text()), hundred.substr(0, 78));
}

TEST(Field, NewTextLeavesNoRemnantOfALongerOne) {
  reset_all();
  Field f("Narrow FM", 29, 13, 15, 0);
  f.Text("Wide FM");
  EXPECT_EQ(seen(29, 13, 9), "Wide FM  ");
  EXPECT_STREQ(f.text(), "Wide FM");
  f.Text("");
  EXPECT_EQ(seen(29, 13, 9), "         ");
}

TEST(Field, RemoveHidesAndShowBringsBackUnchanged) {
  reset_all();
  Field f("Present", 65, 16, 11, 0);
  f.Remove();
  EXPECT_EQ(seen(65, 16, 7), "       ");
  EXPECT_STREQ(f.text(), "Present");
  EXPECT_EQ(f.fg(), 11);
  f.Show();
  EXPECT_TRUE(drawn(65, 16, "Present", 11));
}

TEST(Field, DestroyingALabelLeavesItOnTheScreen) {
  reset_all();
  { Field label("Controls", 3, 5, 10, 0); }
  EXPECT_TRUE(drawn(3, 5, "Controls", 10));
}

TEST(Field, HighlightRedrawsTheFirstOccurrenceInTheHighlightColour) {
  reset_all();
  Field f("Emulation", 5, 24, 13, 0);
  f.Highlight('m', 14);
  EXPECT_EQ(seen(5, 24, 9), "Emulation");
  EXPECT_EQ(screen_fg(6, 24), 14);
  EXPECT_EQ(screen_fg(5, 24), 13);
  EXPECT_EQ(screen_fg(7, 24), 13);
  EXPECT_EQ(f.offset(), 1);
  EXPECT_STREQ(f.text(), "Emulation");

  Field relay("Toggle Tape Relay", 13, 9, 13, 0);
  relay.Highlight('T', 14);
  EXPECT_EQ(screen_fg(13, 9), 14);
  EXPECT_EQ(screen_fg(20, 9), 13);  // the 'T' of "Tape" stays

  f.Show();  // a redraw takes the highlight away
  EXPECT_EQ(screen_fg(6, 24), 13);
}

TEST(Field, HighlightWithABadColourUsesWhite) {
  reset_all();
  Field f("Emulation", 5, 24, 13, 0);
  f.Highlight('E', 99);
  EXPECT_EQ(screen_fg(5, 24), 15);
  EXPECT_EQ(f.highlight_colour(), 15);
}

TEST(Field, HighlightOfAMissingOrNulCharacterDrawsNothing) {
  for (char h : {'q', '\0'}) {
    reset_all();
    Field f("Emulation", 5, 24, 13, 0);
    f.Highlight('l', 14);
    ASSERT_EQ(f.offset(), 3);
    uint32_t before = console_generation();
    f.Highlight(h, 14);
    EXPECT_EQ(console_generation(), before) << int(h);  // not even a cursor move
    EXPECT_EQ(f.offset(), 3) << int(h);
    EXPECT_EQ(current_colours(), (Colours{14, 0})) << int(h);
  }
}

TEST(Field, FindHighlightCharacter) {
  reset_all();
  Field empty("", 1, 1, 15, 0);
  Field word("Speaker", 1, 2, 15, 0);
  EXPECT_EQ(empty.find_highlight_character('a'), NOT_FOUND);
  EXPECT_EQ(empty.find_highlight_character('\0'), 0);
  EXPECT_EQ(word.find_highlight_character('e'), 2);
  EXPECT_EQ(word.find_highlight_character('r'), 6);
  EXPECT_EQ(word.find_highlight_character('s'), NOT_FOUND);  // case matters
  EXPECT_EQ(word.find_highlight_character('\0'), 7);
}

// The refresh writes some characters straight after a field operation and
// relies on the colours the operation left current.
TEST(Field, EachOperationLeavesItsColoursCurrent) {
  reset_all();
  textbackground(6);
  Field f("Squelch", 8, 18, 12, 1);
  EXPECT_EQ(current_colours(), (Colours{12, 1})) << "constructed";
  f.Remove();
  EXPECT_EQ(current_colours(), (Colours{0, 0})) << "Remove";
  f.Show();
  EXPECT_EQ(current_colours(), (Colours{12, 1})) << "Show";
  f.Remove();
  f.Text("Closed");
  EXPECT_EQ(current_colours(), (Colours{12, 1})) << "Text";
  f.Color(11, 2);
  EXPECT_EQ(current_colours(), (Colours{11, 2})) << "Color";
  textbackground(5);
  f.Highlight('C', 14);
  EXPECT_EQ(current_colours(), (Colours{14, 5})) << "Highlight keeps the background";
  EXPECT_EQ(screen_bg(8, 18), 5);
}

}  // namespace
}  // namespace qvx::test
