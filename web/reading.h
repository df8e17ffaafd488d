// The page's state from what the program read: the pass reading (or the
// reading so far, between two reads) and the transmissions the activity
// log's tracker finished. Copies only, no heap.
#pragma once

#include "activity/record.h"
#include "state/pass_reading.h"
#include "web/state.h"

namespace qvx::web {

// The receiver's values of `r` into `s` (every field of the reading's).
void fill_reading(PanelState& s, const PassReading& r);

// The last WEB_TRANSMISSIONS transmissions the tracker finished, as the log
// writes them (with or without --log), the newest first.
void transmissions_reset();
void transmissions_take(const Record& r);
void fill_transmissions(PanelState& s);

}  // namespace qvx::web
