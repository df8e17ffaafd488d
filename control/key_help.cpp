// The key list, over the panel on ? or F1 until the next key. The panel
// underneath goes on being polled and refreshed; since the refresh writes
// into the same cells, the list is drawn again after every refresh, before
// the terminal is next brought up to date, and the panel is drawn whole
// again when the list goes.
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
constexpr int KEY_COLUMN = 6;
constexpr int TEXT_COLUMN = 20;

constexpr int KEY_COUNT = PANEL_KEY_ROWS;
constexpr int BOX_BOTTOM = BOX_TOP + KEY_COUNT + 3;

bool shown = false;

// The box in the background colour in force.
void blank_box() {
  for (int row = BOX_TOP; row <= BOX_BOTTOM; ++row) put_blanks(BOX_LEFT, row, BOX_RIGHT - BOX_LEFT + 1);
}

// The box gone and the frame it covered back.
void uncover_frame() {
  textbackground(BLACK);
  blank_box();
  border();
}

void draw_list() {
  textbackground(BLUE);
  textcolor(WHITE);
  blank_box();
  put_text(KEY_COLUMN, BOX_TOP, WHITE, "Keys (letters in upper or lower case)");
  for (int i = 0; i < KEY_COUNT; ++i) {
    char names[32];
    key_names(PANEL_KEYS[i], KeyNames::list, names, sizeof names);
    put_text(KEY_COLUMN, BOX_TOP + 1 + i, YELLOW, names);
    put_text(TEXT_COLUMN, BOX_TOP + 1 + i, WHITE, PANEL_KEYS[i].help);
  }
  put_text(KEY_COLUMN, BOX_BOTTOM, LIGHT_CYAN, "Any key closes this list.");
  textbackground(BLACK);
  textcolor(WHITE);
}

// Everything the list covered: the frame, the fixed texts and the values.
void draw_panel_again() {
  uncover_frame();
  initialize_screen();
  update_display();
}

}  // namespace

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
