/*
 * Turns key codes into actions on the sweep, and the sweep into coloured console cells. Drawing
 * renders the sweep's chart input into one static grid and copies that to the console. A key goes
 * through scope_action() to scope_act(), which calls the sweep and puts a refused zoom or step
 * change on the notice line. Both paths use the same chart size and glyph set, so a cursor step
 * matches the columns drawn.
 */
#include "scope/scope_view.h"

#include <cstdio>

#include "control/view_cells.h"
#include "link/keys.h"
#include "platform/platform.h"
#include "scope/scope_export.h"
#include "scope/scope_notice.h"

namespace qvx::scope {
namespace {

constexpr int VIEW_COLS = CHART_MIN_COLS;
constexpr int VIEW_ROWS = CHART_MIN_ROWS;
static_assert(VIEW_COLS == SCREEN_COLS && VIEW_ROWS == SCREEN_ROWS - 1,
              "the view is the console less its bottom row");

ChartCell grid[VIEW_COLS * VIEW_ROWS];

// Codes outside 'a' to 'z' pass through unchanged, so the special keys still match their cases.
int upper(int code) { return code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code; }

void export_now(const Sweep& sweep) {
  char name[64], text[160];
  // Starts as an empty string, so the refusal prints even if the export sets no reason; snprintf
  // cuts a message longer than the buffer.
  const char* why = "";
  if (scope_export(sweep, wall_time_ms(), name, sizeof name, &why))
    std::snprintf(text, sizeof text, "Band scope: %d points exported to %s", sweep.points(), name);
  else
    std::snprintf(text, sizeof text, "Band scope: no export: %s", why);
  scope_notice(text);
}

}  // namespace

GlyphSet scope_glyph_set() {
  TerminalGlyphs t = terminal_glyphs();
  return glyph_set_for(t.utf8, t.linux_console);
}

// There is no default case, so a compiler that checks enum switches can point out a new style left
// without a colour; until then it would get the light grey of plain text.
int scope_attribute(ChartStyle style) {
  switch (style) {
    case ChartStyle::scale:
      return attribute(CYAN, BLACK);
    case ChartStyle::sweep:
      return attribute(LIGHT_GREEN, BLACK);
    case ChartStyle::peak:
      return attribute(YELLOW, BLACK);
    case ChartStyle::average:
      return attribute(LIGHT_MAGENTA, BLACK);
    case ChartStyle::cursor:
      return attribute(WHITE, BLUE);
    case ChartStyle::marker:
      return attribute(LIGHT_RED, BLACK);
    case ChartStyle::text:
      break;
  }
  return attribute(LIGHT_GREY, BLACK);
}

void draw_scope_view(const Sweep& sweep, const ChannelList* channels, bool whole) {
  render_chart(sweep.chart_input(channels), scope_glyph_set(), VIEW_COLS, VIEW_ROWS, grid);
  for (int row = 1; row <= VIEW_ROWS; ++row)
    for (int col = 1; col <= VIEW_COLS; ++col) {
      // Console cells count from 1 and the grid from 0, row by row: row 2, column 3 is
      // grid[VIEW_COLS + 2].
      const ChartCell& c = grid[(row - 1) * VIEW_COLS + col - 1];
      view_put(col, row, c.ch, scope_attribute(c.style));
    }
  if (whole) view_text(1, SCREEN_ROWS, SCREEN_COLS, "", attribute(LIGHT_GREY, BLACK));
  textcolor(WHITE);
  textbackground(BLACK);
}

const ViewKey SCOPE_KEYS[SCOPE_KEY_LINES] = {
    {"Left  Right", "cursor a column left or right, to its strongest point"},
    {"Home  End", "cursor to the first or the last point"},
    {"S", "cursor to the strongest point"},
    {"Enter  T", "tune the receiver to the cursor and go back to the panel"},
    {"+  -", "zoom in or out around the cursor: half or twice the span"},
    {"[  ]", "a finer or a coarser step"},
    {"C", "clear the peak hold"},
    {"Space  P", "pause or go on sweeping"},
    {"E", "export the traces to quorvix-scope-<time>.csv"},
};

ScopeAction scope_action(int code) {
  switch (upper(code)) {
    case KEY_LEFT:
      return ScopeAction::left;
    case KEY_RIGHT:
      return ScopeAction::right;
    case KEY_HOME:
      return ScopeAction::first;
    case KEY_END:
      return ScopeAction::last;
    case 'S':
      return ScopeAction::strongest;
    case KEY_ENTER:
    case 'T':
      return ScopeAction::tune;
    case '+':
    // Zooms in as well, so that + needs no Shift on keyboards where the two share a key.
    case '=':
      return ScopeAction::zoom_in;
    case '-':
      return ScopeAction::zoom_out;
    case '[':
      return ScopeAction::finer;
    case ']':
      return ScopeAction::coarser;
    case 'C':
      return ScopeAction::clear_peak;
    case ' ':
    case 'P':
      return ScopeAction::pause;
    case 'E':
      return ScopeAction::export_traces;
    default:
      return ScopeAction::none;
  }
}

bool scope_act(ScopeAction action, Sweep& sweep) {
  // The layout takes the glyph set, so it is worked out afresh for each action, with the size
  // draw_scope_view() uses.
  int columns = chart_layout(VIEW_COLS, VIEW_ROWS, scope_glyph_set()).columns();
  switch (action) {
    case ScopeAction::left:
    case ScopeAction::right:
      sweep.move_cursor_columns(action == ScopeAction::left ? -1 : 1, columns);
      break;
    case ScopeAction::first:
    case ScopeAction::last:
      // A move by the full number of points reaches past either end and move_cursor() clamps it:
      // of 100 points, from 40, -60 becomes 0 and 140 becomes 99.
      sweep.move_cursor(action == ScopeAction::first ? -sweep.points() : sweep.points());
      break;
    case ScopeAction::strongest:
      sweep.cursor_to_strongest();
      break;
    case ScopeAction::tune:
      // This only marks the sweep as finishing; the next step() makes the tune, so the loop must
      // go on calling it after the view closes.
      sweep.tune_to_cursor();
      return true;
    case ScopeAction::zoom_in:
      if (!sweep.zoom_in()) scope_notice("Band scope: the span is one step already");
      break;
    case ScopeAction::zoom_out:
      if (!sweep.zoom_out()) scope_notice("Band scope: the span is the whole band already");
      break;
    case ScopeAction::finer:
    case ScopeAction::coarser:
      if (!sweep.change_step(action == ScopeAction::finer ? -1 : 1))
        scope_notice(action == ScopeAction::finer ? "Band scope: no finer step on the cursor's raster"
                                                  : "Band scope: no coarser step within the span");
      break;
    case ScopeAction::clear_peak:
      sweep.clear_peak();
      break;
    case ScopeAction::pause:
      sweep.toggle_pause();
      break;
    case ScopeAction::export_traces:
      export_now(sweep);
      break;
    case ScopeAction::none:
      break;
  }
  return false;
}

}  // namespace qvx::scope
