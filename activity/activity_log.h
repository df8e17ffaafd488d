// The activity log: every transmission heard, with the decoders' findings,
// and the program's own events, appended to a file (--log) as CSV or JSON
// Lines; and the alerts (--alert) that ring the bell when a finished
// transmission's findings match. Fed from each polling pass's reading: no
// traffic of its own on the line. Every transmission its tracker finishes
// also goes to a listener (the hits view), whether or not a file is
// written.
#pragma once

#include "activity/format.h"
#include "link/notice_line.h"

namespace qvx {

// Opens the log file. False with the system's reason in `why` when it
// cannot be opened for appending; nothing is kept then.
bool activity_open(const char* path, LogFormat format, const char** why);
// Joins the control phase and the end of the program (also when a signal
// ends it), and writes the start record when there is a file. Run once,
// after activity_open, alert_add and activity_listen; without a file, an
// alert or a listener it has nothing to do.
void activity_start();
// Who gets each finished transmission as it ends (null: nobody).
void activity_listen(void (*listener)(const Record& transmission));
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
