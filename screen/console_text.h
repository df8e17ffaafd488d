// The console's colours by name, and the few writes the program makes
// straight onto the console, outside any Field.
#pragma once

namespace qvx {

constexpr int BLACK = 0;
constexpr int BLUE = 1;
constexpr int GREEN = 2;
constexpr int CYAN = 3;
constexpr int RED = 4;
constexpr int MAGENTA = 5;
constexpr int BROWN = 6;
constexpr int LIGHT_GREY = 7;
constexpr int DARK_GREY = 8;
constexpr int LIGHT_BLUE = 9;
constexpr int LIGHT_GREEN = 10;
constexpr int LIGHT_CYAN = 11;
constexpr int LIGHT_RED = 12;
constexpr int LIGHT_MAGENTA = 13;
constexpr int YELLOW = 14;
constexpr int WHITE = 15;

// In the current colours.
void put_text(int x, int y, const char* text);
void put_char(int x, int y, char c);
void put_blanks(int x, int y, int n);
// In foreground `colour`; the background stays as it is.
void put_text(int x, int y, int colour, const char* text);

}  // namespace qvx
