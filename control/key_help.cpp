// The key list, over the panel on ? and F1 until the next key, and the
// box it is drawn in, which a view's own key list (control/views.h) uses
// too. The panel underneath goes on being polled and refreshed; since the
// refresh writes into the same cells, the list is drawn again after every
// refresh, before the terminal is next brought up to date, and the panel
// is drawn whole again when the list goes.
#include "control/control.h"
#include "control/panel_keys.h"
#include "link/link.h"
#include "platform/platform.h"
#include "screen/console_text.h"
#include "screen/panel.h"

namespace qvx {

namespace {

// The box covers the panel whole, between the frame's sides, from the
// command hints' first row down.
constexpr int BOX_LEFT = 2;
constexpr int BOX_RIGHT = 78;
constexpr int BOX_TOP = 5;
// The box ends above the status line's row, whose clock the link draws on
// every exchange; a short list still reaches the DTMF row, the panel's last.
constexpr int BOX_LAST = 23;
constexpr int PANEL_LAST = 22;
constexpr int KEY_COLUMN = BOX_LEFT + 4;
constexpr int TEXT_COLUMN = BOX_LEFT + 18;

bool shown = false;

struct Box {
  int top, bottom;
};

// Under the title row, a row for each line, then up to two blank rows and
// the closing hint; moved up when the lines would not fit below row 5.
Box box_for(int lines) {
  int top = BOX_TOP + lines + 1 <= BOX_LAST ? BOX_TOP : BOX_LAST - lines - 1;
  if (top < 2) top = 2;
  int bottom = top + lines + 3;
  if (bottom < PANEL_LAST) bottom = PANEL_LAST;
  return {top, bottom > BOX_LAST ? BOX_LAST : bottom};
}

// The box in the background colour in force.
void blank_box(Box box) {
  for (int row = box.top; row <= box.bottom; ++row) put_blanks(BOX_LEFT, row, BOX_RIGHT - BOX_LEFT + 1);
}

int panel_lines() {
  int n = panel_key_row_count();
  return n < MAX_KEY_LINES ? n : MAX_KEY_LINES;
}

// The box gone and the frame it covered back.
void uncover_frame() {
  textbackground(BLACK);
  blank_box(box_for(panel_lines()));
  border();
}

void draw_list() {
  static char names[MAX_KEY_LINES][32];
  KeyLine lines[MAX_KEY_LINES];
  int n = panel_lines();
  for (int i = 0; i < n; ++i) {
    key_names(panel_key_row(i), KeyNames::list, names[i], sizeof names[i]);
    lines[i] = {names[i], panel_key_row(i).help};
  }
  draw_key_box("Keys (letters in upper or lower case)", lines, n);
}

// Everything the list covered: the frame, the fixed texts and the values.
void draw_panel_again() {
  uncover_frame();
  initialize_screen();
  panel_refresh();
}

}  // namespace

void draw_key_box(const char* title, const KeyLine* lines, int line_count) {
  int n = line_count < MAX_KEY_LINES ? line_count : MAX_KEY_LINES;
  Box box = box_for(n);
  textbackground(BLUE);
  textcolor(WHITE);
  blank_box(box);
  put_text(KEY_COLUMN, box.top, WHITE, title);
  for (int i = 0; i < n && box.top + 1 + i < box.bottom; ++i) {
    put_text(KEY_COLUMN, box.top + 1 + i, YELLOW, lines[i].names);
    put_text(TEXT_COLUMN, box.top + 1 + i, WHITE, lines[i].help);
  }
  put_text(KEY_COLUMN, box.bottom, LIGHT_CYAN, "Any key closes this list.");
  textbackground(BLACK);
  textcolor(WHITE);
}

int key_help_open() {
  shown = true;
  draw_list();
  return 0;
}

void key_help_reset() { shown = false; }

bool key_help_shown() { return shown; }

// The next key only closes the list; it does nothing else.
int key_help_pass() {
  if (read_kb() == 0) {
    draw_list();
    return 0;
  }
  shown = false;
  draw_panel_again();
  return 0;
}

// The control phase ended under the list: the frame it covered comes back,
// and the search blanks the rest.
void key_help_close() {
  if (!shown) return;
  shown = false;
  uncover_frame();
}

}  // namespace qvx
