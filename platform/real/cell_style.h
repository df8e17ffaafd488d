// How the console's colours are shown on a terminal: the terminal's
// colour depth and the style of one cell. Below both the terminal, which
// finds the depth, and the diff writer (painter.h), which draws the cells.
#pragma once

#include <cstdint>

namespace qvx::real {

// How one console attribute byte is shown: foreground and background as
// the terminal numbers its colours (-1: none, on a terminal without
// colours), bold standing in for the bright colours on a terminal of eight
// colours, blink; without colours, bright text bold, dark grey dim, a
// coloured background in reverse video. A cell whose foreground is its
// background is a blank: the program erases text by drawing it so.
enum class ColourDepth { MONO, EIGHT, SIXTEEN };
struct CellStyle {
  int fg;
  int bg;
  bool bold;
  bool dim;
  bool blink;
  bool reverse;
  bool blank;
};
// ANSI colour number of a PC colour: the PC counts blue as 1 and red as 4,
// ANSI the other way round.
int ansi_colour(int pc_colour);
CellStyle cell_style(uint8_t attr, ColourDepth depth);

}  // namespace qvx::real
