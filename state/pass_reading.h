// One reading of the receiver: what one polling pass read, taken once
// after its reads and handed to every part beside the panel
// (control/services.h), so that no part re-derives it from the shared
// state, where the readers leave their texts standing when they read
// nothing and the frequency editor borrows n_frequency between passes.
//
// The start-up's reads give one too, before the first pass: its frequency
// is the one the start-up read (its read of memory channel 0 borrows
// n_frequency until the first pass), 0 when that read failed, and it has
// no signal, level, decoder or DTMF reading, since the start-up reads none.
#pragma once

#include <cstdint>

#include "state/channel_tag.h"
#include "state/session.h"

namespace qvx {

struct PassReading {
  bool start_up = false;  // the start-up's reading, not a pass's
  int32_t ticks = 0;      // clock() when the reads were done
  int64_t time_ms = 0;    // UTC, then
  int device = 0;         // DEVICE_NATIVE or DEVICE_EMULATION (state/receiver.h)
  char firmware[4] = {};
  int32_t frequency = 0;  // hertz
  int mode = 0;           // MODE_NFM, MODE_WFM or MODE_AM
  bool squelch_open = false;
  char signal[4] = {};  // "85" for -85 dBm; "" when not read in this pass (squelch closed)
  int volume = 0;       // LEVEL_MIN..LEVEL_MAX, as the level keys count the texts
  int squelch = 0;
  bool remote_levels = false;  // volume and squelch under computer control
  bool speaker_on = false;
  bool tape_on = false;
  bool scanning = false;
  bool cellular = false;  // receives the cellular bands
  int decoder = 0;  // the data decoder the status names: NRZ_DCS or NRZ_LTR (state/receiver.h); 0 unknown
  // The decoders' texts as read in this pass; "" for each not read (the
  // squelch closed, the status showing no tone or no data of its kind).
  char ctcss[6] = {};
  char dcs[4] = {};
  char ltr_area[2] = {};
  char ltr_goto[3] = {};
  char ltr_home[3] = {};
  char ltr_id[4] = {};
  char ltr_free[3] = {};
  char dtmf_digit = 0;               // the DTMF digit this pass collected; 0: none
  char dtmf[DTMF_HISTORY + 1] = {};  // the panel's DTMF history after the pass (the D key clears it)
  // The channel the receiver is on, when the program tuned it there and it
  // is still on its frequency (state/channel_tag.h): -1 and "" otherwise.
  int32_t channel = -1;
  char name[CHANNEL_NAME_BYTES] = {};
};

}  // namespace qvx
