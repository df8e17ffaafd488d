// What every way out of the program must leave behind on the terminal it
// ran in, for GoogleTest: the normal screen, a visible cursor, the colours
// reset and the line settings as they were before it started.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/pty_terminal.h"

namespace e2e {

// `before` is the size of the program's output when the way out was taken:
// only what it wrote from then on counts for the sequences.
inline ::testing::AssertionResult terminal_restored(Terminal& t, size_t before) {
  auto failure = ::testing::AssertionFailure();
  bool ok = true;
  auto fail = [&](const std::string& why) {
    failure << why << "\n";
    ok = false;
  };
  if (t.alt_screen()) fail("still on the alternate screen");
  if (!t.cursor_visible()) fail("the cursor is hidden");
  std::string tail = before <= t.output().size() ? t.output().substr(before) : std::string();
  if (tail.find("\033[?1049l") == std::string::npos) fail("does not leave the alternate screen");
  if (tail.find("\033[?25h") == std::string::npos) fail("does not show the cursor");
  if (tail.find("\033[0m") == std::string::npos && tail.find("\033[m") == std::string::npos)
    fail("does not reset the colours");
  if (!same_termios(t.current_termios(), t.initial_termios()))
    fail("line settings now: " + describe(t.current_termios()) +
         "\nbefore: " + describe(t.initial_termios()));
  if (ok) return ::testing::AssertionSuccess();
  return failure << t.dump();
}

}  // namespace e2e
