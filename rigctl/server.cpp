// Each client has a slot: its protocol state and the bytes read but not yet
// taken, since the protocol holds a line while it waits to be answered and
// the client's order must hold. Every line a client sent is carried out in
// order, also once it has shut its side or gone away: a script that writes
// a change and closes gets the change made, and its answer as long as the
// socket can take it. A slot is given up when its lines are done, or at
// once when the server drops the client (quit, output not read, idle while
// others wait for a place).
//
// A turn serves each client in its turn: what it sent is answered until
// its input is used up, a change or a read has to wait, or a write's worth
// of answers is gathered, which then goes out in one write. A client with
// input left over makes the loop's next wait look without sleeping.
//
// Slots are taken lowest first and only those used so far are looked at,
// so the pages of slots never used are never touched.
#include "rigctl/server.h"

#include <cstdio>

#include "control/change_queue.h"
#include "control/memory.h"
#include "control/services.h"
#include "link/link.h"
#include "link/notice_line.h"
#include "platform/platform.h"
#include "rigctl/memory_scan.h"
#include "rigctl/protocol.h"
#include "screen/notice_place.h"

namespace qvx::rigctl {
namespace {

constexpr int INPUT_BYTES = 4096;
// Reads from one client in one turn, so that a client that floods the
// server cannot hold up the exchange; its answers are bounded by `out`.
constexpr int READS_PER_TURN = 4;
constexpr double NOTICE_SECONDS = 5.0;
constexpr double WARNING_SECONDS = 30.0;
// On the notice line, below the activity log's messages, above the search's.
constexpr int SERVER_URGENCY = 30;
constexpr int PEER_MAX = 64;

struct Slot {
  bool used;             // taken: by a connected client, or by the lines of one that went
  int handle;            // 0: the connection is closed and answers are dropped
  bool ended;            // it sends no more: what it sent is carried out, then it is closed
  bool performing;       // its change runs on the receiver now
  bool waiting;          // a read waits for the state to be found
  uint32_t waited_view;  // view_serial when it began to wait
  int32_t wait_since;    // ticks, then
  int32_t heard_at;      // ticks when it last sent bytes (or connected)
  char peer[PEER_MAX];
  Client proto;
  char input[INPUT_BYTES];
  int input_at;
  int input_len;
};

Slot slots[NET_MAX_CLIENTS];
int slot_limit = CLIENTS_DEFAULT;
int slots_seen = 0;  // slots 0 .. slots_seen - 1 have been used since the start
Answer out;          // the answers of the client being served, for one write
DtmfLog dtmf_log;
Phase phase = Phase::FINDING;
int32_t first_turn_at = -1;  // ticks of the server's first turn, while finding
// What reads are answered from: the state as the last reading left it,
// with the changes clients made since. Between passes the shared state
// may hold the frequency editor's typing, so it is not read then.
View view;
uint32_t view_serial = 0;  // counts the view's fills, for the reads that wait
// Changes made inside a pass: its reading may have been taken before them.
Change made_in_pass[CHANGE_KINDS];  // by ChangeKind
void (*report_to)(const char*) = nullptr;
int32_t notice_at = -1;  // ticks when the notice line got our message
double notice_seconds = NOTICE_SECONDS;
char warning[NOTICE_WIDTH + 1];  // for the notice line at the first turn

void show(const char* message, double seconds) {
  notice_set(server_notices(), message);
  notice_at = clock();
  notice_seconds = seconds;
}

void report(const char* message) {
  show(message, NOTICE_SECONDS);
  if (report_to) report_to(message);
}

void update_notice() {
  if (warning[0]) {
    show(warning, WARNING_SECONDS);
    warning[0] = '\0';
  }
  if (notice_at < 0 || seconds_between(notice_at, clock()) < notice_seconds) return;
  notice_set(server_notices(), nullptr);
  notice_at = -1;
}

uint32_t tag_of(const Slot& s) { return static_cast<uint32_t>(&s - slots); }

void free_slot(Slot& s) {
  s.used = false;
  s.handle = 0;
  s.ended = false;
  s.performing = false;
  s.waiting = false;
  s.input_at = s.input_len = 0;
}

void change_done(uint32_t tag, const Change& change, const ChangeResult& result);

// The server is done with the client: the connection is closed and what
// it sent but is not yet carried out is dropped. A change running keeps
// the slot until it ends.
void drop(Slot& s) {
  if (s.handle) net_close(s.handle);
  s.handle = 0;
  s.ended = true;
  s.input_len = 0;
  if (s.proto.queued && !change_queue_cancel(tag_of(s), change_done)) s.performing = true;
  if (!s.performing) free_slot(s);
}

// What `out` holds goes to the client in one write.
void send(Slot& s) {
  int length = out.length;
  out.length = 0;
  if (!s.handle || length == 0) return;                // gone: the answer has nowhere to go
  services_net_line(s.peer, false, out.text, length);  // the trace's one look at the answers
  int r = net_send(s.handle, out.text, length);
  if (r == NET_SENT) return;
  if (r == NET_OVERFLOW) {
    char message[128];
    std::snprintf(message, sizeof message, "rigctld: client %s dropped: it does not read its answers",
                  s.peer);
    report(message);
    drop(s);
    return;
  }
  s.handle = 0;  // gone: what it sent is still carried out
  s.ended = true;
}

void note_channel(int32_t number) {
  MemoryChannel ch;
  if (!memory().channel || !memory().channel(number, &ch)) return;
  view.frequency = ch.hz;
  view.mode = ch.mode;
  view.channel = number;
}

// A change the receiver accepted, as the next pass will read it back.
void note_change(const Change& r) {
  switch (r.kind) {
    case ChangeKind::SET_FREQUENCY:
      view.frequency = static_cast<int32_t>(r.value);
      view.channel = -1;  // tuned off the lists' channels
      break;
    case ChangeKind::SET_MEMORY:
      note_channel(static_cast<int32_t>(r.value));
      break;
    case ChangeKind::SCAN:
    case ChangeKind::STEP:  // noted as the frequency it tuned to
      break;
    case ChangeKind::SET_MODE:
      view.mode = static_cast<int>(r.value);
      break;
    case ChangeKind::SET_VOLUME:
      view.volume = static_cast<int>(r.value);
      view.remote_levels = true;
      break;
    case ChangeKind::SET_SQUELCH:
      view.squelch = static_cast<int>(r.value);
      view.remote_levels = true;
      break;
    case ChangeKind::SET_MUTE:
      view.speaker_on = r.value == 0;
      break;
    case ChangeKind::SET_TAPE:
      view.tape_on = r.value != 0;
      break;
    case ChangeKind::SET_LEVEL_CONTROL:  // the web panel's, not a client's
    case ChangeKind::SET_DECODER:
    case ChangeKind::LOCKOUT:
    case ChangeKind::NONE:
      break;
  }
}

// The change has run: its client gets the answer, and the view what the
// receiver now holds, also over a reading of this pass taken before it.
void change_done(uint32_t tag, const Change& change, const ChangeResult& result) {
  Slot& s = slots[tag];
  s.performing = false;
  int rprt = rprt_of(result);
  if (rprt == RPRT_OK) {
    // A step is known by where it went.
    Change made = change.kind == ChangeKind::STEP ? Change{ChangeKind::SET_FREQUENCY, stepped_to()} : change;
    note_change(made);
    if (change_queue_inside_pass()) made_in_pass[static_cast<int>(made.kind)] = made;
  }
  out.length = 0;
  finish(s.proto, rprt, out);
  send(s);
}

Slot* free_place() {
  for (int i = 0; i < slot_limit; ++i)
    if (!slots[i].used) {
      if (i >= slots_seen) slots_seen = i + 1;
      return &slots[i];
    }
  return nullptr;
}

// A client that has sent nothing for a while and waits for no answer.
bool idle(const Slot& s, int32_t now) {
  return s.handle && !s.ended && !s.performing && !s.waiting && !s.proto.ready && !s.proto.queued &&
         s.input_len == 0 && seconds_between(s.heard_at, now) >= IDLE_SECONDS;
}

// Every place is taken: the client idle longest gives its place up.
Slot* make_room() {
  int32_t now = clock();
  Slot* idlest = nullptr;
  for (int i = 0; i < slots_seen; ++i)
    if (slots[i].used && idle(slots[i], now) && (!idlest || slots[i].heard_at < idlest->heard_at))
      idlest = &slots[i];
  if (!idlest) return nullptr;
  char message[128];
  std::snprintf(message, sizeof message, "rigctld: idle client %s closed to make room (%d s idle)",
                idlest->peer, static_cast<int>(seconds_between(idlest->heard_at, now)));
  report(message);
  drop(*idlest);
  return idlest;
}

void turn_away(int handle) {
  if (handle != NET_REFUSED) net_close(handle);
  char message[128];
  std::snprintf(message, sizeof message, "rigctld: a client turned away: %d connected already", slot_limit);
  report(message);
}

void occupy(Slot& s, int handle) {
  free_slot(s);
  s.used = true;
  s.handle = handle;
  s.heard_at = clock();
  client_reset(s.proto, &dtmf_log);  // a client reads the digits heard from now on
  std::snprintf(s.peer, sizeof s.peer, "%s", net_peer(handle));
}

// True when a client was taken.
bool accept_clients() {
  bool taken = false;
  for (int handle; (handle = net_accept()) != 0;) {
    Slot* s = handle == NET_REFUSED ? nullptr : free_place();
    if (!s && handle != NET_REFUSED) s = make_room();
    if (s)
      occupy(*s, handle);
    else
      turn_away(handle);
    taken = taken || s != nullptr;
  }
  return taken;
}

// A whole line taken from the client, for the trace, before it is answered.
void trace_line(const Slot& s) {
  if (s.proto.ready) services_net_line(s.peer, true, s.proto.line, s.proto.length);
}

// More bytes from the client; false when none wait now.
bool read_more(Slot& s) {
  int n = net_read(s.handle, s.input, INPUT_BYTES);
  if (n == 0) return false;
  if (n < 0) {
    s.ended = true;
    if (n == NET_GONE) s.handle = 0;
    return true;
  }
  s.heard_at = clock();
  s.input_at = 0;
  s.input_len = n;
  return true;
}

enum class Step : uint8_t { GO_ON, STOP, MORE_LATER, GONE };

// What answer() said, for the serving loop.
Step after(Slot& s, Outcome outcome) {
  switch (outcome) {
    case Outcome::ANSWERED:
    case Outcome::NONE:
      return Step::GO_ON;
    case Outcome::FULL:
      return Step::MORE_LATER;
    case Outcome::QUEUED:
      if (change_queue_put(s.proto.change, change_done, tag_of(s))) return Step::STOP;
      finish(s.proto, RPRT_REFUSED, out);  // no room: refused, as the receiver would
      return Step::GO_ON;
    case Outcome::WAITING:
      if (!s.waiting) s.wait_since = clock();
      s.waiting = true;
      s.waited_view = view_serial;
      return Step::STOP;
    case Outcome::QUIT:
      send(s);
      drop(s);
      return Step::GONE;
  }
  return Step::STOP;
}

// One step of serving the client: a line answered as far as it goes, or
// bytes taken into a line, or bytes read.
Step serve_step(Slot& s, int& reads) {
  if (line_ready(s.proto)) return after(s, answer(s.proto, view, out));
  if (s.proto.queued) return Step::STOP;
  if (s.input_len > 0) {
    size_t n = take(s.proto, s.input + s.input_at, static_cast<size_t>(s.input_len));
    s.input_at += static_cast<int>(n);
    s.input_len -= static_cast<int>(n);
    trace_line(s);
    return Step::GO_ON;
  }
  if (s.ended) {
    if (take_end(s.proto)) {
      trace_line(s);
      return Step::GO_ON;
    }
    send(s);
    drop(s);
    return Step::GONE;
  }
  if (reads == READS_PER_TURN) return Step::MORE_LATER;
  ++reads;
  return read_more(s) ? Step::GO_ON : Step::STOP;
}

// Answers the client's lines in order as far as it can now. A client that
// sends no more and has nothing left to carry out is closed.
void serve(Slot& s) {
  out.length = 0;
  int reads = 0;
  Step step;
  do {
    step = serve_step(s, reads);
  } while (step == Step::GO_ON);
  if (step == Step::GONE) return;
  if (step == Step::MORE_LATER) net_more_to_serve();
  send(s);
}

// A waiting read is asked again once the view has been filled anew, or
// when it has waited long enough: it then answers what it can.
bool may_go_on(Slot& s) {
  if (!s.waiting) return true;
  bool waited_out = seconds_between(s.wait_since, clock()) >= WAIT_SECONDS;
  if (s.waited_view == view_serial && !waited_out) return false;
  s.waiting = false;
  s.proto.gave_up = waited_out;
  return true;
}

void serve_all() {
  for (int i = 0; i < slots_seen; ++i) {
    Slot& s = slots[i];
    if (s.used && !s.performing && may_go_on(s)) serve(s);
  }
}

void refill(const PassReading& reading) {
  fill_view(view, reading, phase, &dtmf_log);
  ++view_serial;
}

// Not found within a second of the first turn: the receiver counts as
// lost, and what waited for it is answered so.
void watch_finding() {
  if (phase != Phase::FINDING) return;
  if (first_turn_at < 0) first_turn_at = clock();
  if (seconds_between(first_turn_at, clock()) < WAIT_SECONDS) return;
  phase = view.phase = Phase::LOST;
  ++view_serial;
}

void link_found(const PassReading& reading) {
  phase = reading.start_up ? Phase::STARTING : Phase::ANSWERING;
  refill(reading);
}

// The reading, then the changes made in the pass after its reads began.
void pass_done(const PassReading& reading) {
  dtmf_log_pass(dtmf_log, reading.dtmf_digit);
  phase = Phase::ANSWERING;
  refill(reading);
  for (Change& c : made_in_pass) {
    note_change(c);
    c = {};
  }
}

// The view keeps the last reading, for what is answered in every phase.
void link_lost() {
  phase = view.phase = Phase::LOST;
  ++view_serial;
}

void free_all() {
  for (int i = 0; i < slots_seen; ++i) free_slot(slots[i]);
  slots_seen = 0;
}

}  // namespace

void server_start(void (*report)(const char* message), int clients) {
  report_to = report;
  slot_limit = clients < 1 ? 1 : clients > NET_MAX_CLIENTS ? NET_MAX_CLIENTS : clients;
  free_all();
  change_queue_reset();
  warning[0] = '\0';
  notice_at = -1;
  phase = Phase::FINDING;
  first_turn_at = -1;
  for (Change& c : made_in_pass) c = {};
  refill(PassReading{});
  add_service({.exchange_turn = server_turn,
               .link_found = link_found,
               .pass_done = pass_done,
               .link_lost = link_lost,
               .at_exit = server_stop});
}

NoticeSource server_notices() {
  static const NoticeSource notices = notice_source(SERVER_URGENCY, false);
  return notices;
}

void server_warn(const char* message) { std::snprintf(warning, sizeof warning, "%s", message); }

// The clients are served before new ones are taken, so that a client that
// has just left frees its place for them; a new client's first line is
// answered in the same turn.
void server_turn() {
  update_notice();
  watch_finding();
  serve_all();
  if (accept_clients()) serve_all();
}

void server_stop() {
  net_stop();
  free_all();
  change_queue_reset();
}

}  // namespace qvx::rigctl
