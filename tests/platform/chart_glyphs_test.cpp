// The band scope's chart against the console's code page: with the blocks
// and ascii glyph sets every cell is one the console shows today (a code
// page 437 code, or ASCII for a terminal without UTF-8), so only braille
// needs a way of its own onto the terminal.
#include <gtest/gtest.h>

#include <vector>

#include "platform/cp437.h"
#include "scope/chart.h"

namespace qvx {
namespace {

// Whether a console cell code shows `c` (codes below 0x20 included: the
// console keeps them as glyphs).
bool in_code_page(char32_t c) {
  for (int code = 1; code < 256; ++code)
    if (cp437_to_unicode(static_cast<uint8_t>(code)) == c) return true;
  return false;
}

// Every mark: traces in and above the fill, the cursor, the front, ticks.
std::vector<scope::ChartCell> busy_chart(scope::GlyphSet set) {
  constexpr int POINTS = 400;
  static int16_t current[POINTS], peak[POINTS], average[POINTS];
  for (int i = 0; i < POINTS; ++i) {
    current[i] = static_cast<int16_t>(-1300 + i * 3 % 1200);
    peak[i] = static_cast<int16_t>(current[i] + 150);
    average[i] = static_cast<int16_t>(i % 2 ? current[i] - 200 : current[i] + 80);
  }
  scope::ChartInput in;
  in.first_hz = 144'000'000;
  in.step_hz = 12'500;
  in.points = POINTS;
  in.current = current;
  in.peak = peak;
  in.average = average;
  in.cursor = 123;
  in.front = 300;
  in.activity = scope::ChartActivity::sweeping;
  std::vector<scope::ChartCell> cells(80 * 24);
  scope::render_chart(in, set, 80, 24, cells.data());
  return cells;
}

TEST(ChartGlyphs, BlocksAreInTheCodePage) {
  for (const scope::ChartCell& c : busy_chart(scope::GlyphSet::blocks))
    ASSERT_TRUE(in_code_page(c.ch)) << "U+" << std::hex << static_cast<uint32_t>(c.ch);
}

TEST(ChartGlyphs, BrailleNeedsTheNewWayOnlyForBraille) {
  int braille = 0;
  for (const scope::ChartCell& c : busy_chart(scope::GlyphSet::braille)) {
    if (c.ch >= 0x2800 && c.ch <= 0x28FF) {
      ++braille;
      continue;
    }
    ASSERT_TRUE(in_code_page(c.ch)) << "U+" << std::hex << static_cast<uint32_t>(c.ch);
  }
  EXPECT_GT(braille, 75);
}

TEST(ChartGlyphs, AsciiNeedsNoLineDrawing) {
  for (const scope::ChartCell& c : busy_chart(scope::GlyphSet::ascii)) {
    ASSERT_GE(c.ch, 0x20u);
    ASSERT_LT(c.ch, 0x7Fu);
  }
}

}  // namespace
}  // namespace qvx
