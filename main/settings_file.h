// The settings file: the long options as `key = value` lines, read with
// inih (Debian's libinih), for the options a station gives every run.
//
//   # ~/.config/quorvix/quorvix.conf
//   device = /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0
//   rigctld = 4533
//   log = /var/log/quorvix/activity.csv
//   alert = DTMF=.*911
//   alert = CTCSS=103\.5
//
// A line is a key, '=' and its value, blanks around either ignored; lines
// starting with '#' or ';' are comments, and so is what follows a ';'
// after a blank. There are no sections and no continued lines: a line that
// starts with blanks is a line like any other.
#pragma once

#include <cstddef>
#include <string_view>

namespace qvx {

// One `key = value` line, numbered from 1: false when the key or its
// value is refused (the taker has said why).
using SettingTaker = bool (*)(void* context, int line, const char* key, const char* value);

// Reads the settings in `text`, giving each key and value to `take` in
// the order of the lines, up to the first line refused. Returns 0 when
// every line was taken, or the number of the first line refused; `why`
// then says what is wrong with it, or is "" when `take` refused it.
int parse_settings(std::string_view text, SettingTaker take, void* context, char* why, size_t why_size);

}  // namespace qvx
