// The rigctld-compatible server: the protocol's clients on the platform's
// sockets, inside the program's one loop. Reads are answered in the turns
// of the exchange loop from the state the polling keeps current; changes
// run at the next exchange boundary of the pass (control/change_queue.h),
// through the same receiver commands as the panel's keys.
#pragma once

#include "link/notice_line.h"

namespace qvx::rigctl {

constexpr int CLIENTS_DEFAULT = 256;  // clients at once, unless the command line says otherwise
// A client that has sent nothing for this long, with nothing of its own
// waiting, is closed to make room when every place is taken.
constexpr int IDLE_SECONDS = 10;

// Joins the control phase once net_listen has succeeded, keeping up to
// `clients` (1 to NET_MAX_CLIENTS) at once. Its errors go to the notice
// line and, when `report` is given, to `report` as well.
void server_start(void (*report)(const char* message), int clients = CLIENTS_DEFAULT);
// A message for the notice line from the server's first turn on, held
// there longer than its other notes (the caller says it elsewhere itself).
void server_warn(const char* message);
// One turn of the exchange loop: takes new clients and answers every line
// that can be answered now.
void server_turn();
// Closes every client and the listening sockets.
void server_stop();
// The server's source on the notice line. Its messages also go to the
// server's `report` itself, so the program run headless does not echo it.
NoticeSource server_notices();

}  // namespace qvx::rigctl
