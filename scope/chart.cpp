/*
 * Turns signal traces over a frequency range into a grid of styled characters. render_chart blanks
 * the output, takes the position of each region from chart_layout, brings the cursor into the
 * range and runs the draw functions, which write through one Grid. Points and columns are related
 * by column_of and column_points, which must stay counterparts: the first places channels, labels
 * and the cursor, the second picks the readings a column shows. level_of turns dBm into height for
 * traces and scale labels alike. Nothing is kept between calls.
 */
#include "scope/chart.h"

#include <cstdio>
#include <cstring>

#include "commands/decimal_text.h"

namespace qvx::scope {
namespace {

// The scale's labels ("-120") and the axis beside them.
constexpr int SCALE_WIDTH = 5;
// Title, markers, axis, labels, readout and legend around the chart.
constexpr int ROWS_AROUND = 6;

// The tables below fill this by position, so a field added or moved here shifts the characters in
// all three. The zeros in BRAILLE are not drawn: with dots_across 2, draw_traces uses braille_cell
// and not glyph_cell.
struct Glyphs {
  int dots_across;
  int levels_per_row;
  char32_t full, half, notch, peak, average;  // blocks and ascii; braille composes dots
  char32_t axis, label_axis, corner, line, tick, marker, cursor, front;
  // Drawn from CHART_LEGEND_COL with 64 columns to keep within; the longest, in BLOCKS, takes 62.
  // Grid clips at the view's edge, not at that limit, so a longer text would run on towards the
  // clock.
  const char32_t* legend;
};

constexpr Glyphs BRAILLE{2,    4,    0,    0,
                         0,    0,    0,    U'│',
                         U'┤', U'└', U'─', U'┴',
                         U'▼', U'▲', U'↑', U"fill: sweep  top dot: peak  lower dot/gap: average  ▼ channel"};
constexpr Glyphs BLOCKS{1,    2,    U'█', U'▄',
                        U'▒', U'▬', U'∙', U'│',
                        U'┤', U'└', U'─', U'┴',
                        U'▼', U'▲', U'↑', U"█ sweep  ▬ peak  ▒ ∙ average  ▼ channel  ▲ cursor  ↑ measuring"};
constexpr Glyphs ASCII{1,    1,    U'#', U'#',
                       U'+', U'-', U'+', U'|',
                       U'+', U'+', U'-', U'+',
                       U'v', U'^', U'|', U"# sweep  - peak  + average  v channel  ^ cursor  | measuring"};

const Glyphs& glyphs(GlyphSet set) {
  switch (set) {
    case GlyphSet::braille:
      return BRAILLE;
    case GlyphSet::blocks:
      return BLOCKS;
    case GlyphSet::ascii:
      break;
  }
  return ASCII;
}

// The dots of a braille cell's left and right columns, from the bottom up:
// dots 7, 3, 2, 1 and 8, 6, 5, 4 of U+2800's numbering.
constexpr uint8_t BRAILLE_DOTS[2][4] = {{0x40, 0x04, 0x02, 0x01}, {0x80, 0x20, 0x10, 0x08}};
constexpr char32_t BRAILLE_BLANK = 0x2800;

// The grid being drawn; writes outside it are dropped.
struct Grid {
  ChartCell* cells;
  int cols, rows;

