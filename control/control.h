// Program control: title, port dialog, frame, device search, the control
// phase with its polling pass and DTMF history, the command keys and the
// direct frequency entry.
#pragma once

#include <cstdint>

#include "link/codes.h"

namespace qvx {

// Lifecycle and search
int run();  // the program's main: title to exit; returns the exit code
void display_title();
void display_dialog();
void select_port();
void Initialize();
void border();
int search_for_product();

// Control phase
constexpr int DTMF_HISTORY = 69;
extern char dtmf_buffer[DTMF_HISTORY + 1];
extern int dtmf_buffer_pointer;
extern char temp_dtmf_digit;
extern int32_t now;
extern int32_t last_dtmf_call;
extern int MemoryZeroEmpty;
extern int tallymeter_present;

int Quorvix_direct_frequency_entry();
int reads();
void dtmf();

// Command keys
constexpr int VOLUME_SELECTED = '*';
constexpr int SQUELCH_SELECTED = '+';
extern int volume_squelch_control_indicator;
int scan_keys();

// Direct frequency entry
constexpr int KEY_BUF = 13;
extern char key_buf[KEY_BUF];
extern int pos;
extern int entry;
extern int input_error;
int Get_serial_digit();
int keyboard_entry();

// Key codes as scan_kb makes them
constexpr int KEY_ENTER = 13;
constexpr int KEY_ESC = 27;
constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_CTRL_X = 24;
constexpr int KEY_UP = 199;
constexpr int KEY_LEFT = 202;
constexpr int KEY_RIGHT = 204;
constexpr int KEY_DOWN = 207;
constexpr int KEY_PLUS_10 = 133;
constexpr int KEY_MINUS_10 = 136;

}  // namespace qvx
