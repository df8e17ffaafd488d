// The rigctld-compatible server: the protocol's clients on the platform's
// sockets, inside the program's one loop. Reads are answered in the turns
// of the exchange loop from the state the polling keeps current; changes
// wait for the end of the pass and run where the panel's keys run.
#pragma once

namespace qvx::rigctl {

// Joins the control phase once net_listen has succeeded. Its errors go to
// the notice line and, when `report` is given, to `report` as well.
void server_start(void (*report)(const char* message));
// One turn of the exchange loop: takes new clients and answers every line
// that can be answered now.
void server_turn();
// Closes every client and the listening sockets.
void server_stop();

}  // namespace qvx::rigctl