  void put(int col, int row, char32_t ch, ChartStyle style) {
    if (col < 0 || col >= cols || row < 0 || row >= rows) return;
    cells[row * cols + col] = {ch, style};
  }
  int text(int col, int row, const char* s, ChartStyle style) {
    // The cast keeps a byte above 0x7F from becoming a huge code point where char is signed. The
    // column returned counts dropped characters too.
    for (; *s; ++s) put(col++, row, static_cast<unsigned char>(*s), style);
    return col;
  }
  int text(int col, int row, const char32_t* s, ChartStyle style) {
    for (; *s; ++s) put(col++, row, *s, style);
    return col;
  }
  // UTF-8 (a channel's name); a byte that starts no character shows '?'.
  int utf8(int col, int row, const char* s, ChartStyle style) {
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
      // The lead byte tells how many bytes follow, and the mask keeps its payload: 0xC3 has one
      // more and leaves 3; with 0xA9 next, 3 << 6 | 0x29 gives U+00E9.
      int extra = *p >= 0xF0 ? 3 : *p >= 0xE0 ? 2 : *p >= 0xC0 ? 1 : 0;
      char32_t c = extra ? *p & (0x3F >> extra) : *p;
      bool bad = *p >= 0x80 && *p < 0xC0;
      ++p;
      for (int i = 0; i < extra; ++i, ++p) {
        // The byte that breaks a sequence is not consumed, so it is decoded next on its own. For
        // the terminating zero this ends the outer loop, where skipping it would read past the
        // string.
        if ((*p & 0xC0) != 0x80) {
          bad = true;
          break;
        }
        c = c << 6 | (*p & 0x3F);
      }
      put(col++, row, bad || c < 0x20 ? U'?' : c, style);
    }
    return col;
  }
};

// The level (0 at the bottom) that value `v` reaches, or -1 for none: below
// the scale or no reading. At the top and above: the top level.
int level_of(int16_t v, const ChartScale& scale, int levels) {
  int64_t bottom = int64_t{scale.bottom_dbm} * 10, top = int64_t{scale.top_dbm} * 10;
  // Values below the scale must be caught before the division, which truncates towards zero and
  // would put one just under the bottom on level 0. An empty or reversed scale stops here too,
  // before it can divide by zero.
  if (v == NO_LEVEL || v < bottom || top <= bottom) return -1;
  if (v >= top) return levels - 1;
  // With a scale of -130 to 0 dBm and 72 levels, -62.5 dBm gives 675 * 72 / 1300 = 37.
  return static_cast<int>((v - bottom) * levels / (top - bottom));
}

// The nearest point to `hz`, within the range.
int nearest_point(const ChartInput& in, int64_t hz) {
  if (in.step_hz <= 0 || hz <= in.first_hz) return 0;
  // Half a step is added to round: at 5 kHz steps, 12.4 kHz above the first point gives point 2
  // and 12.5 kHz gives point 3.
  int64_t p = (hz - in.first_hz + in.step_hz / 2) / in.step_hz;
  return p >= in.points ? in.points - 1 : static_cast<int>(p);
}

// Widened before multiplying, since the product or the sum may not fit 32 bits. With no points
// last_hz lies below first_hz, so callers check the count first.
int64_t hz_of(const ChartInput& in, int point) {
  return in.first_hz + static_cast<int64_t>(point) * in.step_hz;
}
int64_t last_hz(const ChartInput& in) { return hz_of(in, in.points - 1); }

// "-62 dBm", "-70.4 dBm" (always a decimal when `tenths`), "---".
void dbm_text(int16_t v, bool tenths, char* out, int size) {
  if (v == NO_LEVEL) {
    std::snprintf(out, static_cast<size_t>(size), "---");
    return;
  }
  std::snprintf(out, static_cast<size_t>(size), "%s dBm", decimal(v, 1, tenths ? 1 : 0, 1).text);
}

// What the chart draws for one column of points.
struct Column {
  int fill = -1, peak = -1, average = -1;  // levels; -1: none
};

// The greatest reading over [first, end). A null trace or a span without readings gives NO_LEVEL,
// which level_of turns into -1, so that nothing is drawn.
int16_t greatest(const int16_t* trace, int first, int end) {
  int16_t best = NO_LEVEL;
  if (!trace) return best;
  for (int i = first; i < end; ++i)
    if (trace[i] != NO_LEVEL && (best == NO_LEVEL || trace[i] > best)) best = trace[i];
  return best;
}

// `column` counts points across the chart, not cells: in braille, cell x takes columns 2x and 2x +
// 1.
Column column_levels(const ChartInput& in, const ChartLayout& l, int column) {
  int first = 0, end = 0;
  column_points(column, in.points, l.columns(), first, end);
  int levels = l.levels();
  return {level_of(greatest(in.current, first, end), in.scale, levels),
          level_of(greatest(in.peak, first, end), in.scale, levels),
          level_of(greatest(in.average, first, end), in.scale, levels)};
}

// Whether a column lights `level` as a braille dot, and as which trace.
ChartStyle dot_role(const Column& c, int level, bool& lit) {
  lit = true;
  if (level <= c.fill) {
    // An average level with the fill's top leaves no gap; otherwise the fill would look one level
    // lower than it is.
    lit = !(level == c.average && c.average < c.fill);  // the average's gap in the fill
    return ChartStyle::sweep;
  }
  if (level == c.peak) return ChartStyle::peak;
  if (level == c.average) return ChartStyle::average;
  lit = false;
  return ChartStyle::text;
}

// Precedence of the traces within one cell: the fill, then the peak hold.
ChartStyle stronger(ChartStyle a, ChartStyle b) {
  auto rank = [](ChartStyle s) {
    return s == ChartStyle::sweep ? 3 : s == ChartStyle::peak ? 2 : s == ChartStyle::average ? 1 : 0;
  };
  return rank(a) >= rank(b) ? a : b;
}

// Two neighbouring columns, four levels each from bottom_level up. With bottom_level 4, a left
// fill of 5 and nothing else, the dots are 0x40 | 0x04, hence U+2844. A cell has one style, that
// of its strongest trace; without dots it is a plain blank and not U+2800.
ChartCell braille_cell(const Column* columns, int bottom_level) {
  uint8_t dots = 0;
  ChartStyle style = ChartStyle::text;
  for (int side = 0; side < 2; ++side)
    for (int j = 0; j < 4; ++j) {
      bool lit = false;
      ChartStyle role = dot_role(columns[side], bottom_level + j, lit);
      if (!lit) continue;
      dots |= BRAILLE_DOTS[side][j];
      style = stronger(style, role);
    }
  return dots ? ChartCell{BRAILLE_BLANK + dots, style} : ChartCell{};
}

// Blocks and ascii: one column a cell, `per` (2 or 1) levels up it.
ChartCell glyph_cell(const Glyphs& g, const Column& c, int bottom_level) {
  int per = g.levels_per_row, top_level = bottom_level + per - 1;
  auto in_cell = [&](int level) { return level >= bottom_level && level <= top_level; };
  // The fill covers the whole cell. In blocks, a fill of 20 with an average of 10 gives the cell
  // of levels 10 and 11 the notch; an average equal to the fill does not show.
  if (c.fill >= top_level) {
    bool gap = in_cell(c.average) && c.average < c.fill;
    return {gap ? g.notch : g.full, ChartStyle::sweep};
  }
  // Reached with two levels a cell, when the fill ends on the lower one. With one level a cell,
  // the test above has already taken it.
  if (c.fill >= bottom_level) return {g.half, ChartStyle::sweep};
  if (in_cell(c.peak)) return {g.peak, ChartStyle::peak};
  if (in_cell(c.average)) return {g.average, ChartStyle::average};
  return {};
}

void draw_traces(Grid& grid, const ChartInput& in, const ChartLayout& l, const Glyphs& g) {
  // Without points no cell is the cursor's, and the columns below keep their -1 levels, which draw
  // blanks.
  int cursor_cell = in.points > 0 ? column_of(in.cursor, in.points, l.columns()) / l.dots_across : -1;
  for (int x = 0; x < l.width; ++x) {
    Column columns[2];
    for (int side = 0; side < l.dots_across && in.points > 0; ++side)
      columns[side] = column_levels(in, l, x * l.dots_across + side);
    for (int r = 0; r < l.height; ++r) {
      int bottom_level = (l.height - 1 - r) * l.levels_per_row;
      ChartCell cell =
          l.dots_across == 2 ? braille_cell(columns, bottom_level) : glyph_cell(g, columns[0], bottom_level);
      // Only the style changes, so the trace stays readable under the cursor.
      if (x == cursor_cell) cell.style = ChartStyle::cursor;
      grid.put(l.left + x, l.top + r, cell.ch, cell.style);
    }
  }
}

// A label every `step` dB, the step the smallest that leaves two rows
// between labels.
void draw_scale(Grid& grid, const ChartInput& in, const ChartLayout& l, const Glyphs& g) {
  grid.text(0, l.marker_row, "dBm", ChartStyle::scale);
  for (int r = 0; r < l.height; ++r) grid.put(l.left - 1, l.top + r, g.axis, ChartStyle::scale);
  int span = in.scale.top_dbm - in.scale.bottom_dbm;
  if (span <= 0) return;
  constexpr int STEPS[] = {5, 10, 20, 25, 50, 100};
  int step = STEPS[sizeof STEPS / sizeof STEPS[0] - 1];
  // The steps must stay in ascending order, as the first that fits is taken. For 130 dB over 18
  // rows, 10 * 18 is less than 260 but 20 * 18 is enough: labels stand 20 dB apart.
  for (int s : STEPS)
    if (s * l.height >= 2 * span) {
      step = s;
      break;
    }
  int first = in.scale.top_dbm / step * step;  // towards 0: within the scale for a top at or below 0
  // Needed for a negative top between two steps: -30 with step 20 gives -20, above the scale,
  // which level_of would put on the top row. It becomes -40.
  if (first > in.scale.top_dbm) first -= step;
  for (int dbm = first; dbm >= in.scale.bottom_dbm; dbm -= step) {
    int level = level_of(static_cast<int16_t>(dbm * 10), in.scale, l.levels());
    int row = l.top + l.height - 1 - level / l.levels_per_row;
    char label[8];
    int len = std::snprintf(label, sizeof label, "%d", dbm);
    grid.text(l.left - 1 - len, row, label, ChartStyle::scale);
    grid.put(l.left - 1, row, g.label_axis, ChartStyle::scale);
  }
}

void draw_markers(Grid& grid, const ChartInput& in, const ChartLayout& l, const Glyphs& g) {
  if (!in.channels || in.points <= 0) return;
  int64_t last = last_hz(in);
  for (const Channel& c : *in.channels) {
    // nearest_point clamps to the range, so without this test a channel outside it would be marked
    // at an edge.
    if (c.hz < in.first_hz || c.hz > last) continue;
    int x = column_of(nearest_point(in, c.hz), in.points, l.columns()) / l.dots_across;
    grid.put(l.left + x, l.marker_row, g.marker, ChartStyle::marker);
  }
}

// The decimals a label step needs in MHz: 6 less its trailing zeros in Hz.
int label_decimals(int64_t step) {
  int decimals = 6;
  for (; decimals > 0 && step % 10 == 0; --decimals) step /= 10;
  return decimals;
}

// `hz` in MHz with `decimals` decimals; -1: as many as it takes.
Decimal mhz_shown(int64_t hz, int decimals) { return decimals < 0 ? mhz(hz) : mhz(hz, decimals, decimals); }

// The smallest of 1, 2, 2.5 and 5 times a power of ten (from 1 kHz) whose
// labels leave two blanks between them.
int64_t label_step(const ChartInput& in, const ChartLayout& l) {
  int64_t span = last_hz(in) - in.first_hz;
  constexpr int64_t MANTISSAS[] = {1000, 2000, 2500, 5000};
  for (int64_t power = 1; power <= 1'000'000; power *= 10)
    for (int64_t m : MANTISSAS) {
      int64_t step = m * power;
      int width = mhz_shown(last_hz(in), label_decimals(step)).length;
      // Cross-multiplied to stay in integers: a label interval covers step * width / span cells
      // and must hold the label and two blanks. For 1 MHz over 75 cells with five-character
      // labels, 100 kHz passes: 7,500,000 against 7,000,000. The width is measured for each step,
      // as finer steps need more decimals.
      if (step * l.width >= (width + 2) * span) return step;
    }
  return span;
}

void draw_frequency_axis(Grid& grid, const ChartInput& in, const ChartLayout& l, const Glyphs& g) {
  grid.put(l.left - 1, l.axis_row, g.corner, ChartStyle::scale);
  for (int x = 0; x < l.width; ++x) grid.put(l.left + x, l.axis_row, g.line, ChartStyle::scale);
  if (in.points <= 0) return;
  // A single point has no span to divide: step 1 makes the loop run once, at the point itself,
  // with the decimals it needs.
  int64_t step = in.points > 1 ? label_step(in, l) : 1;
  int decimals = in.points > 1 ? label_decimals(step) : -1;
  // Rounded up to a multiple of the step: from 145.98 MHz with 100 kHz steps, the first label is
  // 146.0.
  int64_t first = (in.first_hz + step - 1) / step * step;
  int free_col = 0;
  for (int64_t hz = first; hz <= last_hz(in); hz += step) {
    int x = column_of(nearest_point(in, hz), in.points, l.columns()) / l.dots_across;
    Decimal label = mhz_shown(hz, decimals);
    const char* text = label.text;
    int len = label.length;
    int start = l.left + x - len / 2;
    if (start + len > l.cols) start = l.cols - len;
    if (start < 0) start = 0;
    // Labels pushed inwards at the edges can meet their neighbours. One that would overlap is left
    // out together with its tick, so that no tick stands unlabelled.
    if (start < free_col) continue;
    grid.put(l.left + x, l.axis_row, g.tick, ChartStyle::scale);
    grid.text(start, l.label_row, text, ChartStyle::scale);
    free_col = start + len + 1;
  }
  auto mark = [&](int point, char32_t glyph, ChartStyle style) {
    grid.put(l.left + column_of(point, in.points, l.columns()) / l.dots_across, l.axis_row, glyph, style);
  };
  if (in.activity == ChartActivity::sweeping && in.front >= 0 && in.front < in.points)
    mark(in.front, g.front, ChartStyle::sweep);
  // Drawn last, so the cursor covers a tick or the front in the same cell.
  mark(in.cursor, g.cursor, ChartStyle::cursor);
}

void draw_title(Grid& grid, const ChartInput& in, const ChartLayout& l) {
  char text[160];
  if (in.points > 0) {
    std::snprintf(text, sizeof text, "Band scope  %s-%s MHz  step %s kHz", mhz_shown(in.first_hz, 4).text,
                  mhz_shown(last_hz(in), 4).text, khz(in.step_hz).text);
  } else {
    std::snprintf(text, sizeof text, "Band scope");
  }
  grid.text(0, l.title_row, text, ChartStyle::text);
  switch (in.activity) {
    case ChartActivity::sweeping:
      // `sweeps` counts completed ones and points count from 0, so both are shown one up: 2 sweeps
      // done and front 56 of 201 read "sweep 3  point 57/201".
      std::snprintf(text, sizeof text, " sweep %d  point %d/%d", in.sweeps + 1, in.front + 1, in.points);
      break;
    case ChartActivity::paused:
      std::snprintf(text, sizeof text, " sweep %d  paused at %d/%d", in.sweeps + 1, in.front + 1, in.points);
      break;
    case ChartActivity::stopped:
      std::snprintf(text, sizeof text, " stopped");
      break;
  }
  // On the right, over the end of a title too long for both; its blank
  // keeps them apart.
  grid.text(l.cols - static_cast<int>(std::strlen(text)), l.title_row, text, ChartStyle::text);
}

// The first channel in list order wins when several round to the same point. The range test comes
// first because nearest_point would clamp outside channels onto the end points.
const Channel* channel_near(const ChartInput& in, int point) {
  if (!in.channels) return nullptr;
  for (const Channel& c : *in.channels)
    if (c.hz >= in.first_hz && c.hz <= last_hz(in) && nearest_point(in, c.hz) == point) return &c;
  return nullptr;
}

void draw_readout(Grid& grid, const ChartInput& in, const ChartLayout& l) {
  if (in.points <= 0) return;
  int p = in.cursor;
  // Relies on render_chart having clamped the cursor; a missing trace reads as "---".
  auto value = [&](const int16_t* trace) { return trace ? trace[p] : NO_LEVEL; };
  char now[40], peak[40], average[40], text[192];
  dbm_text(value(in.current), false, now, sizeof now);
  dbm_text(value(in.peak), false, peak, sizeof peak);
  dbm_text(value(in.average), true, average, sizeof average);
  std::snprintf(text, sizeof text, "Cursor %s MHz  %s  peak %s  average %s", mhz_shown(hz_of(in, p), 4).text,
                now, peak, average);
  int col = grid.text(0, l.readout_row, text, ChartStyle::text);
  // `text` can be reused here because the grid already holds the characters; `col` continues right
  // after them.
  if (const Channel* c = channel_near(in, p)) {
    std::snprintf(text, sizeof text, "  channel %d ", c->location);
    grid.utf8(grid.text(col, l.readout_row, text, ChartStyle::marker), l.readout_row, c->name,
              ChartStyle::marker);
  }
}

}  // namespace

