#include "bench/screen_replay.h"

#include <vterm.h>

#include <string>

#include "tests/support/pty_terminal.h"

namespace qvx::bench {
namespace {

constexpr int64_t DEFAULT_COLOUR = -1;
constexpr int64_t ANY_COLOUR = -2;  // the foreground of a blank cell: nobody sees it

int64_t colour(const VTermColor& c, bool fg) {
  if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return DEFAULT_COLOUR;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return int64_t{1} << 32 | c.rgb.red << 16 | c.rgb.green << 8 | c.rgb.blue;
}

int digits(long n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

int utf8_length(uint32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// One SGR parameter for a colour: 39/49, 3n/4n, 9n/10n, 38;5;n or
// 38;2;r;g;b.
int colour_parameter_length(int64_t c, bool fg) {
  if (c == DEFAULT_COLOUR || c < 8) return 2;
  if (c < 16) return fg ? 2 : 3;
  if (c < 256) return 5 + digits(c);
  return 5 + digits(c >> 16 & 255) + 1 + digits(c >> 8 & 255) + 1 + digits(c & 255);
}

// The SGR that takes the pen from `from` to `to`: each differing attribute
// and colour as one parameter, or a reset followed by what `to` needs.
long sgr_cost(const Replay::Cell& from, const Replay::Cell& to) {
  auto cost = [&](const Replay::Cell& base) {
    int params = 0, length = 0;
    for (uint32_t bit = 1; bit <= to.attrs || bit <= base.attrs; bit <<= 1)
      if ((to.attrs & bit) != (base.attrs & bit)) {
        ++params;
        length += (to.attrs & bit) ? 1 : 2;
      }
    if (to.fg != ANY_COLOUR && to.fg != base.fg) {
      ++params;
      length += colour_parameter_length(to.fg, true);
    }
    if (to.bg != base.bg) {
      ++params;
      length += colour_parameter_length(to.bg, false);
    }
    return params == 0 ? 0L : 3L + length + (params - 1);
  };
  long changed = cost(from);
  if (changed == 0) return 0;
  long reset = cost(Replay::Cell{}) + 2;  // "0;" in front
  return changed < reset ? changed : reset;
}

}  // namespace

Replay::Replay(int cols, int rows) : cols_(cols), rows_(rows) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  shown_.resize(static_cast<size_t>(rows * cols));
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < cols_; ++c) shown_[static_cast<size_t>(r * cols_ + c)] = cell(r, c);
  pen_.fg = DEFAULT_COLOUR;
}

Replay::~Replay() { vterm_free(vt_); }

Replay::Cell Replay::cell(int row, int col) {
  VTermScreenCell c{};
  Cell out;
  if (!vterm_screen_get_cell(screen_, VTermPos{row, col}, &c)) return out;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && i < 6 && c.chars[i]; ++i) out.ch[i] = c.chars[i];
  if (out.ch[0] == 0) out.ch[0] = ' ';
  out.attrs = c.attrs.bold | c.attrs.underline << 1 | c.attrs.italic << 3 | c.attrs.blink << 4 |
              c.attrs.reverse << 5 | c.attrs.strike << 6;
  out.fg = colour(c.fg, true);
  out.bg = colour(c.bg, false);
  bool blank = out.ch[0] == ' ' && out.ch[1] == 0 && (out.attrs & ~(1u | 8u | 16u)) == 0;
  if (blank) {
    out.fg = ANY_COLOUR;
    out.attrs = 0;
  }
  return out;
}

// The cheapest way the writer's cursor gets from where it is to the cell:
// backspace or carriage return, a relative or absolute move along the row or
// the column, a full position, or on the same row the few unchanged cells
// in between written over in the current pen.
long Replay::move_cost(int row, int col) {
  if (row == row_ && col == col_) return 0;
  long best = 4 + digits(row + 1) + digits(col + 1);  // CUP: ESC [ r ; c H
  auto consider = [&best](long c) { best = c < best ? c : best; };
  if (row == row_) {
    if (col == col_ - 1) consider(1);                            // BS
    if (col == 0) consider(1);                                   // CR
    consider(3 + digits(col + 1));                               // CHA: ESC [ c G
    consider(3 + digits(col > col_ ? col - col_ : col_ - col));  // CUF, CUB
    if (col > col_ && col_ >= 0) {
      long over = 0;
      for (int c = col_; c < col && over >= 0; ++c) {
        const Cell& k = shown_[static_cast<size_t>(row * cols_ + c)];
        bool plain = k.ch[0] < 0x80 && k.ch[1] == 0 && k.attrs == pen_.attrs && k.bg == pen_.bg &&
                     (k.fg == ANY_COLOUR || k.fg == pen_.fg);
        over = plain ? over + 1 : -1;
      }
      if (over >= 0) consider(over);
    }
  } else if (col == col_) {
    consider(3 + digits(row > row_ ? row - row_ : row_ - row));  // CUD, CUU
  }
  return best;
}

// Moves the writer's cursor to the cell, sets the pen, writes the
// character.
long Replay::draw_cost(int row, int col, const Cell& c) {
  long bytes = move_cost(row, col);
  bytes += sgr_cost(pen_, c);
  pen_.attrs = c.attrs;
  if (c.fg != ANY_COLOUR) pen_.fg = c.fg;
  pen_.bg = c.bg;
  for (uint32_t ch : c.ch)
    if (ch) bytes += utf8_length(ch);
  row_ = row;
  col_ = col + 1 < cols_ ? col + 1 : col;  // no wrap at the last column
  return bytes;
}

Replay::Change Replay::feed(const std::string& bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
  Change ch;
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < cols_; ++c) {
      Cell now = cell(r, c);
      Cell& was = shown_[static_cast<size_t>(r * cols_ + c)];
      if (now == was) continue;
      ++ch.cells;
      ch.bytes += draw_cost(r, c, now);
      was = now;
    }
  return ch;
}

std::string Replay::text() {
  std::string out;
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < cols_; ++c) {
      Cell k = shown_[static_cast<size_t>(r * cols_ + c)];
      for (uint32_t ch : k.ch) {
        if (!ch) break;
        out += e2e::utf8(ch);
      }
    }
    out += '\n';
  }
  return out;
}

}  // namespace qvx::bench
