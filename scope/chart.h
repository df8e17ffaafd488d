// The band scope's chart: signal against frequency, drawn into a grid of
// Unicode code points with a style per cell, for a view of any size from
// 80x24 up. The renderer does no I/O and knows no terminal: the view that
// shows the grid maps each style to its colours and each code point to
// what the console can show.
//
// The view, from the top: a title row (range, step, points, the sweep under
// way); a row of markers at the loaded channels, with "dBm" over the scale;
// the chart, with the dBm scale on its left; the frequency axis, with the
// cursor and the point being measured marked on it; the frequency labels;
// the cursor's readout; a legend of the marks.
//
// Three glyph sets, chosen by glyph_set_for from what the terminal shows:
// - braille (U+2800-U+28FF): two points across a cell and four levels up
//   (150 points across an 80-column view);
// - blocks (code page 437 block elements): one point and two levels a cell;
// - ascii: one point and one level a cell.
// The three traces are told apart without colour. The current sweep is
// filled from the bottom up to its level. The peak hold is a mark above the
// fill: a lone dot (braille), '▬' (blocks), '-' (ascii). The average is a
// mark of its own: inside the fill a gap in it (braille), '▒' (blocks) or
// '+' (ascii); above the fill a lone dot below the peak's (braille), '∙'
// (blocks) or '+' (ascii). In braille the upper of two lone dots is thus the
// peak; a gap one or two dots below the fill's top reads much as lone dots
// above a lower fill, which the cells' styles (colours) tell apart. Where a
// trace meets the fill's top cell (blocks, ascii), the fill is shown. Each
// chart column shows the greatest value of every trace over the points it
// covers; a point covers several columns when there are fewer points than
// columns.
//
// Showing braille on the console. The console holds code page 437 cells
// (platform/platform.h), which has no braille: the view writes the grid
// cell by cell through console_put_glyph, which keeps a code point the code
// page lacks in a plane beside the cells that the real face draws in UTF-8.
// Braille is chosen only where the terminal has UTF-8 and a font with
// braille (not the Linux console); every glyph of the blocks and ascii sets
// is in code page 437.
#pragma once

#include <cstdint>

#include "link/link.h"
#include "scan/channel_list.h"

namespace qvx::scope {

// A value of a trace: tenths of a dBm (-855 for -85.5 dBm).
constexpr int16_t NO_LEVEL = INT16_MIN;  // no reading (a point refused or not read yet)

enum class GlyphSet : uint8_t { braille, blocks, ascii };
// Braille on a UTF-8 terminal with a braille font (the Linux console has
// none), blocks on the Linux console, plain ASCII without UTF-8 (LANG=C, a
// VT100).
GlyphSet glyph_set_for(bool utf8, bool linux_console);

// What a cell shows, for the view's colours. `cursor`: a chart cell in the
// cursor's column, whatever it holds.
enum class ChartStyle : uint8_t { text, scale, sweep, peak, average, cursor, marker };

struct ChartCell {
  char32_t ch = U' ';
  ChartStyle style = ChartStyle::text;
};

constexpr int CHART_MIN_COLS = 80;
constexpr int CHART_MIN_ROWS = 24;
// A wider view leaves the columns beyond this blank.
constexpr int CHART_MAX_COLS = 400;
// The legend, on the bottom row, keeps within columns [4, 68) of it (from
// 0), a blank away from the status line's spinner and clock, which the
// program draws on that row over whatever screen is shown (link/link.h).
constexpr int CHART_LEGEND_COL = SPINNER_COL + 1;
constexpr int CHART_LEGEND_WIDTH = CLOCK_COL - 2 - CHART_LEGEND_COL;
static_assert(CHART_LEGEND_COL == 4 && CHART_LEGEND_WIDTH == 64);

// The levels the chart spans: the receiver reports down to -199 dBm, but
// its noise floor lies near -120 dBm.
struct ChartScale {
  int top_dbm = 0;
  int bottom_dbm = -130;
};

enum class ChartActivity : uint8_t { sweeping, paused, stopped };

// What the chart shows. The traces hold `points` values each, point i at
// first_hz + i * step_hz.
struct ChartInput {
  int32_t first_hz = 0;
  int32_t step_hz = 0;
  int points = 0;
  const int16_t* current = nullptr;  // this sweep's readings, the last sweep's beyond the front
  const int16_t* peak = nullptr;
  const int16_t* average = nullptr;
  int cursor = 0;  // a point
  int front = -1;  // the point being measured; -1: none
  int sweeps = 0;  // sweeps completed
  ChartActivity activity = ChartActivity::stopped;
  const ChannelList* channels = nullptr;  // marked where they lie in the range; may be null
  ChartScale scale;
};

// Where everything goes in a view of `cols` x `rows`.
struct ChartLayout {
  int cols = 0, rows = 0;
  int dots_across = 1;      // points across a cell
  int levels_per_row = 1;   // levels up a cell
  int left = 0, width = 0;  // the chart's cells: columns [left, left + width)
  int top = 0, height = 0;  // and rows [top, top + height)
  int title_row = 0, marker_row = 0, axis_row = 0, label_row = 0, readout_row = 0, legend_row = 0;
  int legend_col = 0;
  bool fits() const { return height > 0; }
  int columns() const { return width * dots_across; }  // points the chart shows across
  int levels() const { return height * levels_per_row; }
};
// height 0 when the view is smaller than CHART_MIN_COLS x CHART_MIN_ROWS.
ChartLayout chart_layout(int cols, int rows, GlyphSet set);

// Points against chart columns (both from 0): the column that shows
// `point` (the first of them when it covers several), and the points
// [first, end) that `column` shows.
int column_of(int point, int points, int columns);
void column_points(int column, int points, int columns, int& first, int& end);

// The chart into `out`, cols * rows cells, row by row. A view smaller than
// the minimum gets a line asking for more room.
void render_chart(const ChartInput& given, GlyphSet set, int cols, int rows, ChartCell* out);

}  // namespace qvx::scope
