// Code page 437 on the terminal and from the keyboard.
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace qvx::real {
namespace {

struct Glyph {
  uint8_t code;
  char32_t unicode;
  char acs;
};

// The frame of every screen and the level arrow.
const Glyph FRAME[] = {
    {0xCD, U'═', 'q'}, {0xBA, U'║', 'x'}, {0xC9, U'╔', 'l'}, {0xBB, U'╗', 'k'},
    {0xC8, U'╚', 'm'}, {0xBC, U'╝', 'j'}, {0xCC, U'╠', 't'}, {0xB9, U'╣', 'u'},
    {0xCB, U'╦', 'w'}, {0xCA, U'╩', 'v'}, {0x18, U'↑', '-'},
};

TEST(Cp437, FrameGlyphsInUnicodeAndLineDrawing) {
  for (const Glyph& g : FRAME) {
    EXPECT_EQ(cp437_to_unicode(g.code), g.unicode) << std::hex << int(g.code);
    Fallback f = cp437_fallback(g.code);
    EXPECT_TRUE(f.acs) << std::hex << int(g.code);
    EXPECT_EQ(f.ch, g.acs) << std::hex << int(g.code);
  }
}

TEST(Cp437, BlankForNulAndAsciiAsItself) {
  EXPECT_EQ(cp437_to_unicode(0), U' ');
  EXPECT_EQ(cp437_fallback(0).ch, ' ');
  for (int c = 0x20; c < 0x7F; ++c) {
    EXPECT_EQ(cp437_to_unicode(static_cast<uint8_t>(c)), static_cast<char32_t>(c));
    Fallback f = cp437_fallback(static_cast<uint8_t>(c));
    EXPECT_EQ(f.ch, c);
    EXPECT_FALSE(f.acs);
  }
}

// A slip in the table shows as two codes sharing a glyph, or as a typed
// character that comes back as another code.
TEST(Cp437, EveryCodeHasItsOwnGlyphAndTypedCharactersFindTheirCode) {
  std::set<char32_t> seen;
  for (int c = 1; c < 256; ++c) {
    char32_t u = cp437_to_unicode(static_cast<uint8_t>(c));
    EXPECT_TRUE(seen.insert(u).second) << "code " << c << " repeats U+" << std::hex << uint32_t(u);
    if (c >= 0x80) {
      EXPECT_EQ(unicode_to_cp437(u), c);
    }
  }
  EXPECT_EQ(unicode_to_cp437(U'à'), 133);
  EXPECT_EQ(unicode_to_cp437(U'ê'), 136);
  EXPECT_EQ(unicode_to_cp437(U'€'), -1);
  EXPECT_EQ(unicode_to_cp437(U'↑'), -1);  // the glyph of code 24, which as a key is Ctrl-X
}

}  // namespace
}  // namespace qvx::real
