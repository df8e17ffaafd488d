// The few writes the program makes straight onto the console, outside any
// Field, in the console's colours (platform/platform.h).
#pragma once

#include "platform/platform.h"

namespace qvx {

// In the current colours.
void put_text(int x, int y, const char* text);
void put_char(int x, int y, char c);
void put_blanks(int x, int y, int n);
// In foreground `colour`; the background stays as it is.
void put_text(int x, int y, int colour, const char* text);

}  // namespace qvx
