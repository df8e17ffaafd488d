/*
 * Decodes UTF-8 text into one glyph per column, and writes a cell only where its glyph or
 * attribute differs.
 */
#include "control/view_cells.h"

#include "link/link.h"
#include "platform/platform.h"

namespace qvx {
namespace {

// The next character of UTF-8 `p`, moved past it; '?' for a byte that starts
// none, or a control character.
char32_t next_char(const unsigned char*& p) {
  int extra = *p >= 0xF0 ? 3 : *p >= 0xE0 ? 2 : *p >= 0xC0 ? 1 : 0;
  bool bad = *p >= 0x80 && *p < 0xC0;
  // The mask keeps the lead byte's payload bits: C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
  char32_t c = extra ? *p & (0x3F >> extra) : *p;
  ++p;
  for (int i = 0; i < extra; ++i, ++p) {
    // `p` stays on the offending byte, so a character cut short never carries it past the
    // terminating NUL.
    if ((*p & 0xC0) != 0x80) return U'?';
    c = c << 6 | (*p & 0x3F);
  }
  return bad || c < 0x20 || c == 0x7F ? U'?' : c;
}

}  // namespace

bool status_line_cell(int col, int row) {
  return row == STATUS_ROW && (col == SPINNER_COL || (col >= CLOCK_COL && col < CLOCK_COL + CLOCK_WIDTH));
}

void view_put(int col, int row, char32_t glyph, int attr) {
  if (status_line_cell(col, row)) return;
  if (screen_glyph(col, row) == glyph && screen_cell(col, row).attr == attr) return;
  console_put_glyph(col, row, glyph, attr);
}

int view_text(int col, int row, int width, const char* text, int attr) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  int used = 0;
  // A character that falls on a status line cell is dropped but still takes its column.
  for (; *p && used < width; ++used) view_put(col + used, row, next_char(p), attr);
  for (int i = used; i < width; ++i) view_put(col + i, row, U' ', attr);
  return used;
}

}  // namespace qvx
