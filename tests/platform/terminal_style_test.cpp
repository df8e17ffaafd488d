// Console attributes as terminal colours.
#include <gtest/gtest.h>

#include "platform/real/cell_style.h"

namespace qvx::real {
namespace {

TEST(TerminalStyle, PcColoursBecomeTheirAnsiNumbers) {
  // PC: 1 blue, 4 red, 3 cyan, 6 brown; ANSI: 4 blue, 1 red, 6 cyan, 3 yellow.
  const int ANSI[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(ansi_colour(pc), ANSI[pc]) << pc;
}

TEST(TerminalStyle, BrightBoldOnFewColoursDimGreyWithoutColoursBlankWhereForegroundIsBackground) {
  struct Case {
    uint8_t attr;
    ColourDepth depth;
    int fg, bg;  // ANSI; -1 none
    bool bold, dim, blink, reverse, blank;
  };
  const Case CASES[] = {
      {0x09, ColourDepth::SIXTEEN, 12, 0, false, false, false, false, false},  // frame: light blue
      {0x09, ColourDepth::EIGHT, 4, 0, true, false, false, false, false},
      {0x3F, ColourDepth::SIXTEEN, 15, 6, false, false, false, false, false},  // white on cyan
      {0x14, ColourDepth::EIGHT, 1, 4, false, false, false, false, false},     // red on blue
      {0x8C, ColourDepth::SIXTEEN, 9, 0, false, false, true, false, false},    // blinking light red
      {0x08, ColourDepth::EIGHT, 0, 0, true, false, false, false, false},      // dark grey
      {0x30, ColourDepth::MONO, -1, -1, false, false, false, true, false},     // black on cyan
      {0x0F, ColourDepth::MONO, -1, -1, true, false, false, false, false},     // a value with data
      {0x08, ColourDepth::MONO, -1, -1, false, true, false, false, false},     // a reading without data
      {0x07, ColourDepth::MONO, -1, -1, false, false, false, false, false},
      // Text erased by drawing it in its background's colour.
      {0x00, ColourDepth::SIXTEEN, 0, 0, false, false, false, false, true},
      {0x00, ColourDepth::MONO, -1, -1, false, false, false, false, true},
      {0x33, ColourDepth::MONO, -1, -1, false, false, false, true, true},
      {0x33, ColourDepth::EIGHT, 6, 6, false, false, false, false, true},
  };
  for (const Case& c : CASES) {
    CellStyle s = cell_style(c.attr, c.depth);
    EXPECT_EQ(s.fg, c.fg) << std::hex << int(c.attr);
    EXPECT_EQ(s.bg, c.bg) << std::hex << int(c.attr);
    EXPECT_EQ(s.bold, c.bold) << std::hex << int(c.attr);
    EXPECT_EQ(s.dim, c.dim) << std::hex << int(c.attr);
    EXPECT_EQ(s.blink, c.blink) << std::hex << int(c.attr);
    EXPECT_EQ(s.reverse, c.reverse) << std::hex << int(c.attr);
    EXPECT_EQ(s.blank, c.blank) << std::hex << int(c.attr);
  }
}

// Without colours the panel's colours become what they mean there.
TEST(TerminalStyle, WithoutColoursValuesBoldKeyLettersUnderlinedLabelsHintsAndFramePlain) {
  struct Case {
    const char* what;
    uint8_t attr;
    bool message;
    bool bold, underline, dim, reverse;
  };
  const Case CASES[] = {
      {"a value (white)", 0x0F, false, true, false, false, false},
      {"the search's banner (light red)", 0x0C, false, true, false, false, false},
      {"a label (light green)", 0x0A, false, false, false, false, false},
      {"a hint (light magenta)", 0x0D, false, false, false, false, false},
      {"a hint's key letter (yellow)", 0x0E, false, false, true, false, false},
      {"the frame (light blue)", 0x09, false, false, false, false, false},
      {"a reading without data (dark grey)", 0x08, false, false, false, true, false},
      {"the key list's key names (yellow on blue)", 0x1E, false, false, true, false, true},
      {"a port's device in the dialog (dark grey on cyan)", 0x38, false, false, false, true, true},
      {"the notice line (yellow, a message)", 0x0E, true, true, false, false, false},
      {"a message erased (black on black)", 0x00, true, false, false, false, false},
  };
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.what);
    CellStyle s = cell_style(c.attr, ColourDepth::MONO, c.message);
    EXPECT_EQ(s.bold, c.bold);
    EXPECT_EQ(s.underline, c.underline);
    EXPECT_EQ(s.dim, c.dim);
    EXPECT_EQ(s.reverse, c.reverse);
    EXPECT_EQ(s.fg, -1);
    // With colours a key letter and a message keep their colour alone.
    EXPECT_FALSE(cell_style(c.attr, ColourDepth::SIXTEEN, c.message).underline);
  }
}

}  // namespace
}  // namespace qvx::real
