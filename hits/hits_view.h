// The hits view: the table of this run's transmissions (hits/hits_part.h)
// in the console's rows 1 to 24, a row per frequency and, under a frequency
// opened with Enter, a row per CTCSS tone, DCS code, LTR ID and DTMF
// sequence heard on it; its keys sort it, move the selection, tune the
// receiver to the selected frequency or add it to the autostore list.
//
//   row 1       title: transmissions, frequencies, the order
//   row 2       the columns' names
//   rows 3-22   the table, HITS_LINES rows of it around the selection
//   row 23      the keys (the notice line goes over it)
//   row 24      blank, but for the status line's spinner and clock
//
// The selection stays on its frequency (or on its code row under it) as new
// transmissions reorder the table. Times are UTC, as the activity log's.
#pragma once

#include <cstdint>

#include "control/views.h"
#include "hits/hits_table.h"
#include "link/notice_line.h"

namespace qvx::hits {

constexpr int HITS_FIRST_LINE = 3;
constexpr int HITS_LINES = 20;

// Draws what changed since the last draw: after a transmission was taken
// or a key acted, and always when `whole`.
void draw_hits_view(bool whole);
// The view opens: the selection at the top.
void hits_view_opened();
void hits_view_closed();

enum class HitsAction : uint8_t {
  none,
  up,
  down,
  page_up,
  page_down,
  first,
  last,
  codes,
  sort,
  tune,
  autostore
};
HitsAction hits_action(int code);
// Does it: 0, 1 when the view is to close (the receiver tuned), or
// RC_TIMEOUT. What cannot be done is said on the notice line.
int hits_act(HitsAction action);

// The order shown, and the selected row (its index among the rows).
HitsSort hits_sort();
int hits_selected();

// The view's own lines of its key list (?); the keys all views share
// follow them.
constexpr int HITS_KEY_LINES = 5;
extern const ViewKey HITS_KEYS[HITS_KEY_LINES];

NoticeSource hits_notices();
// For the tests: the view's state as at the start.
void hits_view_reset();

}  // namespace qvx::hits
