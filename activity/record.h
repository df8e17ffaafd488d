// One record of the activity log: a transmission heard, or an event of the
// program's life (start, exit, link found or lost, records lost).
#pragma once

#include <cstdint>

#include "state/session.h"

namespace qvx {

enum class Event { transmission, link_lost, link_found, start, exit, records_lost };

// Digits kept per transmission: as many as the panel's history holds.
constexpr int RECORD_DTMF = DTMF_HISTORY;

struct Record {
  Event event = Event::start;
  int64_t time_ms = 0;          // UTC; the start of a transmission
  int32_t duration_ticks = -1;  // clock ticks; -1: no duration
  bool tuned = false;           // frequency and mode known
  int32_t hz = 0;
  int mode = 0;          // MODE_NFM, MODE_WFM, MODE_AM
  int signal_count = 0;  // readings of the signal strength
  int signal_best = 0;   // strongest, as the receiver gives it: 85 for -85 dBm
  int32_t signal_sum = 0;
  char ctcss[6] = {};     // as read: "100.0", "67.0", "06.7"; "" when none decoded
  char dcs[4] = {};       // "023"
  char ltr_area[2] = {};  // the five LTR values, all set or all ""
  char ltr_goto[3] = {};
  char ltr_home[3] = {};
  char ltr_id[4] = {};
  char ltr_free[3] = {};
  char dtmf[RECORD_DTMF + 1] = {};
  int device = 0;  // DEVICE_NATIVE, DEVICE_EMULATION; 0 unknown
  int lost = 0;    // records_lost: how many could not be written
};

}  // namespace qvx
