// What the control phase keeps besides the receiver's own values, shared by
// the keys that change it and the panel that shows it: the DTMF history, the
// start-up findings, the level selection and the frequency editor's line.
#pragma once

#include <cstdint>

namespace qvx {

// Every value back to its start, for the tests and fuzz targets.
void session_reset();

// DTMF history: the digits heard, a blank in front of one after a pause.
constexpr int DTMF_HISTORY = 69;
extern char dtmf_buffer[DTMF_HISTORY + 1];
extern int dtmf_buffer_pointer;
extern char temp_dtmf_digit;
extern int32_t now;
extern int32_t last_dtmf_call;

// Start-up findings.
extern int MemoryZeroEmpty;
extern int tallymeter_present;

// Which level the arrows change under remote control; the panel puts its
// arrow under that value.
constexpr int VOLUME_SELECTED = '*';
constexpr int SQUELCH_SELECTED = '+';
extern int volume_squelch_control_indicator;

// Step tuning: the step the panel's step keys and the network's step
// commands tune by, in hertz, and whether the panel shows it (only once it
// is used, so that a panel without step tuning looks as it always did).
constexpr int32_t TUNING_STEP_DEFAULT = 5'000;
extern int32_t tuning_step;
extern bool tuning_step_shown;

// The frequency editor's line; `entry` is set while it is open, and the
// panel then leaves the frequency place to it.
constexpr int KEY_BUF = 13;
extern char key_buf[KEY_BUF];
extern int pos;
extern int entry;
extern int input_error;

}  // namespace qvx
