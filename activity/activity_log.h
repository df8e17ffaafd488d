// The activity log: every transmission heard, with the decoders' findings,
// and the program's own events, appended to a file (--log) as CSV or JSON
// Lines; and the alerts (--alert) that ring the bell when a finished
// transmission's findings match. Fed from the shared state after each
// polling pass: no traffic of its own on the line.
#pragma once

#include "activity/format.h"
#include "link/notice_line.h"

namespace qvx {

// Opens the log file. False with the system's reason in `why` when it
// cannot be opened for appending; nothing is kept then.
bool activity_open(const char* path, LogFormat format, const char** why);
// Joins the control phase and the end of the program (also when a signal
// ends it), and writes the start record. Run once, after activity_open and
// alert_add, and only when there is a file or an alert.
void activity_start();
// Ends a transmission under way, writes the exit record and closes the
// file. Run when the program ends; later calls do nothing.
void activity_finish();

// For the tests: everything as before activity_open.
void activity_reset();

// The log's sources on the notice line: its alerts, and below them what it
// could not write.
NoticeSource activity_alert_notices();
NoticeSource activity_log_notices();

}  // namespace qvx
