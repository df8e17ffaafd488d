// The text console: an 80x25 buffer of character/attribute cells with a
// window, a cursor and current colours, as the PC's text mode had them.
//
// Beside the cells, a plane of code points for glyphs code page 437 has
// not (the band scope's braille): written only by console_put_glyph,
// cleared by every other write to its cell.
//
// All state is constant-initialised, because the panel's global fields draw
// themselves during static initialisation, before main and before the
// terminal exists.
#include <cstdarg>
#include <cstring>

#include "platform/cp437.h"
#include "platform/platform.h"

namespace qvx {
namespace {

constexpr uint8_t NORMAL_ATTR = attribute(LIGHT_GREY, BLACK);

struct Console {
  Cell cells[SCREEN_ROWS][SCREEN_COLS];
  char32_t glyphs[SCREEN_ROWS][SCREEN_COLS] = {};  // 0: the cell shows its own code
  int left = 1, top = 1, right = SCREEN_COLS, bottom = SCREEN_ROWS;
  int x = 1, y = 1;  // cursor, screen coordinates
  uint8_t attr = NORMAL_ATTR;
  bool cursor_on = true;
  bool pending_wrap = false;
  uint32_t generation = 1;
  // Per row, the columns [first, end) changed since the renderer last took
  // them; first >= end: none.
  uint8_t changed_first[SCREEN_ROWS] = {};
  uint8_t changed_end[SCREEN_ROWS] = {};
};

constinit Console con{};

void touch() { ++con.generation; }

void mark_rows(int top, int bottom) {
  for (int r = top; r <= bottom; ++r) {
    con.changed_first[r - 1] = 0;
    con.changed_end[r - 1] = SCREEN_COLS;
  }
}

void mark_cell(int x, int y) {
  uint8_t& first = con.changed_first[y - 1];
  uint8_t& end = con.changed_end[y - 1];
  if (first >= end) {
    first = static_cast<uint8_t>(x - 1);
    end = static_cast<uint8_t>(x);
  } else {
    if (x - 1 < first) first = static_cast<uint8_t>(x - 1);
    if (x > end) end = static_cast<uint8_t>(x);
  }
}

// Every write of a cell but console_put_glyph's goes through here.
void set_cell(int x, int y, Cell cell) {
  con.cells[y - 1][x - 1] = cell;
  con.glyphs[y - 1][x - 1] = 0;
}

void scroll_window_up() {
  for (int r = con.top; r < con.bottom; ++r)
    for (int c = con.left; c <= con.right; ++c) {
      con.cells[r - 1][c - 1] = con.cells[r][c - 1];
      con.glyphs[r - 1][c - 1] = con.glyphs[r][c - 1];
    }
  for (int c = con.left; c <= con.right; ++c) set_cell(c, con.bottom, {' ', con.attr});
  mark_rows(con.top, con.bottom);
}

// Writing into the last column leaves the cursor there with a wrap pending;
// the wrap (and a scroll on the bottom line) happens only when another
// character follows, so text that ends at the window edge never scrolls.
void put(uint8_t ch) {
  if (ch == '\r') {
    con.x = con.left;
    con.pending_wrap = false;
    return;
  }
  if (ch == '\n' || con.pending_wrap) {
    con.pending_wrap = false;
    con.x = con.left;
    if (con.y < con.bottom)
      ++con.y;
    else
      scroll_window_up();
    if (ch == '\n') return;
  }
  set_cell(con.x, con.y, {ch, con.attr});
  mark_cell(con.x, con.y);
  if (con.x < con.right)
    ++con.x;
  else
    con.pending_wrap = true;
}

void put_text(const char* s) {
  while (*s) put(static_cast<uint8_t>(*s++));
}

int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

void window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > SCREEN_COLS || bottom > SCREEN_ROWS || left > right || top > bottom)
    return;
  con.left = left;
  con.top = top;
  con.right = right;
  con.bottom = bottom;
  con.x = left;
  con.y = top;
  con.pending_wrap = false;
}

