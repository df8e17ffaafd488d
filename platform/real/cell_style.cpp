/*
 * Splits an attribute byte into foreground, background and blink, then expresses them as colour
 * numbers or text styles, whichever the depth allows.
 */
#include "platform/real/cell_style.h"

#include "platform/platform.h"

namespace qvx::real {

int ansi_colour(int pc_colour) {
  static constexpr int ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // Bit 3, the brightness, is kept: 12 becomes 8 | ANSI[4], which is 9.
  return (pc_colour & 8) | ANSI[pc_colour & 7];
}

CellStyle cell_style(uint8_t attr, ColourDepth depth, bool message) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  // The background has only three bits, so a bright foreground never counts as blank: 0x88
  // compares 8 with 0.
  CellStyle s{-1, -1, false, false, (attr & 0x80) != 0, false, false, fg == bg};
  switch (depth) {
    case ColourDepth::SIXTEEN:
      s.fg = ansi_colour(fg);
      s.bg = ansi_colour(bg);
      break;
    case ColourDepth::EIGHT:
      s.fg = ansi_colour(fg & 7);
      s.bg = ansi_colour(bg);
      s.bold = fg >= 8;
      break;
    case ColourDepth::MONO:
      // Blank overrides `message`: erased text is not bold even there.
      s.bold = !s.blank && (message || fg == WHITE || fg == LIGHT_RED);
      s.underline = !s.blank && !message && fg == YELLOW;
      s.dim = fg == DARK_GREY;
      s.reverse = bg != 0;
      break;
  }
  return s;
}

}  // namespace qvx::real
