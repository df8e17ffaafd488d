// How the console's colours are shown on a terminal: the terminal's
// colour depth and the style of one cell. Below both the terminal, which
// finds the depth, and the diff writer (painter.h), which draws the cells.
#pragma once

#include <cstdint>

namespace qvx::real {

// How one console attribute byte is shown: foreground and background as
// the terminal numbers its colours (-1: none, on a terminal without
// colours), bold standing in for the bright colours on a terminal of eight
// colours, blink. A cell whose foreground is its background is a blank:
// the program erases text by drawing it so.
//
// Without colours the panel's colours mean what they mean on it: white is
// what the receiver reported (and light red an alarm: the search's banner,
// an empty memory zero), bold; yellow marks a hint's key letter, underlined
// as htop marks its keys; dark grey is a reading without data, dim; the
// labels', hints' and frame's colours are plain text; a coloured
// background is reverse video. A message over the console (the notice
// line) is bold, whatever its colour.
enum class ColourDepth { MONO, EIGHT, SIXTEEN };
struct CellStyle {
  int fg;
  int bg;
  bool bold;
  bool dim;
  bool blink;
  bool reverse;
  bool underline;
  bool blank;
};
// ANSI colour number of a PC colour: the PC counts blue as 1 and red as 4,
// ANSI the other way round.
int ansi_colour(int pc_colour);
CellStyle cell_style(uint8_t attr, ColourDepth depth, bool message = false);

}  // namespace qvx::real
