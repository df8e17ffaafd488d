// The band scope's chart: known sweeps give known cells. Braille cells are
// read by Unicode's dot numbering (U+2800 plus dot 1 = 0x01, 2 = 0x02,
// 3 = 0x04, 4 = 0x08, 5 = 0x10, 6 = 0x20, 7 = 0x40, 8 = 0x80; dots 1, 2,
// 3, 7 down the left column, 4, 5, 6, 8 down the right).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scope/chart.h"
#include "tests/unit/scan_support.h"
#include "tests/unit/support.h"

namespace qvx::scope {
namespace {

// Dots from the bottom of a braille cell's left and right columns.
constexpr uint8_t LEFT[4] = {0x40, 0x04, 0x02, 0x01};
constexpr uint8_t RIGHT[4] = {0x80, 0x20, 0x10, 0x08};
constexpr char32_t braille(uint8_t dots) { return 0x2800 + dots; }
// The left (or right) column lit from the bottom up to `n` dots.
constexpr uint8_t left_up(int n) {
  uint8_t d = 0;
  for (int i = 0; i < n; ++i) d |= LEFT[i];
  return d;
}
constexpr uint8_t right_up(int n) {
  uint8_t d = 0;
  for (int i = 0; i < n; ++i) d |= RIGHT[i];
  return d;
}

int16_t dbm(int value) { return static_cast<int16_t>(value * 10); }

// A view rendered from traces kept here.
struct View {
  int cols = 80, rows = 24;
  GlyphSet set = GlyphSet::braille;
  std::vector<int16_t> current, peak, average;
  ChartInput in;
  std::vector<ChartCell> cells;

