// What the program knows of the receiver: the values the readers decode and
// the texts the panel shows as they stand. Every status flag holds its
// masked bit when set (16 for an open squelch) and 0 when clear.
#pragma once

#include <cstdint>

namespace qvx {

constexpr int DEVICE_NATIVE = 22;     // identity "QVX"
constexpr int DEVICE_EMULATION = 23;  // identity "418", the KT418 command set
constexpr int NRZ_DCS = 28;
constexpr int NRZ_LTR = 29;
constexpr int MODE_NFM = 39;
constexpr int MODE_WFM = 40;
constexpr int MODE_AM = 41;

// Every value back to its start, for the tests and fuzz targets.
void receiver_reset();

// Identity (device search and mode switch)
extern int address;
extern int device;
// The identity a search found is a Quorvix receiver's, in either command set.
inline bool device_identified() { return device == DEVICE_NATIVE || device == DEVICE_EMULATION; }
extern uint8_t id[3];
extern char firmver[4];

extern int mode;
extern int nrz_mode;
extern int scan_mode;
// The receiver scans (the O key, or its own front panel): the keys that
// would tune it away or change its mode are ignored meanwhile.
inline bool scanning() { return scan_mode != 0; }
extern int volume_squelch_control_status;
extern int squelch_status;
extern int ctcss_active;
extern int nrz_active;
extern int dtmf_pending;
extern int dtmf_overrun;
extern int tape_control;
extern int speaker_control;
extern int audio_status;
extern int search_mode;
extern int search_window;
extern int frequency_received;
extern int mode_received;
extern int pipeline_received;
extern int cellular_capable;
extern int32_t n_frequency;

extern char frequency[20];
extern char signal[4];
extern char ctcss[6];
extern char dcs[4];
extern char ltr_area[2];
extern char ltr_goto[3];
extern char ltr_home[3];
extern char ltr_id[4];
extern char ltr_free[3];
// The leading digits of a reading's text up to the first other character,
// as the panel's keys count a level (an invalid read "7:" is 7); `none`
// when it does not start with a digit. Never reads beyond `size`.
int leading_number(const char* text, int size, int none = 0);

// The volume and squelch levels the receiver takes and reports, in steps.
constexpr int LEVEL_MIN = 0;
constexpr int LEVEL_MAX = 99;
extern char volume_setting[4];
extern char squelch_setting[5];
extern char dtmf_digit;

}  // namespace qvx
