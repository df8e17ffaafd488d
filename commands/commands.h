// The receiver command set. Every operation writes its request into
// `command`, sets `expected`, runs it through Send_command and judges the
// reply with one of the retry patterns; each returns a result code, as
// listed with it. Common to all: RC_TIMEOUT, the link is lost (for get_id
// and the Tallymeter probe: this one exchange went unanswered);
// RC_RETRIES_EXHAUSTED, four attempts refused (or invalid, for the reads
// that validate); RC_REJECTED, an argument out of range (nothing sent) or
// a reply the command does not allow.
#pragma once

#include <cstdint>

#include "link/codes.h"
#include "link/frame.h"
#include "state/receiver.h"

namespace qvx {

// Identity query, 7F 09: get_id while searching (one exchange, no failure
// accounting, records the firmware version), read_id after a mode switch.
// get_id: RC_FRAME_OK, RC_REJECTED (refused: no identification),
// RC_TIMEOUT. read_id: RC_FRAME_OK, RC_TIMEOUT.
int get_id();
int read_id();

// Switch commands: answered only by FB or FA.
// RC_ACK, RC_RETRIES_EXHAUSTED, RC_REJECTED, RC_TIMEOUT.
int Enable_speaker_audio();
int Disable_speaker_audio();
int Enable_remote_volume_squelch();
int Enable_local_volume_squelch();
int Enable_DCS_mode();
int Enable_LTR_mode();
int Enable_AM_mode();
int Enable_NFM_mode();
int Enable_WFM_mode();
int Enable_scan_mode();
int Disable_scan_mode();
int Store_operating_parameters();
int Enable_tape_recorder();
int Disable_tape_recorder();

// RC_FRAME_OK once switched and the new identity read, RC_RETRIES_EXHAUSTED,
// RC_REJECTED, RC_TIMEOUT.
int Switch_Quorvix_mode();
// RC_ACK for any answer, RC_TIMEOUT for none.
int Check_for_tallymeter();

// Tuning
// RC_ACK, RC_RETRIES_EXHAUSTED, RC_REJECTED (also off the band plan, unsent),
// RC_TIMEOUT.
int Write_frequency(int32_t freq);
// What Write_frequency accepts: the bands and the raster.
bool frequency_tunable(int32_t freq);
// After a tune the receiver acknowledged (the program's own scan, before
// the next read): n_frequency and the frequency's text as a read of it
// would give them. Nothing for a frequency Write_frequency refuses.
void tuned_to(int32_t freq);
// RC_FRAME_OK, RC_RETRIES_EXHAUSTED, RC_TIMEOUT; Read_memory also
// RC_REJECTED for a channel outside 0..99.
int Read_frequency();
int Read_memory(int ml);
// RC_FRAME_OK, RC_REJECTED (a mode byte it does not know),
// RC_RETRIES_EXHAUSTED, RC_TIMEOUT.
int Read_mode();
// RC_FRAME_OK with cellular_capable set, RC_TIMEOUT.
int Check_cellular();

// Status and levels
// Deliberate: 0 once a reply is decoded, not RC_FRAME_OK; otherwise
// RC_RETRIES_EXHAUSTED, RC_TIMEOUT.
int Read_status();
// RC_FRAME_OK, RC_RETRIES_EXHAUSTED, RC_TIMEOUT. A digit above 9 makes a
// reply invalid; the text changes only with a valid one, so after four
// invalid replies it still holds the last value the receiver reported.
int Read_signal_strength();
int Read_volume_setting();
int Read_squelch_setting();
// RC_ACK, RC_RETRIES_EXHAUSTED, RC_REJECTED (also a level outside 0..99,
// unsent), RC_TIMEOUT.
int Write_volume(int value);
int Write_squelch(int value);

// Decoders
// RC_FRAME_OK, RC_RETRIES_EXHAUSTED, RC_TIMEOUT.
int Read_CTCSS();
int Read_DCS();
int Read_LTR_data();
// RC_FRAME_OK with dtmf_digit set, RC_NO_DIGIT, RC_REJECTED (the last
// attempt brought an unknown code), RC_RETRIES_EXHAUSTED, RC_TIMEOUT.
int Read_DTMF_digit();

// The five-byte access code the receiver demands before it changes between
// its native and its emulation command set. It is a setting
// (QUORVIX_ACCESS_CODE, ten hex digits, the bytes in order); without it the
// maker's code applies.
constexpr int ACCESS_CODE_LENGTH = 5;
extern uint8_t access_code[ACCESS_CODE_LENGTH];
// The maker's code again, for the tests and fuzz targets.
void commands_reset();
// Parses `text` (nullptr: keep the default) into access_code. Returns false
// and leaves access_code unchanged when the text is not ten hex digits or a
// byte would break the framing (FD, FE, FF); `why` then says which.
bool set_access_code(const char* text, const char** why);

}  // namespace qvx