  explicit View(int points, GlyphSet glyphs = GlyphSet::braille)
      : set(glyphs), current(points, NO_LEVEL), peak(points, NO_LEVEL), average(points, NO_LEVEL) {
    in.first_hz = 146'000'000;
    in.step_hz = 12'500;
    in.points = points;
    in.activity = ChartActivity::sweeping;
    in.front = -1;           // marked where a test puts it
    in.cursor = points - 1;  // out of the way of the cells a test looks at
  }
  ChartLayout layout() const { return chart_layout(cols, rows, set); }
  void render() {
    in.current = current.data();
    in.peak = peak.data();
    in.average = average.data();
    cells.assign(static_cast<size_t>(cols * rows), ChartCell{});
    render_chart(in, set, cols, rows, cells.data());
  }
  const ChartCell& at(int col, int row) const { return cells[static_cast<size_t>(row * cols + col)]; }
  // Chart cell `x` across, `y` up from the bottom row.
  const ChartCell& chart(int x, int y) const {
    ChartLayout l = layout();
    return at(l.left + x, l.top + l.height - 1 - y);
  }
  std::string text(int row) const {
    std::string s;
    for (int c = 0; c < cols; ++c) {
      char32_t u = at(c, row).ch;
      if (u < 0x80) {
        s += static_cast<char>(u);
      } else if (u < 0x800) {
        s += static_cast<char>(0xC0 | (u >> 6));
        s += static_cast<char>(0x80 | (u & 0x3F));
      } else {
        s += static_cast<char>(0xE0 | (u >> 12));
        s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (u & 0x3F));
      }
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

// One dB a level: 18 rows of four braille levels span 72 dB.
constexpr ChartScale DB_PER_LEVEL{-28, -100};

TEST(Chart, LayoutOfTheSmallestView) {
  ChartLayout l = chart_layout(80, 24, GlyphSet::braille);
  EXPECT_EQ(l.left, 5);
  EXPECT_EQ(l.width, 75);
  EXPECT_EQ(l.columns(), 150);  // two points a cell
  EXPECT_EQ(l.top, 2);
  EXPECT_EQ(l.height, 18);
  EXPECT_EQ(l.levels(), 72);
  EXPECT_EQ(l.axis_row, 20);
  EXPECT_EQ(l.label_row, 21);
  EXPECT_EQ(l.readout_row, 22);
  EXPECT_EQ(l.legend_row, 23);
  EXPECT_EQ(chart_layout(80, 24, GlyphSet::blocks).columns(), 75);
  EXPECT_EQ(chart_layout(80, 24, GlyphSet::blocks).levels(), 36);
  EXPECT_EQ(chart_layout(80, 24, GlyphSet::ascii).levels(), 18);
}

TEST(Chart, BrailleCellsOfAKnownSweep) {
  View v(150);  // one point a column
  v.in.scale = DB_PER_LEVEL;
  v.current[0] = dbm(-97);   // four dots up the left column
  v.current[1] = dbm(-100);  // the bottom dot on the right
  v.current[2] = dbm(-95);   // six dots: a full left column, then two in the next cell up
  v.current[4] = dbm(-28);   // the top of the scale: the whole column
  v.current[5] = dbm(-10);   // above it: the same
  v.current[6] = dbm(-100);
  v.peak[6] = dbm(-96);  // a lone dot one cell up
  v.current[8] = dbm(-97);
  v.average[8] = dbm(-99);    // a gap in the fill at the second dot
  v.current[10] = dbm(-101);  // below the scale: nothing
  v.peak[11] = dbm(-100);     // a peak with no current reading: its lone dot
  v.render();

  EXPECT_EQ(v.chart(0, 0).ch, braille(left_up(4) | right_up(1)));
  EXPECT_EQ(v.chart(0, 0).style, ChartStyle::sweep);
  EXPECT_EQ(v.chart(0, 1).ch, U' ');
  EXPECT_EQ(v.chart(1, 0).ch, braille(left_up(4)));  // point 3 has no reading
  EXPECT_EQ(v.chart(1, 1).ch, braille(left_up(2)));
  EXPECT_EQ(v.chart(1, 2).ch, U' ');
  for (int y = 0; y < 18; ++y) EXPECT_EQ(v.chart(2, y).ch, braille(left_up(4) | right_up(4))) << y;
  EXPECT_EQ(v.chart(3, 0).ch, braille(LEFT[0]));
  EXPECT_EQ(v.chart(3, 0).style, ChartStyle::sweep);
  EXPECT_EQ(v.chart(3, 1).ch, braille(LEFT[0]));
  EXPECT_EQ(v.chart(3, 1).style, ChartStyle::peak);
  EXPECT_EQ(v.chart(4, 0).ch, braille(LEFT[0] | LEFT[2] | LEFT[3]));
  EXPECT_EQ(v.chart(5, 0).ch, braille(RIGHT[0]));
  EXPECT_EQ(v.chart(5, 0).style, ChartStyle::peak);
  EXPECT_EQ(v.chart(6, 0).ch, U' ');
}

TEST(Chart, AverageAboveTheFillIsALoneDotBelowThePeak) {
  View v(150);
  v.in.scale = DB_PER_LEVEL;
  v.current[0] = dbm(-100);
  v.average[0] = dbm(-95);
  v.peak[0] = dbm(-91);
  v.render();
  EXPECT_EQ(v.chart(0, 0).ch, braille(LEFT[0]));
  EXPECT_EQ(v.chart(0, 1).ch, braille(LEFT[1]));  // the average, level 5
  EXPECT_EQ(v.chart(0, 1).style, ChartStyle::average);
  EXPECT_EQ(v.chart(0, 2).ch, braille(LEFT[1]));  // the peak, level 9
  EXPECT_EQ(v.chart(0, 2).style, ChartStyle::peak);
}

// The same traces in each glyph set: a full level, a half (blocks), the
// peak above the fill, the average inside it and above it.
TEST(Chart, BlocksAndAsciiForms) {
  // Blocks: 36 levels over 72 dB, two a cell; ascii: 18 levels, one a cell.
  struct Case {
    GlyphSet set;
    char32_t full, half, peak, average_in, average_above;
  };
  const Case cases[] = {{GlyphSet::blocks, U'█', U'▄', U'▬', U'▒', U'∙'},
                        {GlyphSet::ascii, U'#', U'#', U'-', U'+', U'+'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set == GlyphSet::blocks ? "blocks" : "ascii");
    View v(75, c.set);          // one point a cell
    v.in.scale = DB_PER_LEVEL;  // four dB a row in either set; blocks: two a level
    int per = v.layout().levels_per_row;
    v.current[0] = dbm(-90);  // the top of the third cell
    v.current[1] = dbm(-99);  // the bottom cell: its lower half in blocks
    v.current[2] = dbm(-100);
    v.peak[2] = dbm(-88);  // the fourth cell
    v.current[3] = dbm(-90);
    v.average[3] = dbm(-96);  // the second cell, inside the fill
    v.current[4] = dbm(-100);
    v.average[4] = dbm(-96);  // the second cell, above the fill
    v.peak[4] = dbm(-92);     // the third
    v.render();
    for (int y = 0; y < 3; ++y) EXPECT_EQ(v.chart(0, y).ch, c.full);
    EXPECT_EQ(v.chart(0, 3).ch, U' ');
    EXPECT_EQ(v.chart(1, 0).ch, per == 2 ? c.half : c.full);
    EXPECT_EQ(v.chart(1, 1).ch, U' ');
    EXPECT_EQ(v.chart(2, 0).ch, per == 2 ? c.half : c.full);
    EXPECT_EQ(v.chart(2, 1).ch, U' ');
    EXPECT_EQ(v.chart(2, 3).ch, c.peak);
    EXPECT_EQ(v.chart(2, 3).style, ChartStyle::peak);
    EXPECT_EQ(v.chart(3, 1).ch, c.average_in);
    EXPECT_EQ(v.chart(3, 0).ch, c.full);
    EXPECT_EQ(v.chart(3, 2).ch, c.full);
    EXPECT_EQ(v.chart(4, 1).ch, c.average_above);
    EXPECT_EQ(v.chart(4, 1).style, ChartStyle::average);
    EXPECT_EQ(v.chart(4, 2).ch, c.peak);
  }
}

TEST(Chart, AsciiViewHoldsOnlyAscii) {
  View v(400, GlyphSet::ascii);
  for (int i = 0; i < 400; ++i) {
    v.current[i] = dbm(-120 + i % 90);
    v.peak[i] = dbm(-40);
    v.average[i] = dbm(-100);
  }
  v.in.cursor = 200;
  v.render();
  for (const ChartCell& c : v.cells) ASSERT_LT(c.ch, 0x80u);
  EXPECT_EQ(v.text(v.layout().legend_row),
            "    # sweep  - peak  + average  v channel  ^ cursor  | measuring");
}

// The status line's spinner (column 3) and clock (columns 70-77) are drawn
// on the bottom row over every screen: the legend leaves them room.
TEST(Chart, TheLegendLeavesTheStatusLineItsCells) {
  for (GlyphSet set : {GlyphSet::braille, GlyphSet::blocks, GlyphSet::ascii}) {
    View v(150, set);
    v.render();
    ChartLayout l = v.layout();
    int used = 0;
    for (int c = 0; c < v.cols; ++c) {
      bool free = c < CHART_LEGEND_COL || c >= CHART_LEGEND_COL + CHART_LEGEND_WIDTH;
      if (free) {
        EXPECT_EQ(v.at(c, l.legend_row).ch, U' ') << "column " << c << " of set " << int(set);
      }
      used += v.at(c, l.legend_row).ch != U' ';
    }
    EXPECT_GT(used, 40) << "set " << int(set) << ": a legend is there";
  }
}

TEST(Chart, DbmScaleOnTheLeft) {
  // The default scale, 0 to -130 dBm over 18 rows (7.2 dB a row): a label
  // every 20 dB on the row that holds it.
  View v(150);
  v.render();
  struct Label {
    const char* text;
    int row;
  };
  const Label labels[] = {{"   0┤", 2},  {" -20┤", 4},  {" -40┤", 7}, {" -60┤", 10},
                          {" -80┤", 13}, {"-100┤", 15}, {"-120┤", 18}};
  for (const Label& l : labels) EXPECT_EQ(v.text(l.row).substr(0, 7), l.text) << l.row;
  EXPECT_EQ(v.text(3).substr(0, 7), "    │");
  EXPECT_EQ(v.text(19).substr(0, 7), "    │");
  EXPECT_EQ(v.text(1).substr(0, 3), "dBm");
  EXPECT_EQ(v.text(20).substr(0, 7), "    └");
}

// The words of a row and the columns they start at.
std::vector<std::pair<int, std::string>> words(const View& v, int row) {
  std::vector<std::pair<int, std::string>> out;
  for (int c = 0; c < v.cols; ++c) {
    if (v.at(c, row).ch == U' ') continue;
    int start = c;
    std::string w;
    for (; c < v.cols && v.at(c, row).ch != U' '; ++c) w += static_cast<char>(v.at(c, row).ch);
    out.push_back({start, w});
  }
  return out;
}

TEST(Chart, FrequencyScaleBelow) {
  // 144-148 MHz by 12.5 kHz over 75 cells: a label every 0.5 MHz, centred
  // under a tick at its place across the chart.
  View v(321);
  v.in.first_hz = 144'000'000;
  v.in.front = 100;  // 145.25 MHz, between ticks
  v.render();
  ChartLayout l = v.layout();
  auto labels = words(v, l.label_row);
  const char* expected[] = {"144.0", "144.5", "145.0", "145.5", "146.0", "146.5", "147.0", "147.5", "148.0"};
  ASSERT_EQ(labels.size(), 9u);
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(expected[i]);
    EXPECT_EQ(labels[i].second, expected[i]);
    int cell = i * 75 / 8;  // its share of the way across
    if (i == 8) continue;   // the cursor's mark covers the last tick
    EXPECT_EQ(v.at(l.left + cell, l.axis_row).ch, U'┴');
    if (i > 0) {
      EXPECT_EQ(labels[i].first + 2, l.left + cell) << "centred";
    }
  }
  EXPECT_EQ(labels[0].first, 3);   // centred under the first cell
  EXPECT_EQ(labels[8].first, 75);  // kept within the view
  EXPECT_EQ(v.text(0).substr(0, 48), "Band scope  144.0000-148.0000 MHz  step 12.5 kHz");
  std::string title = v.text(0);
  EXPECT_EQ(title.substr(title.size() - 23), " sweep 1  point 101/321");
  EXPECT_EQ(title.size(), 80u);  // on the right
}

TEST(Chart, CursorReadoutAndMarks) {
  View v(321);
  v.in.first_hz = 144'000'000;
  v.in.cursor = 200;  // 146.5 MHz
  v.in.front = 48;    // 144.6 MHz
  v.current[200] = dbm(-62);
  v.peak[200] = dbm(-55);
  v.average[200] = -704;
  v.render();
  ChartLayout l = v.layout();
  EXPECT_EQ(v.text(l.readout_row), "Cursor 146.5000 MHz  -62 dBm  peak -55 dBm  average -70.4 dBm");
  int cursor_cell = l.left + 46, front_cell = l.left + 11;  // 62.5 % and 15 % across
  EXPECT_EQ(v.at(cursor_cell, l.axis_row).ch, U'▲');
  EXPECT_EQ(v.at(front_cell, l.axis_row).ch, U'↑');
  for (int r = l.top; r < l.top + l.height; ++r) EXPECT_EQ(v.at(cursor_cell, r).style, ChartStyle::cursor);
  EXPECT_EQ(v.at(cursor_cell - 1, l.top).style, ChartStyle::text);

  v.in.cursor = 10;
  v.in.activity = ChartActivity::paused;
  v.render();
  EXPECT_EQ(v.text(l.readout_row), "Cursor 144.1250 MHz  ---  peak ---  average ---");
  EXPECT_EQ(v.at(front_cell, l.axis_row).ch, U'─');  // not measuring while paused
  EXPECT_NE(v.text(0).find("sweep 1  paused at 49/321"), std::string::npos);

  v.in.cursor = 999;  // beyond the range: the last point
  v.render();
  EXPECT_EQ(v.text(l.readout_row).substr(0, 19), "Cursor 148.0000 MHz");
}

TEST(Chart, MarkersAtTheLoadedChannels) {
  test::reset_all();
  ChannelList list;
  std::string text =
      test::CHIRP_HEADER + "\n" + test::chirp_row({{"Frequency", "144.500000"}}) + "\n" +
      test::chirp_row({{"Location", "2"}, {"Name", "Relais Süd"}, {"Frequency", "146.500000"}}) + "\n" +
      test::chirp_row({{"Location", "3"}, {"Frequency", "150.000000"}}) + "\n";
  ASSERT_TRUE(test::load_text(text, &list).loaded);
  View v(321);
  v.in.first_hz = 144'000'000;
  v.in.channels = &list;
  v.in.cursor = 200;
  v.render();
  ChartLayout l = v.layout();
  // 144.5 and 146.5 MHz, one eighth and five eighths across; 150 MHz is
  // beyond the range.
  EXPECT_EQ(v.text(l.marker_row), "dBm" + std::string(11, ' ') + "▼" + std::string(36, ' ') + "▼");
  EXPECT_EQ(v.text(l.readout_row), "Cursor 146.5000 MHz  ---  peak ---  average ---  channel 2 Relais Süd");
}

TEST(Chart, EachColumnShowsTheMostOfItsPoints) {
  // 300 and 450 points over 150 columns: two and three points a column.
  for (int per : {2, 3}) {
    SCOPED_TRACE(per);
    View v(150 * per);
    v.in.scale = DB_PER_LEVEL;
    for (int i = 0; i < 150 * per; ++i) v.current[i] = dbm(-100);
    v.current[7 * per + per - 1] = dbm(-97);  // column 7: its last point
    v.current[8 * per] = dbm(-97);            // column 8: its first
    v.peak[9 * per + 1] = dbm(-90);           // column 9: one inside
    v.render();
    EXPECT_EQ(v.chart(3, 0).ch, braille(left_up(1) | right_up(4)));
    EXPECT_EQ(v.chart(4, 0).ch, braille(left_up(4) | right_up(1)));
    EXPECT_EQ(v.chart(4, 2).ch, braille(RIGHT[2]));  // the peak of column 9, level 10
    EXPECT_EQ(v.chart(5, 0).ch, braille(left_up(1) | right_up(1)));
  }
}

TEST(Chart, FewerPointsThanColumnsEachCoverSeveral) {
  View v(3);
  v.in.scale = DB_PER_LEVEL;
  v.current = {dbm(-100), dbm(-97), dbm(-96)};
  v.render();
  // 50 columns, 25 cells, a point.
  for (int x = 0; x < 25; ++x) EXPECT_EQ(v.chart(x, 0).ch, braille(left_up(1) | right_up(1))) << x;
  for (int x = 25; x < 50; ++x) {
    EXPECT_EQ(v.chart(x, 0).ch, braille(left_up(4) | right_up(4))) << x;
    EXPECT_EQ(v.chart(x, 1).ch, U' ') << x;
  }
  for (int x = 50; x < 75; ++x) EXPECT_EQ(v.chart(x, 1).ch, braille(LEFT[0] | RIGHT[0])) << x;
}

TEST(Chart, ResizedViewRedrawsForItsSize) {
  View v(150);
  v.in.scale = DB_PER_LEVEL;
  v.current[149] = dbm(-28);  // the last point at the top
  v.in.cursor = 149;
  v.render();
  EXPECT_EQ(v.chart(74, 17).ch, braille(right_up(4)));

  v.cols = 100;
  v.rows = 30;
  v.render();
  ChartLayout l = v.layout();
  EXPECT_EQ(l.width, 95);
  EXPECT_EQ(l.height, 24);
  EXPECT_EQ(l.readout_row, 28);
  // 150 points over 190 columns: the last point is the last column, the
  // right of the last cell, all the way up.
  for (int y = 0; y < 24; ++y) EXPECT_EQ(v.chart(94, y).ch, braille(right_up(4))) << y;
  EXPECT_EQ(v.chart(93, 0).ch, U' ');
  EXPECT_EQ(v.at(l.left + 94, l.axis_row).ch, U'▲');
  EXPECT_EQ(v.text(l.readout_row).substr(0, 20), "Cursor 147.8625 MHz ");
  EXPECT_EQ(v.text(29).substr(0, 9), "    fill:");

  v.cols = 79;
  v.rows = 24;
  v.render();
  EXPECT_EQ(v.text(0), "The band scope needs 80x24 (now 79x24)");
  EXPECT_EQ(v.text(1), "");
}

TEST(Chart, PointsAndColumnsMapBothWays) {
  const int sizes[][2] = {{1, 150},   {3, 150},   {149, 150},     {150, 150},
                          {151, 150}, {321, 150}, {100'000, 150}, {7, 75}};
  for (const auto& s : sizes) {
    int points = s[0], columns = s[1];
    SCOPED_TRACE(std::to_string(points) + " points, " + std::to_string(columns) + " columns");
    int expected_first = 0;
    for (int c = 0; c < columns; ++c) {
      int first = 0, end = 0;
      column_points(c, points, columns, first, end);
      ASSERT_LT(first, end);
      // Every point is shown, in order: a column starts where the one before
      // ended, or with the same point when points are fewer.
      ASSERT_TRUE(first == expected_first || (points < columns && first == expected_first - 1)) << c;
      expected_first = end;
    }
    EXPECT_EQ(expected_first, points);
    for (int p = 0; p < points; p += 1 + points / 500) {
      int first = 0, end = 0;
      column_points(column_of(p, points, columns), points, columns, first, end);
      ASSERT_TRUE(first <= p && p < end) << p;
    }
  }
}

TEST(Chart, GlyphSetFromTheTerminal) {
  EXPECT_EQ(glyph_set_for(true, false), GlyphSet::braille);
  EXPECT_EQ(glyph_set_for(true, true), GlyphSet::blocks);
  EXPECT_EQ(glyph_set_for(false, false), GlyphSet::ascii);
  EXPECT_EQ(glyph_set_for(false, true), GlyphSet::ascii);
}

}  // namespace
}  // namespace qvx::scope
