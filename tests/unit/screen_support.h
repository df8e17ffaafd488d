// Screen helpers shared by the screen tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace qvx::test {

// What a person sees: a character drawn in its own background colour (the
// black on black of Field::Remove) or never drawn reads as a blank.
std::string seen(int col, int row, int len);
// `text` is visible at col,row, its non-blank cells in `fg` on black.
::testing::AssertionResult drawn(int col, int row, const char* text, int fg);

}  // namespace qvx::test
