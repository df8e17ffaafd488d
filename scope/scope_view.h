// The band scope's view: the chart (scope/chart.h) of the sweep under way in
// the console's rows 1 to 24, written cell by cell through the glyph plane
// (platform.h console_put_glyph), in the glyph set the terminal shows
// (braille; blocks on the Linux console; ascii without UTF-8); and its keys.
// The status line's cells on row 24 are left to it.
//
// Colours only help: the traces are told apart by their glyphs (a terminal
// without colours, NO_COLOR), the cursor's column in reverse video there.
#pragma once

#include "control/views.h"
#include "scope/chart.h"
#include "scope/sweep.h"

namespace qvx::scope {

// The chart of `sweep`, with `channels` (may be null) marked, into the
// console: only the cells that differ from what it shows, and the bottom
// row (25) blanked when `whole`.
void draw_scope_view(const Sweep& sweep, const ChannelList* channels, bool whole);
// The glyph set for the terminal in use.
GlyphSet scope_glyph_set();
// The console attribute of a chart style.
int scope_attribute(ChartStyle style);

// What a key of the view does, besides Escape (back), ? (the key list) and
// Ctrl-X (leave), which all views share.
enum class ScopeAction : uint8_t {
  none,
  left,
  right,
  first,
  last,
  strongest,
  tune,
  zoom_in,
  zoom_out,
  finer,
  coarser,
  clear_peak,
  pause,
  export_traces
};
ScopeAction scope_action(int code);
// Does it to `sweep`; true when the view is to close (the tune to the
// cursor). What cannot be done is said on the notice line.
bool scope_act(ScopeAction action, Sweep& sweep);

// The view's own lines of its key list (?), in the order it shows them;
// the keys all views share follow them.
constexpr int SCOPE_KEY_LINES = 9;
extern const ViewKey SCOPE_KEYS[SCOPE_KEY_LINES];

}  // namespace qvx::scope
