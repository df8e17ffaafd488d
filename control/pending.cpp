// Placeholder definitions until program control lands; replaced file by file.
#include "control/control.h"
namespace qvx {
char dtmf_buffer[DTMF_HISTORY + 1];
int dtmf_buffer_pointer = 0;
char temp_dtmf_digit = 0;
int32_t now = 0;
int32_t last_dtmf_call = 0;
int MemoryZeroEmpty = 0;
int tallymeter_present = 0;
int volume_squelch_control_indicator = VOLUME_SELECTED;
// Typed text occupies key_buf[0..pos); pos goes no higher than KEY_BUF - 1, where a terminating
// NUL stays.
char key_buf[KEY_BUF];
int pos = 0;
// 1 while the frequency editor is open; Esc or an accepted frequency returns it to 0, a refused
// one leaves it open.
int entry = 0;
int input_error = 0;
int run() { return 0; }
void display_title() {}
void display_dialog() {}
void select_port() {}
void Initialize() {}
void border() {}
int search_for_product() { return RC_EXIT; }
int Quorvix_direct_frequency_entry() { return RC_EXIT; }
int reads() { return 0; }
void dtmf() {}
int scan_keys() { return 0; }
int Get_serial_digit() { return 0; }
int keyboard_entry() { return 0; }
}  // namespace qvx
