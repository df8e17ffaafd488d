// The band scope beside the panel: the sweep engine (scope/sweep.h) driving
// the receiver in place of the polling pass, its view, and the sweep file.
//
// It joins the loop (control/services.h) when main starts it:
// - take_pass: while the engine drives the receiver it takes every pass,
//   one exchange each (a tune or a signal read), so that the view is drawn
//   and the keys are taken between any two; paused or stopped, the normal
//   pass runs;
// - link_found and pass_done: the frequency the receiver is tuned to, where
//   the view's Escape returns it and around which B sweeps; with --sweep,
//   the sweep starts at the link found (once the receiver does not scan);
// - link_lost: a sweep under way ends, and starts again at the next link
//   found;
// - at_exit: the sweep file is closed.
//
// The sweep's range: --sweep's; without it, B sweeps SCOPE_SPAN_HZ around
// the tuned frequency at the finest raster step it lies on, within its
// band. B is taken only while the receiver does not scan (as F).
//
// The settle time. The receiver takes a tune as the request's last byte
// arrives; its acknowledgement (6 bytes) and the signal read's request (7
// bytes) then take 13.5 ms on the 9600-baud line before it reads the
// signal, longer than its synthesizer and detector need (a few
// milliseconds): the engine adds no wait of its own, and a point costs the
// line time of its two exchanges.
#pragma once

#include <cstdint>

#include "commands/frequency_range.h"
#include "scan/channel_list.h"
#include "scope/sweep.h"

namespace qvx::scope {

// B's span around the tuned frequency: 201 points at 5 kHz, a sweep in
// some 8 s.
constexpr int64_t SCOPE_SPAN_HZ = 1'000'000;

struct ScopeSetup {
  bool range_given = false;  // --sweep
  FrequencyRange range;
  bool headless = false;  // no view: the sweeps only go to the file
};

// Adds B to the panel's key table; before the command line is read, so
// that --help lists it. False when the table takes no more.
bool scope_add_key();
// Sets the engine's arrays up, joins the loop and, unless headless,
// registers the view (control/views.h). `loaded` gives the loaded channel
// list to mark (null: none). False when the memory for a sweep is not there.
bool scope_start(const ScopeSetup& setup, const ChannelList* (*loaded)() = nullptr);
bool scope_view_shown();
// The range B sweeps with the receiver tuned to `tuned_hz`: --sweep's, or
// SCOPE_SPAN_HZ around it; false when it is no frequency to sweep around.
bool scope_range_for(int32_t tuned_hz, FrequencyRange& range);
// The B key: opens the view and starts sweeping (not while the receiver
// scans). 0.
int scope_open(int);
Sweep& scope_sweep();

// For the tests: the part as before scope_start.
void scope_reset();

}  // namespace qvx::scope
