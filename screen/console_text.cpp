/*
 * Writes text to the console by moving the cursor first and then printing.
 */
#include "screen/console_text.h"

#include "platform/platform.h"

namespace qvx {

void put_text(int x, int y, const char* text) {
  gotoxy(x, y);
  cprintf("%s", text);
}

void put_char(int x, int y, char c) {
  gotoxy(x, y);
  cprintf("%c", c);
}

void put_blanks(int x, int y, int n) {
  gotoxy(x, y);
  for (int i = 0; i < n; ++i) cprintf("%c", ' ');
}

void put_text(int x, int y, int colour, const char* text) {
  // Nothing sets the former colour back afterwards.
  textcolor(colour);
  put_text(x, y, text);
}

}  // namespace qvx
