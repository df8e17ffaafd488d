// One record of the activity log: a transmission heard, or an event of the
// program's life (start, exit, link found or lost, records lost, a scan
// started or stopped, a frequency a search found).
#pragma once

#include <cstdint>

#include "state/channel_tag.h"
#include "state/session.h"

namespace qvx {

enum class Event { transmission, link_lost, link_found, start, exit, records_lost, scan, found };

// What a scan record is of: a scan of the channel lists, the search of a
// range, a priority watch.
enum class ScanWhat : uint8_t { none, list, search, priority };

// Digits kept per transmission: as many as the panel's history holds.
constexpr int RECORD_DTMF = DTMF_HISTORY;
// A scan record's detail (what it scans, why it stopped) is kept to this
// many bytes, NUL included, cut before a character that would not fit.
constexpr int RECORD_DETAIL = 128;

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
  // transmission: the channel the receiver was on (state/channel_tag.h);
  // found: the channel it became in the autostore list. -1: none.
  int32_t channel = -1;
  char name[CHANNEL_NAME_BYTES] = {};  // transmission: the channel's name
  ScanWhat scan = ScanWhat::none;      // scan, found
  bool scan_stop = false;              // scan: it stopped (else it started)
  char detail[RECORD_DETAIL] = {};     // scan: what it scans, or why it stopped
};

}  // namespace qvx
