// Checks of what the screen shows, for GoogleTest: a table of texts with
// their colours, waited for as a whole and reported cell by cell.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "tests/support/pty_terminal.h"

namespace e2e {

// Text from col,row in foreground `fg` on background `bg` (-1: any colour).
struct Cells {
  int col, row;
  std::string_view text;
  int fg = -1;
  int bg = -1;
};

inline bool matches(Terminal& t, const Cells& c) {
  return t.text_is(c.col, c.row, c.text) && (c.fg < 0 || t.fg(c.col, c.row) == c.fg) &&
         (c.bg < 0 || t.bg(c.col, c.row) == c.bg);
}

// Waits until every entry shows at once; otherwise names each one that does
// not, with the screen.
inline ::testing::AssertionResult shows(Terminal& t, std::initializer_list<Cells> cells,
                                        milliseconds timeout = kTimeout) {
  auto all = [&] {
    return std::all_of(cells.begin(), cells.end(), [&](const Cells& c) { return matches(t, c); });
  };
  if (t.wait_for(all, timeout)) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  for (const Cells& c : cells)
    if (!matches(t, c))
      failure << "at " << c.col << "," << c.row << " wanted \"" << c.text << "\" in " << c.fg << " on "
              << c.bg << ", have \"" << t.text(c.col, c.row, static_cast<int>(c.text.size())) << "\" in "
              << t.fg(c.col, c.row) << " on " << t.bg(c.col, c.row) << "\n";
  return failure << t.dump();
}

}  // namespace e2e
