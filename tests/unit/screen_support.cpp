// Screen helpers shared by the screen tests.
#include "tests/unit/screen_support.h"

#include "platform/platform.h"

namespace qvx::test {

// What a person sees: a character drawn in its own background colour (the
// black on black of Field::Remove) or never drawn reads as a blank.
std::string seen(int col, int row, int len) {
  std::string s;
  for (int c = col; c < col + len; ++c) {
    const Cell& cell = screen_cell(c, row);
    bool hidden = cell.ch == 0 || (screen_fg(c, row) & 0x0F) == screen_bg(c, row);
    s.push_back(hidden ? ' ' : static_cast<char>(cell.ch));
  }
  return s;
}

// `text` is visible at col,row, its non-blank cells in `fg` on black.
::testing::AssertionResult drawn(int col, int row, const char* text, int fg) {
  std::string want(text);
  std::string got = seen(col, row, static_cast<int>(want.size()));
  if (got != want)
    return ::testing::AssertionFailure()
           << "at " << col << "," << row << " '" << got << "' instead of '" << want << "'";
  for (int i = 0; i < static_cast<int>(want.size()); ++i) {
    if (want[i] == ' ') continue;
    if (screen_fg(col + i, row) != fg || screen_bg(col + i, row) != 0)
      return ::testing::AssertionFailure()
             << "'" << want[i] << "' at " << col + i << "," << row << " in " << screen_fg(col + i, row)
             << " on " << screen_bg(col + i, row) << ", not " << fg << " on 0";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace qvx::test
