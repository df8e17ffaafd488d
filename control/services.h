// The one way a part beside the panel (the network server, the activity
// log, the program run headless; the scanner and the band sweep to come)
// takes part in the program's loop: it joins with add_service() when it
// starts, giving the hooks it needs, each optional. Control knows none of
// the parts; it runs the hooks of every part that joined, in the order the
// parts joined (main starts them: the network server, the activity log,
// the headless part), at these places:
//
//   exchange_turn   each turn of the exchange loop, whenever an exchange
//                   waits on the line (search and control phase alike)
//   exchange_step   each step of an exchange: its request, its reply or
//                   time-out, a frame passed over (link/link.h)
//   net_line        a line a network client sent, or an answer to one
//   link_found      a control phase starts: the start-up's reads are done
//   take_pass       before each polling pass: a part may make the pass's
//                   exchanges itself (the first that takes it has it)
//   between_reads   between two reads of the polling pass
//   pass_done       a polling pass is done: what it read
//   between_passes  after the pass's key
//   link_lost       the control phase ended by a lost link
//   at_exit         the program ends, also when a signal ends it
//   operator_tunes  the operator tunes the receiver himself (the F key,
//                   a step key, a network client's frequency): a part
//                   that drives the receiver (a scan) stops first
//   panel_drawn     the panel's refresh is done: a part's own place on it
//   note            another part said what it did (a scan started or
//                   stopped, a frequency found), for the activity log
//
// A hook that may exchange with the receiver returns 0, or RC_TIMEOUT once
// the link is lost, which ends the control phase.
#pragma once

#include <cstdint>

#include "link/link.h"
#include "state/pass_reading.h"

namespace qvx {

// What a part says it did, for the others (the activity log records it).
enum class NoteKind : uint8_t {
  scan_started,
  scan_stopped,
  found,  // a search found a frequency active, the first time this run
};
// A scan of the channel lists, a search of a range, a priority watch.
enum class ScanScope : uint8_t { list, search, priority };
struct PartNote {
  NoteKind kind = NoteKind::scan_started;
  ScanScope scope = ScanScope::list;
  int64_t time_ms = 0;      // UTC
  int32_t hz = 0;           // found: the frequency
  int mode = 0;             // found: its mode (MODE_NFM, MODE_WFM, MODE_AM)
  int32_t channel = -1;     // found: its channel in the autostore list; -1: none
  const char* detail = "";  // scan_started: what is scanned; scan_stopped: why it stopped
};

// What take_pass returns, besides RC_TIMEOUT.
constexpr int PASS_NOT_TAKEN = 0;  // the normal polling pass runs
constexpr int PASS_TAKEN = 1;      // the part made this pass's exchanges; refresh, editor and keys still run
// The part made this pass's exchanges, its last (the band scope's tune
// back): a change asked after it no longer comes between a part's exchanges.
constexpr int PASS_TAKEN_LAST = 2;

struct Service {
  void (*exchange_turn)() = nullptr;                   // take new input, answer what can be answered now
  void (*exchange_step)(ExchangeStep, int) = nullptr;  // the frame's length; the bytes in command, response
  // A client's line (`in`) or an answer (`length` bytes of `text`, one or
  // more lines), with the client's "ADDRESS:PORT".
  void (*net_line)(const char* peer, bool in, const char* text, int length) = nullptr;
  void (*link_found)(const PassReading&) = nullptr;  // what the start-up read
  int (*take_pass)() = nullptr;                      // a PASS_ value above or RC_TIMEOUT
  int (*between_reads)() = nullptr;                  // 0 or RC_TIMEOUT
  void (*pass_done)(const PassReading&) = nullptr;   // what the normal pass read (a pass taken gives none)
  int (*between_passes)() = nullptr;                 // remote changes; 0 or RC_TIMEOUT
  void (*link_lost)() = nullptr;
  void (*at_exit)() = nullptr;  // last records into files; run once
  void (*operator_tunes)() = nullptr;
  void (*panel_drawn)() = nullptr;
  void (*note)(const PartNote&) = nullptr;
};

constexpr int MAX_SERVICES = 12;
// False when MAX_SERVICES have joined already.
bool add_service(const Service& service);
// No part joined (for the tests and fuzz targets).
void remove_services();

// The control phase's and the program's end's side: each runs the hook of
// every part that has it, in the order they joined.
void services_exchange_turn();
void services_exchange_step(ExchangeStep step, int length);
// The network server's side: what a client sent and what it was answered.
void services_net_line(const char* peer, bool in, const char* text, int length);
void services_link_found(const PassReading& reading);
int services_take_pass();  // the first part's PASS_TAKEN, PASS_TAKEN_LAST or RC_TIMEOUT, else PASS_NOT_TAKEN
// Whether a part made the last pass's exchanges itself (the band sweep):
// it drives the receiver, and a change from elsewhere (a network client's
// tune) would land between two of its exchanges.
bool services_pass_taken();
int services_between_reads();  // the first RC_TIMEOUT, else 0
void services_pass_done(const PassReading& reading);
int services_between_passes();  // the first RC_TIMEOUT, else 0
void services_link_lost();
// The operator's tune (a key, a network client): run before it is sent.
void services_operator_tunes();
void services_panel_drawn();
// A part's note, to every part that takes notes (the one that says it too).
void services_note(const PartNote& note);
// Also what a signal's end runs (platform_at_quit); later calls do nothing.
void services_at_exit();

}  // namespace qvx