void clrscr() {
  for (int r = con.top; r <= con.bottom; ++r)
    for (int c = con.left; c <= con.right; ++c) set_cell(c, r, {' ', con.attr});
  mark_rows(con.top, con.bottom);
  con.x = con.left;
  con.y = con.top;
  con.pending_wrap = false;
  touch();
}

void gotoxy(int x, int y) {
  if (x < 1 || y < 1 || x > con.right - con.left + 1 || y > con.bottom - con.top + 1) return;
  con.x = con.left + x - 1;
  con.y = con.top + y - 1;
  con.pending_wrap = false;
  touch();
}

void textcolor(int c) { con.attr = static_cast<uint8_t>((con.attr & 0x70) | (c & 0x8F)); }

void textbackground(int c) { con.attr = static_cast<uint8_t>((con.attr & 0x8F) | ((c & 0x07) << 4)); }

int cprintf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int written = 0;
  for (const char* p = fmt; *p; ++p) {
    if (*p != '%') {
      put(static_cast<uint8_t>(*p));
      ++written;
      continue;
    }
    ++p;
    if (*p == 's') {
      const char* s = va_arg(ap, const char*);
      if (!s) s = "";
      put_text(s);
      written += static_cast<int>(std::strlen(s));
    } else if (*p == 'c') {
      put(static_cast<uint8_t>(va_arg(ap, int)));
      ++written;
    } else if (*p == '%') {
      put('%');
      ++written;
    } else {
      break;  // no other conversion is used by the program
    }
  }
  va_end(ap);
  touch();
  return written;
}

void _setcursortype(int t) {
  con.cursor_on = t != 0;
  touch();
}

void textmode(int) {
  con.left = 1;
  con.top = 1;
  con.right = SCREEN_COLS;
  con.bottom = SCREEN_ROWS;
  con.attr = NORMAL_ATTR;
  clrscr();
}

const Cell& screen_cell(int col, int row) {
  return con.cells[clamp(row, 1, SCREEN_ROWS) - 1][clamp(col, 1, SCREEN_COLS) - 1];
}

const Cell* screen_row(int row) { return con.cells[clamp(row, 1, SCREEN_ROWS) - 1]; }

void console_put_glyph(int col, int row, char32_t glyph, int attr) {
  if (col < 1 || col > SCREEN_COLS || row < 1 || row > SCREEN_ROWS) return;
  int code = cp437_code_of(glyph);
  auto a = static_cast<uint8_t>(attr);
  if (code >= 0) {
    set_cell(col, row, {static_cast<uint8_t>(code), a});
  } else {
    con.cells[row - 1][col - 1] = {GLYPH_STAND_IN, a};
    con.glyphs[row - 1][col - 1] = glyph;
  }
  mark_cell(col, row);
  touch();
}

const char32_t* screen_glyph_row(int row) { return con.glyphs[clamp(row, 1, SCREEN_ROWS) - 1]; }

char32_t screen_glyph(int col, int row) {
  char32_t g = screen_glyph_row(row)[clamp(col, 1, SCREEN_COLS) - 1];
  return g ? g : cp437_to_unicode(screen_cell(col, row).ch);
}

int screen_fg(int col, int row) { return screen_cell(col, row).attr & 0x8F; }

int screen_bg(int col, int row) { return (screen_cell(col, row).attr >> 4) & 0x07; }

bool cursor_visible() { return con.cursor_on; }
int cursor_col() { return con.x; }
int cursor_row() { return con.y; }
uint32_t console_generation() { return con.generation; }

void console_take_changes(int row, int& first, int& end) {
  int r = clamp(row, 1, SCREEN_ROWS) - 1;
  first = con.changed_first[r];
  end = con.changed_end[r];
  con.changed_first[r] = con.changed_end[r] = 0;
}

// textmode gives the whole screen, light grey on black, cleared.
void console_restore() {
  textmode(-1);
  _setcursortype(2);
}

void console_reset() {
  uint32_t g = con.generation;
  con = Console{};
  con.generation = g + 1;
  mark_rows(1, SCREEN_ROWS);
  ++con.generation;
}

}  // namespace qvx
