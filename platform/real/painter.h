// The diff writer: brings a terminal up to the console by sending only
// the cells that differ from what it shows, over the terminal's terminfo
// strings. A cell's glyph from the console's plane of code points (braille)
// goes out in UTF-8; a terminal without UTF-8 gets the cell's own code. The
// colours and attributes in force on the terminal are kept from one frame
// to the next, so a cell in the colours of the cell before it costs its
// character alone.
//
// The console is centred on a larger terminal; on one of 24 rows its last
// row (the bottom border) is left out; below 80x24 a notice asks for more
// room. A cell whose foreground equals its background is a blank, however
// the terminal shows colours. A cell that changes again within `hold_us`
// of being drawn (the spinner, which turns on every poll) waits for the
// rest of that time: nobody could see the turns in between.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "platform/real/cell_style.h"
#include "platform/real/term_caps.h"

namespace qvx::real {

constexpr int MIN_ROWS = SCREEN_ROWS - 1;  // the bottom border may go

// Copies capability string `cap` into `dst` (at most `room` bytes) without
// its terminfo padding ($<5>), which is for hardware terminals on slow
// lines; returns the bytes copied.
size_t copy_cap(const char* cap, char* dst, size_t room);

// Bytes for the terminal, in a fixed buffer.
struct Output {
  static constexpr size_t CAPACITY = 65536;
  char bytes[CAPACITY];
  size_t len = 0;
  size_t room() const { return CAPACITY - len; }
  void put(const char* cap) { len += copy_cap(cap, bytes + len, room()); }
  void put_char(char c);
};

// The line shown over the console (overlay_line), in console positions.
struct OverlayLine {
  int row = 0;  // 0: none
  int col = 1;
  int width = 0;
  int attr = 0;
  char text[SCREEN_COLS + 1] = {};
};
bool same_overlay(const OverlayLine& a, const OverlayLine& b);

class Painter {
 public:
  static constexpr int64_t HOLD_US = 25000;  // 40 changes of a cell a second at most

  void configure(const TermCaps& caps, ColourDepth depth, bool utf8);
  // A new terminal size, or a screen of unknown contents: the next frame
  // clears it and draws everything.
  void resize(int rows, int cols);
  void set_overlay(const OverlayLine& o);

  // Appends to `out` what brings the terminal up to the console, cursor
  // included. When `out` fills up, the rest follows in the next frames.
  // `hold_us` 0 draws held cells too.
  void frame(Output& out, int64_t now_us, int64_t hold_us = HOLD_US);
  // When a frame has something to draw: 0 at once, INT64_MAX never.
  int64_t due_us() const;
  // When to wake for a frame: due_us, but cells on hold are drawn by the
  // first frame after their hold whatever brings it, and only a hold later
  // do they call for a frame of their own. A busy line wakes the program
  // often enough; an idle one still turns the spinner.
  int64_t wake_us() const;

  // Alternate screen and line-drawing set on; the next frame draws all.
  void enter(Output& out);
  // Attributes off, cursor shown at the bottom left, normal screen.
  void leave(Output& out);

  bool too_small() const { return rows_ < MIN_ROWS || cols_ < SCREEN_COLS; }
  int row_offset() const { return row_off_; }  // of the console on the terminal
  int col_offset() const { return col_off_; }

 private:
  struct Pen {
    int fg = -1, bg = -1;  // ANSI colour; -1 the terminal's default
    bool bold = false, dim = false, blink = false, rev = false, ul = false;
  };
  static constexpr uint32_t UNKNOWN = 0xFFFFFFFF;

  void repaint(Output& out);
  void enlarge_notice(Output& out);
  // Draws the changed cells of `row` among columns [first, end).
  int draw_row(Output& out, int row, int first, int end, int64_t now_us, int64_t hold_us);
  // What cell `col` of console row `row` (its cells in `cells`) should show.
  uint32_t wanted_cell(const Cell* cells, int row, int col) const;
  void draw_cell(Output& out, int row, int col, uint32_t cell);
  void move_to(Output& out, int trow, int tcol);
  void set_pen(Output& out, const Pen& want);
  void reset_pen(Output& out);
  void set_acs(Output& out, bool on);
  void put_glyph(Output& out, uint8_t code);
  void put_plane_glyph(Output& out, char32_t glyph);
  void place_cursor(Output& out);
  void take_overlay();

  const TermCaps* caps_ = nullptr;
  ColourDepth depth_ = ColourDepth::MONO;
  bool utf8_ = false;
  int rows_ = SCREEN_ROWS, cols_ = SCREEN_COLS;
  int row_off_ = 0, col_off_ = 0;
  int shown_rows_ = SCREEN_ROWS;  // console rows on the terminal
  bool repaint_ = true;

  // What the terminal shows and how its pen stands.
  Pen pen_;
  bool pen_known_ = false;
  int acs_ = -1;                   // line-drawing set: 1 on, 0 off, -1 unknown
  int at_row_ = -1, at_col_ = -1;  // terminal's cursor, -1 unknown
  int cursor_shown_ = -1;
  uint32_t shadow_[SCREEN_ROWS][SCREEN_COLS];
  int64_t drawn_us_[SCREEN_ROWS][SCREEN_COLS];
  uint32_t frame_generation_ = 0;  // the console's, when the last frame began
  uint32_t held_rows_ = 0;         // rows with cells waiting out their hold
  uint8_t held_first_[SCREEN_ROWS] = {}, held_end_[SCREEN_ROWS] = {};  // their columns
  uint32_t unfinished_ = 0;  // rows not drawn for want of room in the output
  int64_t held_due_us_ = INT64_MAX;
  OverlayLine wanted_, shown_;
  bool overlay_changed_ = false;
};

}  // namespace qvx::real
