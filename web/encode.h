// The messages the page is sent, as JSON text into a buffer of the
// caller's (no heap). Each returns the length, or -1 when the message does
// not fit `size` (nothing of it is then to be sent).
//
//   {"type":"state", every field}                      on connect
//   {"type":"update", the fields that changed}         each value at most once a pass
//   {"type":"done","cmd":C[,"id":N]}                   a change carried out
//   {"type":"refused","cmd":C[,"id":N],"message":M}    refused by the program's checks
//   {"type":"error"[,"id":N],"message":M}              not JSON, not a command, a bad argument
//   {"type":"channels","from":F,"total":T,"rows":[...]} a page of the channel list
//
// The fields, as docs/web-panel.md lists them: link, hz, mode,
// squelch_open, signal_dbm, volume, squelch, levels, ctcss, dcs, ltr,
// decoder, dtmf, relay, speaker, receiver_scan, scan, command_set,
// firmware, notice, transmissions, sweep, hits. In an update the sweep's
// points come as {"at":I,"levels":[...]}, those from I on that changed,
// while its range stays; the page keeps the rest.
#pragma once

#include <cstdint>

#include "web/state.h"

namespace qvx::web {

int encode_state(const PanelState& state, char* out, int size);
// 0 when nothing the page shows changed.
int encode_update(const PanelState& was, const PanelState& now, char* out, int size);
// id < 0: the command had none.
int encode_done(const char* command, int64_t id, char* out, int size);
int encode_refused(const char* command, int64_t id, const char* message, char* out, int size);
int encode_error(int64_t id, const char* message, char* out, int size);
int encode_channels(int from, int total, const ChannelRow* rows, int count, char* out, int size);

}  // namespace qvx::web
