// The channel view (the C key of the panel): the channels of one list a
// row each, with their number, name, frequency, mode, tone or code,
// lockout and priority marks, hits and when last heard; the channel the
// scan is on highlighted as it moves; keys to scan, search, watch the
// priority channels, lock out, mark priority, tune, save and switch lists.
// After the lists, a page of the frequencies the search found.
#pragma once

namespace qvx::channels {

// The panel's C key, added to its key table: before the command line is
// read, so that --help lists it.
void channel_view_key();
// Registers the view (control/views.h). Once, at the start.
void channel_view_start();

// What the view's rows show (for the tests): the text of row `row` of the
// list on the screen, from the console.
constexpr int VIEW_FIRST_ROW = 3;
constexpr int VIEW_ROWS = 19;  // rows 3 to 21

void channel_view_reset();

}  // namespace qvx::channels
