// What the page shows, as one value: the panel's readings and the
// program's own state, in plain fields the encoder turns into JSON. The
// web part (web/web_part.cpp) fills it from the pass reading, the reading
// so far and what main hands over of the other parts; nothing else of the
// program knows it.
#pragma once

#include <cstdint>

#include "state/receiver.h"
#include "state/session.h"

namespace qvx::web {

constexpr int WEB_TEXT = 80;           // a name, the notice line's message
constexpr int WEB_TRANSMISSIONS = 10;  // the activity log's last
constexpr int WEB_HITS = 20;           // rows of the hits table
constexpr int WEB_SWEEP_POINTS = 400;  // points of the band scope's chart (its widest view)
constexpr int16_t WEB_NO_LEVEL = INT16_MIN;

enum class Link : uint8_t { searching, connected, lost };
enum class ProgramScan : uint8_t { off, scan, search };

// The LTR decoder's five values, all set or all "".
struct Ltr {
  char area[2];
  char go_to[3];
  char home[3];
  char id[4];
  char free[3];
};

struct Transmission {
  int64_t start_ms;  // UTC
  int32_t hz;
  int mode;             // MODE_NFM, MODE_WFM, MODE_AM
  int32_t duration_ms;  // -1: still on the air
  bool has_signal;
  int peak_dbm;  // -85
  char ctcss[6];
  char dcs[4];
  char ltr_id[4];
  char dtmf[DTMF_HISTORY + 1];
};

struct Hit {
  int32_t hz;
  char name[WEB_TEXT];  // the loaded channel on it, "" when none
  int32_t hits;
  int32_t airtime_ms;
  int64_t last_ms;  // UTC, the end of the latest
  bool has_signal;
  int peak_dbm;
};

struct Sweep {
  bool running;
  int32_t low_hz;
  int32_t step_hz;
  int points;                              // up to WEB_SWEEP_POINTS
  int16_t level_tenths[WEB_SWEEP_POINTS];  // tenths of a dBm (-855: -85.5 dBm); WEB_NO_LEVEL: not read
};

struct PanelState {
  Link link;
  int32_t hz;  // 0: not known yet
  int mode;    // MODE_NFM, MODE_WFM, MODE_AM; 0: not known
  bool squelch_open;
  bool has_signal;     // the meter reads
  int signal_dbm;      // -85
  int volume;          // 0..99
  int squelch;         // 0..99
  bool levels_remote;  // the computer has the levels (R); false: the front panel's knobs (L)
  char ctcss[6];       // "100.0"; "" none decoded
  char dcs[4];         // "023"
  Ltr ltr;
  bool decoder_ltr;  // the data decoder reads LTR; false: DCS
  char dtmf[DTMF_HISTORY + 1];
  bool relay;    // the tape relay closed
  bool speaker;  // on
  bool receiver_scan;
  ProgramScan program_scan;
  int32_t channel;  // the channel the program's scan is on; 0: none
  char channel_name[WEB_TEXT];
  bool kt418;  // the KT418 command set; false: the native one
  char firmware[8];
  char notice[WEB_TEXT + 1];
  int transmission_count;
  Transmission transmissions[WEB_TRANSMISSIONS];  // the newest first
  Sweep sweep;
  int hit_count;
  Hit hits[WEB_HITS];
};

// A row of the channel list, for the page's list of channels to tune.
struct ChannelRow {
  int32_t number;
  int32_t hz;
  int mode;
  char name[WEB_TEXT];
  bool locked_out;
};

}  // namespace qvx::web
