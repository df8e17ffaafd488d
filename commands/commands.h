// The receiver command set. Every operation writes its request into
// `command`, sets `expected`, runs it through Send_command and judges the
// reply with one of the retry patterns; each returns a result code.
#pragma once

#include <cstdint>

#include "link/codes.h"
#include "link/frame.h"
#include "state/receiver.h"

namespace qvx {

// Identity query, 7F 09: get_id while searching (one exchange, no failure
// accounting, records the firmware version), read_id after a mode switch.
int get_id();
int read_id();

// Switch commands: answered only by FB or FA.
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

int Switch_Quorvix_mode();
int Check_for_tallymeter();

// Tuning
int Write_frequency(int32_t freq);
// What Write_frequency accepts: the bands and the raster.
bool frequency_tunable(int32_t freq);
int Read_frequency();
int Read_memory(int ml);
int Read_mode();
int Check_cellular();

// Status and levels
int Read_status();
int Read_signal_strength();
int Read_volume_setting();
int Read_squelch_setting();
int Write_volume(int value);
int Write_squelch(int value);

// Decoders
int Read_CTCSS();
int Read_DCS();
int Read_LTR_data();
int Read_DTMF_digit();

// The five-byte access code the receiver demands before it changes between
// its native and its emulation command set. It is a setting
// (QUORVIX_ACCESS_CODE, ten hex digits, the bytes in order); without it the
// maker's code applies.
constexpr int ACCESS_CODE_LENGTH = 5;
extern uint8_t access_code[ACCESS_CODE_LENGTH];
// Parses `text` (nullptr: keep the default) into access_code. Returns false
// and leaves access_code unchanged when the text is not ten hex digits or a
// byte would break the framing (FD, FE, FF); `why` then says which.
bool set_access_code(const char* text, const char** why);

}  // namespace qvx
