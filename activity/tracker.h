// The transmission tracker: from what each polling pass read, the
// transmissions heard. One starts when the squelch opens and ends when it
// closes, when the receiver is tuned elsewhere, or when the link is lost or
// the program ends while it lasts.
#pragma once

#include <cstdint>

#include "activity/record.h"
#include "state/pass_reading.h"

namespace qvx {

struct Tracker {
  bool open = false;
  int32_t start_ticks = 0;
  int32_t last_ticks = 0;  // the latest pass
  Record current;          // the transmission under way, while open
};

// Takes what one polling pass read. A text the pass did not read is "";
// one that is not of the decoder's form (a read that gave up on invalid
// data) is ignored. True when it ended a transmission, which is then in
// `done`; a new one may have begun in the same pass (a new frequency).
bool tracker_pass(Tracker& tracker, const PassReading& pass, Record& done);
// Ends a transmission under way at `ticks`, for a lost link or the end of
// the program. True when there was one; it is then in `done`.
bool tracker_end(Tracker& tracker, int32_t ticks, Record& done);

}  // namespace qvx
