// The page's state from what the program read: the pass reading (or the
// reading so far, between two reads), the link, the notice line, and the
// transmissions the reading's tracker found. Copies only, no heap.
#pragma once

#include "state/pass_reading.h"
#include "web/state.h"

namespace qvx::web {

// The receiver's values of `r` into `s` (every field of the reading's).
void fill_reading(PanelState& s, const PassReading& r);

// The last transmissions, from each pass's reading through the activity
// log's tracker (activity/tracker.h), as the log would write them, with or
// without --log: the newest first, one on the air with no duration yet.
void transmissions_reset();
void transmissions_pass(const PassReading& r);
void transmissions_link_lost(int32_t ticks);
void fill_transmissions(PanelState& s);

}  // namespace qvx::web
