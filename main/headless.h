// The program without a terminal: what the panel would show goes to
// standard error instead, one line per event with its UTC time, and a stop
// request ends the program through its own exit.
#pragma once

namespace qvx {

// Joins the program's loop (control/services.h) for its link found and
// lost lines and, each turn of the exchange loop, the notices that changed
// and a stop request; `path` is the serial device searched on, for those
// lines.
void headless_start(const char* path);
// One turn of the exchange loop: notices that changed, a stop request.
void headless_turn();
// One line on standard error: "2026-12-22T12:00:00Z quorvix: <message>",
// its control characters shown as ^J, ^M, ^[; it never waits for the
// stream (platform.h, error_line).
void headless_report(const char* message);

}  // namespace qvx
