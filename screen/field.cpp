#include "screen/field.h"

#include <cstring>

#include "platform/platform.h"

namespace qvx {

bool valid_colour(int c) { return (c >= BLACK && c <= WHITE) || (c >= BLINK + BLACK && c <= BLINK + WHITE); }

// The constructor flags a bad colour loudly (blinking, on red) so that a
// wrong constant shows on the panel; Color falls back quietly to white on
// black.
Field::Field(const char* pIncoming, int x, int y, int fore, int back) {
  if (x < 0 || x > 79) x = 0;
  if (y < 0 || y > 25) y = 0;
  if (!valid_colour(fore)) {
    fore = BLINK + WHITE;
    back = RED;
  }
  if (!valid_colour(back)) {
    fore += BLINK;
    back = RED;
  }
  x_location = static_cast<int16_t>(x);
  y_location = static_cast<int16_t>(y);
  fgcolor = static_cast<int16_t>(fore);
  bgcolor = static_cast<int16_t>(back);
  copy_text(pIncoming);
  Show();
}

// The text stays on the screen: labels outlive their drawing routine.
Field::~Field() {}

void Field::copy_text(const char* pIncoming) {
  std::strncpy(incoming, pIncoming, FIELD_TEXT);
  incoming[FIELD_TEXT - 1] = '\0';
}

void Field::Show() {
  gotoxy(x_location, y_location);
  textcolor(fgcolor);
  textbackground(bgcolor);
  cprintf("%s", incoming);
}

// Black on black over the stored text: the cells are blanked, the field
// keeps its text and colours for a later Show.
void Field::Remove() {
  gotoxy(x_location, y_location);
  textcolor(BLACK);
  textbackground(BLACK);
  cprintf("%s", incoming);
}

void Field::Text(const char* pIncoming) {
  Remove();
  copy_text(pIncoming);
  Show();
}

void Field::Color(int fore, int back) {
  if (!valid_colour(fore)) fore = WHITE;
  if (!valid_colour(back)) back = BLACK;
  Remove();
  fgcolor = static_cast<int16_t>(fore);
  bgcolor = static_cast<int16_t>(back);
  Show();
}

// Redraws the key letter of a command hint; the background is the one the
// field's own drawing left current.
void Field::Highlight(char h, int hc) {
  if (h == '\0') return;
  int colour = hc;
  if (!valid_colour(hc)) {
    highlight_color = WHITE;
    colour = WHITE;
  }
  int l = find_highlight_character(h);
  if (l == NOT_FOUND) return;
  x_offset = static_cast<int16_t>(l);
  gotoxy(x_location + l, y_location);
  textcolor(colour);
  cprintf("%c", h);
}

int Field::find_highlight_character(char h) {
  for (int i = 0;; ++i) {
    if (incoming[i] == h) return i;
    if (incoming[i] == '\0') return NOT_FOUND;
  }
}

}  // namespace qvx
