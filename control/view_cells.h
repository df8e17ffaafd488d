// Writing the cells of a full-screen view beside the panel (the band scope,
// the hits view): a glyph into a cell only when the cell does not show it
// already, so that a view redrawn after every pass costs the terminal only
// what changed, and never into the status line's cells (link/link.h),
// which the link draws over every screen on every exchange.
#pragma once

namespace qvx {

// The glyph at 1-based screen position col,row, through the console's
// glyph plane (platform.h console_put_glyph).
void view_put(int col, int row, char32_t glyph, int attr);
// UTF-8 `text` from `col`, `width` columns of it: cut there, or padded with
// blanks to it. A byte that starts no character shows '?'. Returns the
// columns the text itself took.
int view_text(int col, int row, int width, const char* text, int attr);
// Whether the cell is one of the status line's.
bool status_line_cell(int col, int row);

}  // namespace qvx
