// The transmission tracker: from what each polling pass read, the
// transmissions heard. One starts when the squelch opens and ends when it
// closes, when the receiver is tuned elsewhere, or when the link is lost or
// the program ends while it lasts.
#pragma once

#include <cstdint>

#include "activity/record.h"

namespace qvx {

// What one polling pass found. A text is null when the pass did not read
// it (the squelch closed, the decoder reporting nothing); a text that is
// not of the decoder's form (a read that gave up on invalid data) is
// ignored.
struct Pass {
  int32_t ticks = 0;  // clock() at the end of the pass
  int64_t time_ms = 0;
  bool open = false;  // squelch open
  int32_t hz = 0;
  int mode = 0;
  int device = 0;
  const char* signal = nullptr;  // "85" for -85 dBm
  const char* ctcss = nullptr;
  const char* dcs = nullptr;
  const char* ltr[5] = {};  // area, go-to, home, ID, free
  char digit = 0;           // a DTMF digit collected in this pass; 0: none
};

struct Tracker {
  bool open = false;
  int32_t start_ticks = 0;
  int32_t last_ticks = 0;  // the latest pass
  Record current;          // the transmission under way, while open
};

// Takes one pass. True when it ended a transmission, which is then in
// `done`; a new one may have begun in the same pass (a new frequency).
bool tracker_pass(Tracker& tracker, const Pass& pass, Record& done);
// Ends a transmission under way at `ticks`, for a lost link or the end of
// the program. True when there was one; it is then in `done`.
bool tracker_end(Tracker& tracker, int32_t ticks, Record& done);

}  // namespace qvx
