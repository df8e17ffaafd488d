// Console attributes as terminal colours.
#include <gtest/gtest.h>

#include <set>

#include "platform/real/terminal.h"

namespace qvx::real {
namespace {

TEST(TerminalStyle, PcColoursBecomeTheirAnsiNumbers) {
  // PC: 1 blue, 4 red, 3 cyan, 6 brown; ANSI: 4 blue, 1 red, 6 cyan, 3 yellow.
  const int ANSI[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(ansi_colour(pc), ANSI[pc]) << pc;
}

TEST(TerminalStyle, EveryColourCombinationHasItsOwnPairWithinTheTerminalsLimit) {
  struct Depth {
    ColourDepth depth;
    int fgs;
    int limit;  // pairs a terminal of that depth offers at least
  };
  for (Depth d : {Depth{ColourDepth::SIXTEEN, 16, 128}, Depth{ColourDepth::EIGHT, 8, 64}}) {
    std::set<short> pairs;
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < d.fgs; ++fg) {
        short p = colour_pair(fg, bg, d.depth);
        EXPECT_GE(p, 0);
        EXPECT_LT(p, d.limit);
        EXPECT_EQ(p == 0, fg == 0 && bg == 0) << "pair 0 is black on black";
        pairs.insert(p);
      }
    EXPECT_EQ(pairs.size(), static_cast<size_t>(8 * d.fgs));
  }
}

TEST(TerminalStyle, BrightColoursAreBoldOnEightColourTerminalsAndBlinkIsKept) {
  struct Case {
    uint8_t attr;
    ColourDepth depth;
    int fg, bg;  // ANSI
    bool bold, blink, reverse;
  };
  const Case CASES[] = {
      {0x09, ColourDepth::SIXTEEN, 12, 0, false, false, false},  // frame: light blue
      {0x09, ColourDepth::EIGHT, 4, 0, true, false, false},
      {0x3F, ColourDepth::SIXTEEN, 15, 6, false, false, false},  // white on cyan
      {0x14, ColourDepth::EIGHT, 1, 4, false, false, false},     // red on blue
      {0x8C, ColourDepth::SIXTEEN, 9, 0, false, true, false},    // blinking light red
      {0x08, ColourDepth::EIGHT, 0, 0, true, false, false},      // dark grey
      {0x30, ColourDepth::MONO, 0, 0, false, false, true},       // black on cyan
      {0x0F, ColourDepth::MONO, 0, 0, true, false, false},
  };
  for (const Case& c : CASES) {
    CellStyle s = cell_style(c.attr, c.depth);
    EXPECT_EQ(s.pair, colour_pair(c.fg, c.bg, c.depth)) << std::hex << int(c.attr);
    EXPECT_EQ(s.bold, c.bold) << std::hex << int(c.attr);
    EXPECT_EQ(s.blink, c.blink) << std::hex << int(c.attr);
    EXPECT_EQ(s.reverse, c.reverse) << std::hex << int(c.attr);
  }
}

}  // namespace
}  // namespace qvx::real
