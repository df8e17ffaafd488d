// The --sweep-out rows: a header, then time,frequency_hz,dbm for each point
// of a sweep, in whole rows however small the buffer.
#include <gtest/gtest.h>

#include <string>

#include "scope/chart.h"
#include "scope/sweep_csv.h"

namespace qvx::scope {
namespace {

constexpr char TIME[] = "2026-12-22T12:03:04.123Z";

TEST(SweepCsv, Header) {
  char out[64];
  EXPECT_EQ(format_sweep_header(out, sizeof out), 22);
  EXPECT_STREQ(out, "time,frequency_hz,dbm\n");
  EXPECT_EQ(format_sweep_header(out, 22), -1);  // no room for its end
}

TEST(SweepCsv, RowsOfASweep) {
  FrequencyRange range{146'520'000, 146'535'000, 5'000};
  const int16_t levels[] = {-850, NO_LEVEL, -1200, -855};
  char out[512];
  int length = 0;
  EXPECT_EQ(format_sweep_rows(TIME, range, levels, 0, out, sizeof out, length), 4);
  std::string expected =
      "2026-12-22T12:03:04.123Z,146520000,-85\n"
      "2026-12-22T12:03:04.123Z,146525000,\n"
      "2026-12-22T12:03:04.123Z,146530000,-120\n"
      "2026-12-22T12:03:04.123Z,146535000,-85.5\n";
  EXPECT_EQ(std::string(out, static_cast<size_t>(length)), expected);
  EXPECT_EQ(std::string(out), expected);
}

TEST(SweepCsv, PiecesOfWholeRows) {
  FrequencyRange range{146'520'000, 146'565'000, 5'000};  // ten points
  int16_t levels[10];
  for (int i = 0; i < 10; ++i) levels[i] = static_cast<int16_t>(-1000 - 10 * i);
  char whole[1024];
  int whole_length = 0;
  ASSERT_EQ(format_sweep_rows(TIME, range, levels, 0, whole, sizeof whole, whole_length), 10);
  // A row is 40 bytes: a buffer of 100 holds two.
  std::string joined;
  int from = 0, pieces = 0;
  while (from < 10) {
    char out[100];
    int length = 0;
    int next = format_sweep_rows(TIME, range, levels, from, out, sizeof out, length);
    ASSERT_EQ(next, from + 2);
    ASSERT_EQ(out[length - 1], '\n');
    joined.append(out, static_cast<size_t>(length));
    from = next;
    ++pieces;
  }
  EXPECT_EQ(pieces, 5);
  EXPECT_EQ(joined, std::string(whole, static_cast<size_t>(whole_length)));
  // Whole rows and the terminating NUL: 80 bytes hold one row, 81 two.
  for (int size : {80, 81}) {
    char out[81];
    int length = 0;
    EXPECT_EQ(format_sweep_rows(TIME, range, levels, 0, out, size, length), size == 80 ? 1 : 2);
    EXPECT_EQ(length, size == 80 ? 40 : 80);
    EXPECT_EQ(out[length - 1], '\n');
  }
  // Too small for one row: nothing, and the same point next time.
  char tiny[20];
  int length = -1;
  EXPECT_EQ(format_sweep_rows(TIME, range, levels, 3, tiny, sizeof tiny, length), 3);
  EXPECT_EQ(length, 0);
  EXPECT_STREQ(tiny, "");
}

}  // namespace
}  // namespace qvx::scope
