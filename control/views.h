// Full-screen views beside the panel: a part (the channel lists, the band
// scope, ...) registers a view with its hooks and adds a row to the panel's
// key table (control/panel_keys.h) whose action opens it. While a view is
// shown:
//
// - the polling passes go on as before (the normal pass, or a part's taken
//   pass), but the panel's refresh does not draw: the view's draw hook runs
//   in its place, after each pass;
// - every key goes to the view's key hook, but for three that the views
//   share: Escape goes back to the panel, ? shows the view's own keys over
//   it until the next key, and Ctrl-X leaves the program as on the panel;
// - the notice line (link/notice_line.h) moves to the view's notice row;
// - the status line's spinner (column 3) and clock (columns 70-77) stay on
//   row 24, where the link draws them on every exchange: a view leaves
//   those cells to them and ends its drawing with the background black.
//
// A view has the 80x24 cells of rows 1 to 24 (row 25, the frame's bottom,
// is left out on a terminal of 24 rows); on a smaller terminal the
// platform shows its notice instead, and after a resize it draws the
// console's cells, and so the view, again. Closing a view draws the panel
// whole again, and the notice line goes back to its place on the panel.
// The view closes when the control phase ends (the link is lost).
#pragma once

namespace qvx {

// What a view's key hook returns, besides RC_TIMEOUT (the link is lost,
// which ends the control phase).
constexpr int VIEW_KEPT = 0;   // the view stays
constexpr int VIEW_CLOSE = 1;  // back to the panel

// One line of the view's key list (?): the keys' names and what they do.
struct ViewKey {
  const char* names;  // "Up  Down", "Enter"
  const char* help;
};

struct View {
  // The view is opened: its own set-up (optional). draw(true) follows.
  void (*opened)() = nullptr;
  // Draws the view: whole (after opening, after its key list, after a
  // redraw of the screen), or only what changed since the last draw (after
  // each pass). It may not exchange.
  void (*draw)(bool whole) = nullptr;
  // One key that is not Escape, ? or Ctrl-X: VIEW_KEPT, VIEW_CLOSE or
  // RC_TIMEOUT. It may exchange with the receiver.
  int (*key)(int code) = nullptr;
  // The view is closed: by Escape, by its key hook, or when the control
  // phase ends (optional).
  void (*closed)() = nullptr;
  const ViewKey* keys = nullptr;  // its key list, for ?; the shared keys are added to it
  int key_count = 0;
  const char* title = "";  // the key list's heading: "Channel view"
  int notice_row = 23;     // where the notice line goes while the view is shown
};

using ViewId = int;
constexpr int MAX_VIEWS = 4;
// Registers a view; its id, or -1 when MAX_VIEWS are registered. Once,
// when the part starts.
ViewId add_view(const View& view);
// Opens view `id` (from the action of a panel key): 0. An id that names
// no view does nothing.
int view_open(ViewId id);
bool view_shown();
// The view shown, or -1.
ViewId view_current();
bool view_key_list_shown();  // its key list is over it

// The control phase's side.
// After each pass, instead of the panel's refresh.
void view_draw();
// One key, while a view is shown: 0, RC_EXIT (Ctrl-X) or RC_TIMEOUT.
int view_key_pass();
// Closes the view shown (from a part: a view that has nothing more to
// show) and draws the panel whole again.
void view_close();
// The control phase ended under a view: it closes, and the frame comes
// back for the search, which blanks the rest.
void view_close_for_search();
// No view registered or shown (for the tests and fuzz targets).
void views_reset();

}  // namespace qvx
