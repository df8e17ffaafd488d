// The web panel as a part of the program: main starts it once the command
// line is read; it then takes part in every turn of the exchange loop and
// in the control phase's passes through the service hooks.
#pragma once

#include "activity/record.h"
#include "platform/platform.h"
#include "web/state.h"

namespace qvx::web {

constexpr char DEFAULT_ADDRESS[] = "127.0.0.1";  // this machine only, unless asked
constexpr int DEFAULT_PORT = 8073;

struct WebOptions {
  const char* address;
  int port;
  const WebPassword* password;  // null: no login
  const char* cert_file;        // both or neither: HTTPS
  const char* key_file;
};

// Listens and joins the program's loop (control/services.h): each turn of
// the exchange loop takes the browsers' events, and its exit stops the
// server. The port listened on, or -1 with the reason in `why`.
int web_part_start(const WebOptions& options, char* why, size_t why_size);
// Closes every browser and the listening socket (also the part's at_exit).
void web_part_stop();

// What the page shows of the parts beside it, handed over by main (a part
// reaches no other part's code); each may be null.
struct WebLinks {
  // The band scope's chart while a sweep runs; false when none runs.
  bool (*sweep)(Sweep& out) = nullptr;
  // The hits table's rows, the latest heard first, at most `room`: their
  // count, or -1 when the table has not changed since the last call.
  int (*hits)(Hit* out, int room) = nullptr;
};
void web_part_links(const WebLinks& links);
// A transmission the activity log's tracker finished (its listener's).
void web_part_transmission(const Record& record);

}  // namespace qvx::web