GlyphSet glyph_set_for(bool utf8, bool linux_console) {
  // UTF-8 is tested first, so a Linux console without it gets ascii and not blocks.
  if (!utf8) return GlyphSet::ascii;
  return linux_console ? GlyphSet::blocks : GlyphSet::braille;
}

ChartLayout chart_layout(int cols, int rows, GlyphSet set) {
  const Glyphs& g = glyphs(set);
  ChartLayout l;
  l.cols = cols;
  l.rows = rows;
  l.dots_across = g.dots_across;
  l.levels_per_row = g.levels_per_row;
  // Leaves height at 0, which is what fits() tests; the rows and columns set below must not be
  // used then.
  if (cols < CHART_MIN_COLS || rows < CHART_MIN_ROWS) return l;
  l.left = SCALE_WIDTH;
  l.width = (cols < CHART_MAX_COLS ? cols : CHART_MAX_COLS) - SCALE_WIDTH;
  l.title_row = 0;
  l.marker_row = 1;
  l.top = 2;
  // Two rows above the chart and four below: 24 rows leave 18, with the axis on row 20 and the
  // legend on row 23. A row added around the chart must be counted in ROWS_AROUND.
  l.height = rows - ROWS_AROUND;
  l.axis_row = l.top + l.height;
  l.label_row = l.axis_row + 1;
  l.readout_row = l.axis_row + 2;
  l.legend_row = l.axis_row + 3;
  l.legend_col = CHART_LEGEND_COL;
  return l;
}

