// Program control: title, port dialog, frame, device search, the control
// phase with its polling pass and DTMF history, the command keys and the
// direct frequency entry.
#pragma once

#include <cstdint>

#include "link/codes.h"
#include "link/keys.h"
#include "state/session.h"

namespace qvx {

// Lifecycle and search
int run();           // the program's main: title to exit; returns the exit code
int run_headless();  // the same search and control phase on COM1 with nothing drawn
void display_title();
void display_dialog();
void select_port();
void Initialize();
void border();
int search_for_product();

// Control phase
int Quorvix_direct_frequency_entry();
int reads();
void dtmf();

// Command keys
int scan_keys();
// The speaker and tape relay switches of the S and T keys, with their
// panel texts, for remote control: the receiver's result code.
int switch_speaker(bool on);
int switch_tape(bool closed);

// Direct frequency entry
int Get_serial_digit();
int keyboard_entry();
// The editor's band, cellular and raster checks: the message of the first
// that fails, or nullptr when the receiver may be tuned to `hertz`.
const char* frequency_refusal(int64_t hertz);

}  // namespace qvx
