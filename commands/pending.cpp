// Placeholder definitions until the command set lands; replaced file by file.
#include "commands/commands.h"
namespace qvx {
int address = 0;
int device = 0;
// No room for a terminator: identity.cpp copies and compares exactly sizeof id bytes, so this is
// not a C string and its size must stay three.
uint8_t id[3];
// Two digits, the point and the terminator: a version byte of 0x12 reads "1.2".
char firmver[4];
int mode = MODE_NFM;
int nrz_mode = NRZ_DCS;
// Without initialisers these still start at zero, as objects of static storage duration do.
int scan_mode, volume_squelch_control_status, squelch_status, ctcss_active, nrz_active, dtmf_pending,
    dtmf_overrun, tape_control, speaker_control, audio_status, search_mode, search_window, frequency_received,
    mode_received, pipeline_received, cellular_capable;
int32_t n_frequency = 0;
char frequency[20];
char signal[4];
// Holds "ddd.d" and its terminator. Reply bytes 08 85 give "088.5", which Read_CTCSS then shifts
// to "88.5".
char ctcss[6];
char dcs[4];
// Each LTR field is its digit count plus one, and take_ltr writes the terminator into the last
// element.
char ltr_area[2];
char ltr_goto[3];
char ltr_home[3];
char ltr_id[4];
char ltr_free[3];
char volume_setting[4];
char squelch_setting[5];
char dtmf_digit = 0;
// The same bytes as FACTORY_CODE in commands/mode_switch.cpp.
uint8_t access_code[ACCESS_CODE_LENGTH] = {0x4B, 0x54, 0x34, 0x31, 0x38};
// Leaves both access_code and the reason pointer untouched, so a caller has no reason text to
// read.
bool set_access_code(const char*, const char**) { return true; }
// commands.h lists RC_TIMEOUT as a result of every operation from here on, so callers follow their
// ordinary no-answer path.
int get_id() { return RC_TIMEOUT; }
int read_id() { return RC_TIMEOUT; }
int Enable_speaker_audio() { return RC_TIMEOUT; }
int Disable_speaker_audio() { return RC_TIMEOUT; }
int Enable_remote_volume_squelch() { return RC_TIMEOUT; }
int Enable_local_volume_squelch() { return RC_TIMEOUT; }
int Enable_DCS_mode() { return RC_TIMEOUT; }
int Enable_LTR_mode() { return RC_TIMEOUT; }
int Enable_AM_mode() { return RC_TIMEOUT; }
int Enable_NFM_mode() { return RC_TIMEOUT; }
int Enable_WFM_mode() { return RC_TIMEOUT; }
int Enable_scan_mode() { return RC_TIMEOUT; }
int Disable_scan_mode() { return RC_TIMEOUT; }
int Store_operating_parameters() { return RC_TIMEOUT; }
int Enable_tape_recorder() { return RC_TIMEOUT; }
int Disable_tape_recorder() { return RC_TIMEOUT; }
int Switch_Quorvix_mode() { return RC_TIMEOUT; }
// For the accessory this means absent, not a lost link.
int Check_for_tallymeter() { return RC_TIMEOUT; }
int Write_frequency(int32_t) { return RC_TIMEOUT; }
int Read_frequency() { return RC_TIMEOUT; }
int Read_memory(int) { return RC_TIMEOUT; }
int Read_mode() { return RC_TIMEOUT; }
int Check_cellular() { return RC_TIMEOUT; }
// Zero would not do as a neutral value here, since Read_status uses it to report a decoded reply.
int Read_status() { return RC_TIMEOUT; }
int Read_signal_strength() { return RC_TIMEOUT; }
int Read_volume_setting() { return RC_TIMEOUT; }
int Read_squelch_setting() { return RC_TIMEOUT; }
int Write_volume(int) { return RC_TIMEOUT; }
int Write_squelch(int) { return RC_TIMEOUT; }
int Read_CTCSS() { return RC_TIMEOUT; }
int Read_DCS() { return RC_TIMEOUT; }
int Read_LTR_data() { return RC_TIMEOUT; }
int Read_DTMF_digit() { return RC_TIMEOUT; }
}  // namespace qvx
