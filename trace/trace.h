// The trace of the line (--trace FILE, '-' for standard error): every frame
// both ways with its time to the microsecond and its decoding, what the
// link finds (bytes dropped before a request, frames passed over, windows
// without a reply, the notices of the search and the device, the link
// found and lost), and every network line in and out, as rigctld's -vvvv
// and the simulator's --trace show theirs: the first thing to look at when
// a real receiver does not answer.
//
//   # quorvix 2.4 trace, started 2026-12-22T12:27:04.123Z; times are seconds since then
//   0.000412 -> 80 E0 7F 09                          identity query
//   0.011301 <- E0 80 7F 09 51 56 58 24 00           identity QVX, firmware 2.4
//   0.218230 ~~ link found: native command set, firmware 2.4
//   1.234567 net< 127.0.0.1:40312 F 146520000
//   1.301002 net> 127.0.0.1:40312 RPRT 0
//
// A part beside the panel: it joins the loop (control/services.h) and only
// looks. Nothing is allocated per frame, and its lines go out when the
// program sleeps on the line (platform.h, trace_line).
#pragma once

namespace qvx {

// Opens the trace and joins the loop; run before the other parts start.
// False, with the reason in `why`, when it cannot be opened.
// `beside_panel`: the program takes the terminal.
bool trace_start(const char* path, bool beside_panel, const char** why);

// Back to the start, for the tests.
void trace_reset();

}  // namespace qvx
