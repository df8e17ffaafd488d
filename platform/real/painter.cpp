#include "platform/real/painter.h"

#include <cstdio>
#include <cstring>

#include "platform/cp437.h"

// After our own declarations: term.h defines macros named after every
// capability.
#include <ncursesw/term.h>
#undef cursor_visible

namespace qvx::real {
namespace {

constexpr uint32_t ALL_ROWS = (1u << SCREEN_ROWS) - 1;
// The most one cell can cost (cursor address, attribute reset, four
// attributes, two colours, a switch of character set and the character),
// with room left for the cursor and for leaving the screen after it.
constexpr size_t CELL_MAX = 512;
constexpr int64_t NEVER_DRAWN = INT64_MIN / 2;

// What a cell shows, as one comparable value: a code and its attribute, or
// a code point of the console's glyph plane and its attribute.
constexpr uint32_t PLANE_BIT = 0x80000000;
constexpr int PLANE_ATTR_SHIFT = 21;  // above every code point
constexpr uint32_t CODE_POINT_MASK = (1u << PLANE_ATTR_SHIFT) - 1;
// A code's cell that is a message's over the console (the notice line),
// which a terminal without colours shows apart; never a glyph's.
constexpr uint32_t MESSAGE_CELL = 1u << 16;
bool is_message(uint32_t value) { return !(value & PLANE_BIT) && (value & MESSAGE_CELL); }
uint32_t cell_value(uint8_t ch, uint8_t attr) { return static_cast<uint32_t>(ch | attr << 8); }
uint32_t glyph_value(char32_t glyph, uint8_t attr) {
  return PLANE_BIT | static_cast<uint32_t>(attr) << PLANE_ATTR_SHIFT | (glyph & CODE_POINT_MASK);
}
uint8_t attr_of(uint32_t value) {
  return static_cast<uint8_t>(value & PLANE_BIT ? value >> PLANE_ATTR_SHIFT : value >> 8);
}

void put_utf8(Output& out, char32_t u) {
  if (u < 0x80) {
    out.put_char(static_cast<char>(u));
    return;
  }
  if (u < 0x800) {
    out.put_char(static_cast<char>(0xC0 | (u >> 6)));
  } else if (u < 0x10000) {
    out.put_char(static_cast<char>(0xE0 | (u >> 12)));
    out.put_char(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
  } else {
    out.put_char(static_cast<char>(0xF0 | (u >> 18)));
    out.put_char(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
    out.put_char(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
  }
  out.put_char(static_cast<char>(0x80 | (u & 0x3F)));
}

// What a terminal without line-drawing characters shows for them.
char ascii_line(char vt) {
  switch (vt) {
    case 'q':
      return '-';
    case 'x':
      return '|';
    case 'j':
    case 'k':
    case 'l':
    case 'm':
    case 'n':
    case 't':
    case 'u':
    case 'v':
    case 'w':
      return '+';
    default:
      return '#';
  }
}

}  // namespace

size_t copy_cap(const char* cap, char* dst, size_t room) {
  size_t n = 0;
  for (const char* s = cap; *s && n < room; ++s) {
    if (s[0] == '$' && s[1] == '<') {
      const char* end = std::strchr(s, '>');
      if (end) {
        s = end;
        continue;
      }
    }
    dst[n++] = *s;
  }
  return n;
}

void Output::put_char(char c) {
  if (len < CAPACITY) bytes[len++] = c;
}

bool same_overlay(const OverlayLine& a, const OverlayLine& b) {
  return a.row == b.row && a.col == b.col && a.width == b.width && a.attr == b.attr &&
         std::strcmp(a.text, b.text) == 0;
}

void Painter::configure(const TermCaps& caps, ColourDepth depth, bool utf8) {
  caps_ = &caps;
  depth_ = depth;
  utf8_ = utf8;
  repaint_ = true;
  for (auto& row : drawn_us_)
    for (int64_t& t : row) t = NEVER_DRAWN;
}

void Painter::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  shown_rows_ = rows >= SCREEN_ROWS ? SCREEN_ROWS : MIN_ROWS;
  row_off_ = rows > SCREEN_ROWS ? (rows - SCREEN_ROWS) / 2 : 0;
  col_off_ = cols > SCREEN_COLS ? (cols - SCREEN_COLS) / 2 : 0;
  repaint_ = true;
}

void Painter::enter(Output& out) {
  out.put(caps_->smcup);
  out.put(caps_->enacs);
  pen_known_ = false;
  acs_ = -1;
  cursor_shown_ = -1;
  repaint_ = true;
}

void Painter::leave(Output& out) {
  reset_pen(out);
  set_acs(out, false);
  move_to(out, rows_ - 1, 0);
  out.put(caps_->cnorm);
  out.put(caps_->rmcup);
  cursor_shown_ = 1;
  at_row_ = at_col_ = -1;
}

// Cheap, for it is asked on every poll: the console's generation tells
// whether anything changed since the last frame.
int64_t Painter::due_us() const {
  if (repaint_) return 0;
  if (too_small()) return INT64_MAX;  // the notice stands until the next resize
  if (overlay_changed_ || unfinished_ || console_generation() != frame_generation_) return 0;
  return held_due_us_;
}

int64_t Painter::wake_us() const {
  int64_t due = due_us();
  return due == held_due_us_ && due != INT64_MAX ? due + HOLD_US : due;
}

void Painter::set_overlay(const OverlayLine& o) {
  if (same_overlay(o, wanted_)) return;
  wanted_ = o;
  overlay_changed_ = true;
}

void Painter::frame(Output& out, int64_t now_us, int64_t hold_us) {
  if (repaint_) repaint(out);
  if (too_small()) return;
  frame_generation_ = console_generation();
  take_overlay();
  uint32_t whole = unfinished_, held_before = held_rows_;
  held_rows_ = unfinished_ = 0;
  held_due_us_ = INT64_MAX;
  for (int r = 0; r < shown_rows_; ++r) {
    // The spinner changes its row on every poll: only the cells that
    // changed or wait out a hold are looked at, unless the row is drawn
    // whole.
    int first = 0, end = 0;
    console_take_changes(r + 1, first, end);
    if (first >= end) {
      if (!((whole | held_before) >> r & 1)) continue;
      first = SCREEN_COLS;
      end = 0;
    }
    if (whole >> r & 1) {
      first = 0;
      end = SCREEN_COLS;
    } else if (held_before >> r & 1) {
      if (held_first_[r] < first) first = held_first_[r];
      if (held_end_[r] > end) end = held_end_[r];
    }
    int held = draw_row(out, r, first, end, now_us, hold_us);
    if (held < 0) {
      unfinished_ = (ALL_ROWS << r) & ALL_ROWS;
      return;  // the rest when the terminal has taken this
    }
    if (held) held_rows_ |= 1u << r;
  }
  place_cursor(out);
}

void Painter::repaint(Output& out) {
  repaint_ = false;
  reset_pen(out);
  set_acs(out, false);
  // The margins around the console in its black, where the terminal
  // clears in the colour in force.
  if (depth_ != ColourDepth::MONO) set_pen(out, Pen{-1, 0});
  out.put(caps_->clear);
  at_row_ = at_col_ = -1;
  for (auto& row : shadow_)
    for (uint32_t& v : row) v = UNKNOWN;
  unfinished_ = ALL_ROWS;
  held_rows_ = 0;
  held_due_us_ = INT64_MAX;
  shown_ = OverlayLine{};
  overlay_changed_ = true;  // the overlay drawn again too
  if (too_small()) enlarge_notice(out);
}

void Painter::enlarge_notice(Output& out) {
  char msg[96];
  std::snprintf(msg, sizeof msg, "Please enlarge the terminal to %dx%d (now %dx%d)", SCREEN_COLS, MIN_ROWS,
                cols_, rows_);
  reset_pen(out);
  int len = static_cast<int>(std::strlen(msg));
  int width = cols_ > 1 ? cols_ - 1 : 1;  // never the last column: no wrap to trust
  for (int at = 0, row = 0; at < len && row < rows_; at += width, ++row) {
    move_to(out, row, 0);
    for (int i = at; i < len && i < at + width; ++i) out.put_char(msg[i]);
    at_row_ = at_col_ = -1;
  }
  out.put(caps_->civis);
  cursor_shown_ = 0;
}

// The overlay's old and new rows are drawn again.
void Painter::take_overlay() {
  overlay_changed_ = false;
  if (same_overlay(wanted_, shown_)) return;
  if (shown_.row) unfinished_ |= 1u << (shown_.row - 1);
  if (wanted_.row) unfinished_ |= 1u << (wanted_.row - 1);
  shown_ = wanted_;
}

uint32_t Painter::wanted_cell(const Cell* cells, int row, int col) const {
  const OverlayLine& o = shown_;
  if (o.row == row + 1 && col >= o.col - 1 && col < o.col - 1 + o.width) {
    int i = col - (o.col - 1);
    size_t len = std::strlen(o.text);
    uint8_t ch = static_cast<size_t>(i) < len ? static_cast<uint8_t>(o.text[i]) : ' ';
    return cell_value(ch, static_cast<uint8_t>(o.attr)) | MESSAGE_CELL;
  }
  // Without UTF-8 the cell's own code stands in for a glyph of the plane.
  char32_t glyph = utf8_ ? screen_glyph_row(row + 1)[col] : 0;
  if (glyph) return glyph_value(glyph, cells[col].attr);
  return cell_value(cells[col].ch, cells[col].attr);
}

// Returns how many of the row's changed cells wait out their hold, or -1
// when the output filled up before the row was done.
int Painter::draw_row(Output& out, int row, int first, int end, int64_t now_us, int64_t hold_us) {
  int held = 0;
  const Cell* cells = screen_row(row + 1);
  for (int col = first; col < end; ++col) {
    uint32_t v = wanted_cell(cells, row, col);
    if (shadow_[row][col] == v) continue;
    int64_t free_at = drawn_us_[row][col] + hold_us;
    if (now_us < free_at) {
      if (!held) held_first_[row] = static_cast<uint8_t>(col);
      held_end_[row] = static_cast<uint8_t>(col + 1);
      ++held;
      if (free_at < held_due_us_) held_due_us_ = free_at;
      continue;
    }
    if (out.room() < CELL_MAX) return -1;
    draw_cell(out, row, col, v);
    // A repaint is no change of the cell's value: it starts no hold.
    if (shadow_[row][col] != UNKNOWN) drawn_us_[row][col] = now_us;
    shadow_[row][col] = v;
  }
  return held;
}

void Painter::draw_cell(Output& out, int row, int col, uint32_t cell) {
  int trow = row + row_off_, tcol = col + col_off_;
  bool last = trow == rows_ - 1 && tcol == cols_ - 1;
  // Writing the bottom right corner scrolls a terminal that wraps at once.
  bool guard = last && caps_->am && !caps_->xenl;
  if (guard && !*caps_->rmam) return;
  CellStyle s = cell_style(attr_of(cell), depth_, is_message(cell));
  // A terminal that cannot underline marks a key letter in reverse video.
  bool underline = s.underline && *caps_->smul;
  Pen want{s.fg,     s.bg, s.bold, s.dim && *caps_->dim, s.blink, s.reverse != (s.underline && !underline),
           underline};
  move_to(out, trow, tcol);
  set_pen(out, want);
  if (guard) out.put(caps_->rmam);
  if (s.blank)
    put_glyph(out, ' ');
  else if (cell & PLANE_BIT)
    put_plane_glyph(out, cell & CODE_POINT_MASK);
  else
    put_glyph(out, static_cast<uint8_t>(cell & 0xFF));
  if (guard) out.put(caps_->smam);
  if (++at_col_ >= cols_) at_row_ = at_col_ = -1;  // where it stands now depends on the terminal
}

// Only on a UTF-8 terminal: without, wanted_cell gives the cell's own code.
void Painter::put_plane_glyph(Output& out, char32_t glyph) {
  set_acs(out, false);
  put_utf8(out, glyph);
}

void Painter::put_glyph(Output& out, uint8_t code) {
  if (utf8_) {
    set_acs(out, false);
    put_utf8(out, cp437_to_unicode(code));
    return;
  }
  Fallback f = cp437_fallback(code);
  if (f.acs) {
    char alt = caps_->acs[static_cast<unsigned char>(f.ch) & 0x7F];
    if (alt) {
      set_acs(out, true);
      out.put_char(alt);
      return;
    }
    f.ch = ascii_line(f.ch);
  }
  set_acs(out, false);
  out.put_char(f.ch);
}

// The shortest of the moves the terminal has: within the row one step, n
// steps or to the column, else the full address. Backspace to the cell
// just drawn is what keeps a spinner's turn at two bytes.
void Painter::move_to(Output& out, int trow, int tcol) {
  if (trow == at_row_ && tcol == at_col_) return;
  char best[64];
  size_t best_len = copy_cap(tiparm(caps_->cup, trow, tcol), best, sizeof best);
  auto consider = [&](const char* cap, bool with_param, int param) {
    if (!*cap) return;
    char move[64];
    size_t n = copy_cap(with_param ? tiparm(cap, param) : cap, move, sizeof move);
    if (n && n < best_len) {
      std::memcpy(best, move, n);
      best_len = n;
    }
  };
  if (trow == at_row_ && at_col_ >= 0) {
    int steps = tcol - at_col_;
    consider(caps_->hpa, true, tcol);
    if (steps > 0) consider(caps_->cuf, true, steps);
    if (steps < 0) consider(caps_->cub, true, -steps);
    if (steps == 1) consider(caps_->cuf1, false, 0);
    if (steps == -1) consider(caps_->cub1, false, 0);
  }
  for (size_t i = 0; i < best_len; ++i) out.put_char(best[i]);
  at_row_ = trow;
  at_col_ = tcol;
}

void Painter::reset_pen(Output& out) {
  out.put(caps_->sgr0);
  pen_ = Pen{};
  pen_known_ = true;
  if (caps_->sgr0_ends_acs) acs_ = 0;
}

// Attributes can only be switched off all at once (sgr0), which takes the
// colours with it; so that happens only when one has to go.
void Painter::set_pen(Output& out, const Pen& want) {
  bool drop = !pen_known_ || (pen_.bold && !want.bold) || (pen_.dim && !want.dim) ||
              (pen_.blink && !want.blink) || (pen_.rev && !want.rev) || (pen_.ul && !want.ul) ||
              (want.fg < 0 && pen_.fg >= 0) || (want.bg < 0 && pen_.bg >= 0);
  if (drop) reset_pen(out);
  if (want.bold && !pen_.bold) out.put(caps_->bold);
  if (want.dim && !pen_.dim) out.put(caps_->dim);
  if (want.blink && !pen_.blink) out.put(caps_->blink);
  if (want.rev && !pen_.rev) out.put(caps_->rev);
  if (want.ul && !pen_.ul) out.put(caps_->smul);
  if (want.fg >= 0 && want.fg != pen_.fg) out.put(tiparm(caps_->setaf, want.fg));
  if (want.bg >= 0 && want.bg != pen_.bg) out.put(tiparm(caps_->setab, want.bg));
  pen_ = want;
}

void Painter::set_acs(Output& out, bool on) {
  if (acs_ == static_cast<int>(on)) return;
  if (on || *caps_->rmacs) out.put(on ? caps_->smacs : caps_->rmacs);
  acs_ = on;
}

void Painter::place_cursor(Output& out) {
  int row = cursor_row() - 1, col = cursor_col() - 1;
  bool on = cursor_visible() && row < shown_rows_;
  if (on) {
    move_to(out, row + row_off_, col + col_off_);
    if (cursor_shown_ != 1) out.put(caps_->cnorm);
  } else if (cursor_shown_ != 0) {
    out.put(caps_->civis);
  }
  cursor_shown_ = on;
}

}  // namespace qvx::real