int column_of(int point, int points, int columns) {
  if (points <= 0 || columns <= 0) return 0;
  // The inverse of column_points when columns hold one or more points: with 201 points in 150
  // columns, column 2 holds points 2 and 3, and point 3 gives (4 * 150 - 1) / 201 = 2.
  if (points >= columns) return static_cast<int>((static_cast<int64_t>(point + 1) * columns - 1) / points);
  // Rounded up to the first column showing the point: of 3 points in 10 columns, point 1 starts at
  // column 4, while column 3 still shows point 0.
  return static_cast<int>((static_cast<int64_t>(point) * columns + points - 1) / points);
}

void column_points(int column, int points, int columns, int& first, int& end) {
  first = static_cast<int>(static_cast<int64_t>(column) * points / columns);
  end = static_cast<int>(static_cast<int64_t>(column + 1) * points / columns);
  // With fewer points than columns the span can be empty; the column then repeats its point, so
  // the fill has no holes.
  if (end <= first) end = first + 1;
}

void render_chart(const ChartInput& given, GlyphSet set, int cols, int rows, ChartCell* out) {
  Grid grid{out, cols, rows};
  for (int i = 0; i < cols * rows; ++i) out[i] = ChartCell{};
  ChartLayout l = chart_layout(cols, rows, set);
  if (!l.fits()) {
    char text[64];
    std::snprintf(text, sizeof text, "The band scope needs %dx%d (now %dx%d)", CHART_MIN_COLS, CHART_MIN_ROWS,
                  cols, rows);
    grid.text(0, 0, text, ChartStyle::text);
    return;
  }
  // A cursor outside the range would read beyond the traces.
  ChartInput in = given;
  if (in.cursor >= in.points) in.cursor = in.points - 1;
  // Must follow the upper clamp: with no points that one leaves -1, which becomes 0 here. Index 0
  // is still not readable then, so the draw functions check the count themselves.
  if (in.cursor < 0) in.cursor = 0;
  const Glyphs& g = glyphs(set);
  draw_title(grid, in, l);
  draw_markers(grid, in, l, g);
  draw_scale(grid, in, l, g);
  draw_traces(grid, in, l, g);
  draw_frequency_axis(grid, in, l, g);
  draw_readout(grid, in, l);
  grid.text(l.legend_col, l.legend_row, g.legend, ChartStyle::text);
}

}  // namespace qvx::scope
