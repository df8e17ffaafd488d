// The scanner in the program: the part that drives the receiver through a
// channel scan, a search or a priority watch (scan/scanner.h decides, this
// part sends), in the polling passes it takes, and lets the normal pass
// run while the scan is stopped on a channel, so that the panel and the
// activity log see the transmission as they always do, with its channel.
#pragma once

#include "commands/frequency_range.h"
#include "link/notice_line.h"
#include "scan/scanner.h"

namespace qvx::channels {

struct ScanSetup {
  ScanSettings settings;
  bool has_range = false;  // --search
  FrequencyRange range;
  bool scan_at_start = false;  // --scan: as soon as the receiver is found
};

// Joins the program's loop (control/services.h). Once, at the start.
void scan_part_start(const ScanSetup& setup);

// A list scan of bank `bank` (or ALL_BANKS), the search of the --search
// range, or a priority watch over every bank; a scan under way ends first.
// False, with the reason, when it cannot begin.
bool scan_begin(ScanKind kind, int bank, const char** why);
// The operator ends the scan (a key, the network): `by` says who, for the
// log. Nothing when none runs.
void scan_end(const char* by);
bool scan_active();
ScanKind scan_kind();
int scan_bank();  // the bank a list scan takes, or ALL_BANKS
const Scanner& scan_engine();
// What the scan last tuned the receiver to (the engine's current target
// is already the next one once a channel's reads are done); nullptr
// before its first tune.
const ScanTarget* scan_tuned();
bool scan_has_range();
const FrequencyRange& scan_range();

// Tunes the receiver to channel `index` of bank `b`: its mode when it
// differs, then its frequency. A scan ends first. 0 once tuned, RC_TIMEOUT,
// or RC_REJECTED with the reason.
int tune_channel(int b, int32_t index, const char** why);
// The same for a frequency of no list (one the search found), in `mode`.
int tune_to(int32_t hz, int mode, const char** why);

// A priority mark was set or cleared: a scan under way takes it at once.
void scan_marks_changed();

NoticeSource scan_notices();
// Everything as before the start (for the tests).
void scan_part_reset();

}  // namespace qvx::channels
