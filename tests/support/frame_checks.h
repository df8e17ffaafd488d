// The double-line frame that every screen after the port dialog lives in,
// as the operator sees it: checked cell by cell, for the tests and the soak
// run alike.
#pragma once

#include "tests/support/colours.h"
#include "tests/support/pty_terminal.h"

namespace e2e {

// The frame's character at col,row, or 0 for a cell that is not part of it.
inline char32_t frame_char(int col, int row) {
  const bool rule_row = row == 1 || row == 4 || row == 10 || row == 21 || row == 23 || row == 25;
  if (col == 1 || col == 79) {
    if (row == 1) return col == 1 ? U'╔' : U'╗';
    if (row == 25) return col == 1 ? U'╚' : U'╝';
    if (rule_row) return col == 1 ? U'╠' : U'╣';
    return U'║';
  }
  if (col < 1 || col > 79) return 0;
  if (col == 20 || col == 46) {
    if (row == 1) return U'╦';
    if (row == 4) return U'╩';
    if (row == 2 || row == 3) return U'║';
  }
  return rule_row ? U'═' : 0;
}

// Every cell of the frame in light blue, and column 80 empty.
inline bool frame_whole(Terminal& t) {
  for (int row = 1; row <= 25; ++row) {
    if (t.ch(80, row) != U' ') return false;
    for (int col = 1; col <= 79; ++col) {
      char32_t want = frame_char(col, row);
      if (want && (t.ch(col, row) != want || t.fg(col, row) != LIGHT_BLUE)) return false;
    }
  }
  return true;
}

}  // namespace e2e
