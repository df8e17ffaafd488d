// The views beside the panel: which one is shown, the keys they share, and
// the panel drawn whole again when the operator goes back to it.
#include "control/views.h"

#include "control/control.h"
#include "link/link.h"
#include "platform/platform.h"
#include "screen/fields.h"
#include "screen/notice_place.h"
#include "screen/panel.h"

namespace qvx {
namespace {

View views[MAX_VIEWS];
int view_count = 0;
ViewId current = -1;
bool list_shown = false;

// The keys every view shares, after its own in its key list.
constexpr KeyLine SHARED_KEYS[] = {
    {"?  F1", "this list"},
    {"Escape", "back to the panel"},
    {"Ctrl-X", "leave the program"},
};
constexpr int SHARED = sizeof SHARED_KEYS / sizeof SHARED_KEYS[0];

void clear_screen() {
  window(1, 1, SCREEN_COLS, SCREEN_ROWS);
  textbackground(BLACK);
  textcolor(WHITE);
  clrscr();
}

// Drawing ends with the background black: the status line's spinner and
// clock are drawn in the colours in force.
void draw_view(bool whole) {
  if (whole) clear_screen();
  if (views[current].draw) views[current].draw(whole);
  textbackground(BLACK);
  textcolor(WHITE);
}

void draw_key_list() {
  const View& v = views[current];
  KeyLine lines[MAX_KEY_LINES];
  int n = 0;
  for (int i = 0; i < v.key_count && n < MAX_KEY_LINES - SHARED; ++i)
    lines[n++] = {v.keys[i].names, v.keys[i].help};
  for (const KeyLine& k : SHARED_KEYS) lines[n++] = k;
  draw_key_box(v.title, lines, n);
}

// The view goes; what was shown before it comes back.
void leave_view() {
  ViewId id = current;
  current = -1;
  list_shown = false;
  notice_place(NOTICE_ROW, NOTICE_FIRST_COL, NOTICE_WIDTH);
  if (views[id].closed) views[id].closed();
  clear_screen();
  border();
}

bool is_help_key(int key) { return key == '?' || key == KEY_F1; }

}  // namespace

ViewId add_view(const View& view) {
  if (view_count == MAX_VIEWS) return -1;
  views[view_count] = view;
  return view_count++;
}

int view_open(ViewId id) {
  if (id < 0 || id >= view_count || current >= 0) return 0;
  current = id;
  list_shown = false;
  notice_place(views[id].notice_row, NOTICE_FIRST_COL, NOTICE_WIDTH);
  if (views[id].opened) views[id].opened();
  draw_view(true);
  return 0;
}

bool view_shown() { return current >= 0; }

ViewId view_current() { return current; }

bool view_key_list_shown() { return current >= 0 && list_shown; }

// Under its key list the view is not drawn: the list stays whole, and the
// view is drawn whole when it goes.
void view_draw() {
  if (current < 0 || list_shown) return;
  draw_view(false);
}

int view_key_pass() {
  int key = read_kb();
  if (key == 0 || current < 0) return 0;
  if (key == KEY_CTRL_X) return RC_EXIT;
  if (list_shown) {  // the key only closes the list
    list_shown = false;
    draw_view(true);
    return 0;
  }
  if (key == KEY_ESC) {
    view_close();
    return 0;
  }
  if (is_help_key(key)) {
    list_shown = true;
    draw_key_list();
    return 0;
  }
  int result = views[current].key ? views[current].key(key) : VIEW_KEPT;
  if (result == RC_TIMEOUT) return RC_TIMEOUT;
  if (result == VIEW_CLOSE && current >= 0) view_close();
  return 0;
}

void view_close() {
  if (current < 0) return;
  leave_view();
  initialize_screen();
  panel_refresh();
}

void view_close_for_search() {
  if (current >= 0) leave_view();
}

void views_reset() {
  view_count = 0;
  current = -1;
  list_shown = false;
}

}  // namespace qvx
