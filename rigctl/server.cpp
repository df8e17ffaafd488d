// Each client has a slot: its protocol state and the bytes read but not yet
// taken, since the protocol holds a line while it waits to be answered and
// the client's order must hold. Every line a client sent is carried out in
// order, also once it has shut its side or gone away: a script that writes
// a change and closes gets the change made, and its answer as long as the
// socket can take it. A slot is given up when its lines are done, or at
// once when the server drops the client (quit, output not read, idle while
// others wait for a place).
//
// Slots are taken lowest first and only those used so far are looked at,
// so the pages of slots never used are never touched.
#include "rigctl/server.h"

#include <cstdio>

#include "control/services.h"
#include "link/link.h"
#include "link/notice_line.h"
#include "platform/platform.h"
#include "rigctl/protocol.h"
#include "screen/notice_place.h"

namespace qvx::rigctl {
namespace {

constexpr int INPUT_BYTES = 1024;
// Lines answered and reads done for one client in one turn, so that a
// client that floods the server cannot hold up the exchange.
constexpr int STEPS_PER_TURN = 16;
constexpr double NOTICE_SECONDS = 5.0;
constexpr double WARNING_SECONDS = 30.0;
// On the notice line, below the activity log's messages, above the search's.
constexpr int SERVER_URGENCY = 30;
constexpr int PEER_MAX = 64;

struct Slot {
  bool used;        // taken: by a connected client, or by the lines of one that went
  int handle;       // 0: the connection is closed and answers are dropped
  bool ended;       // it sends no more: what it sent is carried out, then it is closed
  bool performing;  // its request runs on the receiver now
  uint32_t queued_at;
  int32_t heard_at;  // ticks when it last sent bytes (or connected)
  char peer[PEER_MAX];
  Client proto;
  char input[INPUT_BYTES];
  int input_at;
  int input_len;
};

Slot slots[NET_MAX_CLIENTS];
int slot_limit = CLIENTS_DEFAULT;
int slots_seen = 0;  // slots 0 .. slots_seen - 1 have been used since the start
Answer out;
DtmfLog dtmf_log;
bool answering = false;  // a control phase runs
// What reads are answered from: the state as the last polling pass left
// it, with the changes clients made since. Between passes the shared state
// may hold the frequency editor's typing, so it is not read then.
View view;
uint32_t queue_count = 0;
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

void free_slot(Slot& s) {
  s.used = false;
  s.handle = 0;
  s.ended = false;
  s.performing = false;
  s.input_at = s.input_len = 0;
}

// The server is done with the client: the connection is closed and what
// it sent but is not yet carried out is dropped. A change running keeps
// the slot until it ends.
void drop(Slot& s) {
  if (s.handle) net_close(s.handle);
  s.handle = 0;
  s.ended = true;
  s.input_len = 0;
  if (!s.performing) free_slot(s);
}

void send(Slot& s) {
  if (!s.handle) return;  // gone: the answer has nowhere to go
  services_net_line(s.peer, false, out.text, out.length);  // the trace's one look at the answers
  int r = net_send(s.handle, out.text, out.length);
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

// A change the receiver accepted, as the next pass will read it back.
void note_change(const Change& r) {
  switch (r.kind) {
    case ChangeKind::SET_FREQUENCY:
      view.frequency = static_cast<int32_t>(r.value);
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
    case ChangeKind::NONE:
      break;
  }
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
  return s.handle && !s.ended && !s.performing && !s.proto.ready && !s.proto.queued && s.input_len == 0 &&
         seconds_between(s.heard_at, now) >= IDLE_SECONDS;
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

void respond(Slot& s) {
  services_net_line(s.peer, true, s.proto.line, s.proto.length);  // and at the lines, as they are taken
  switch (answer(s.proto, view, out)) {
    case Outcome::ANSWERED:
      send(s);
      break;
    case Outcome::QUEUED:
      s.queued_at = ++queue_count;
      break;
    case Outcome::QUIT:
      send(s);
      drop(s);
      break;
    case Outcome::NONE:
      break;
  }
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

// Answers the client's lines in order as far as it can now: it stops at a
// line that waits for the end of the pass and when nothing more is read.
// A client that sends no more and has nothing left to carry out is closed.
void serve(Slot& s) {
  for (int step = 0; step < STEPS_PER_TURN && s.used; ++step) {
    if (line_ready(s.proto)) {
      respond(s);
    } else if (s.proto.queued) {  // NOLINT(bugprone-branch-clone): its change, then the rest
      return;
    } else if (s.input_len > 0) {
      size_t n = take(s.proto, s.input + s.input_at, static_cast<size_t>(s.input_len));
      s.input_at += static_cast<int>(n);
      s.input_len -= static_cast<int>(n);
    } else if (s.ended) {
      if (take_end(s.proto)) continue;
      drop(s);
      return;
    } else if (!read_more(s)) {
      return;
    }
  }
}

Slot* oldest_waiting(uint32_t up_to) {
  Slot* oldest = nullptr;
  for (int i = 0; i < slots_seen; ++i) {
    Slot& s = slots[i];
    if (s.used && s.proto.queued && !s.performing && s.queued_at <= up_to &&
        (!oldest || s.queued_at < oldest->queued_at))
      oldest = &s;
  }
  return oldest;
}

void finish_and_send(Slot& s, int rprt) {
  finish(s.proto, rprt, out);
  send(s);
}

bool link_lost_now() { return count >= LINK_LOST; }

// Each command queued before this point runs once, in the order the
// clients sent them; the reads of other clients are answered meanwhile.
int between_passes() {
  uint32_t up_to = queue_count;
  while (Slot* s = oldest_waiting(up_to)) {
    s->performing = true;
    int rprt = link_lost_now() ? RPRT_NOT_REACHABLE : perform(s->proto.change);
    s->performing = false;
    if (rprt == RPRT_OK) note_change(s->proto.change);
    finish_and_send(*s, rprt);
  }
  return link_lost_now() ? RC_TIMEOUT : 0;
}

void link_found(const PassReading& reading) {
  answering = true;
  fill_view(view, reading, answering, &dtmf_log);
}

void pass_done(const PassReading& reading) {
  dtmf_log_pass(dtmf_log, reading.dtmf_digit);
  fill_view(view, reading, answering, &dtmf_log);
}

// The view keeps the last reading, for what is answered in every phase.
void link_lost() {
  answering = false;
  view.answering = false;
  for (int i = 0; i < slots_seen; ++i)
    if (slots[i].used && slots[i].proto.queued) finish_and_send(slots[i], RPRT_NOT_REACHABLE);
}

void free_all() {
  for (int i = 0; i < slots_seen; ++i) free_slot(slots[i]);
  slots_seen = 0;
}

void serve_all() {
  for (int i = 0; i < slots_seen; ++i)
    if (slots[i].used && !slots[i].performing) serve(slots[i]);
}

}  // namespace

void server_start(void (*report)(const char* message), int clients) {
  report_to = report;
  slot_limit = clients < 1 ? 1 : clients > NET_MAX_CLIENTS ? NET_MAX_CLIENTS : clients;
  free_all();
  warning[0] = '\0';
  notice_at = -1;
  answering = false;
  fill_view(view, PassReading{}, answering, &dtmf_log);
  add_service({.exchange_turn = server_turn,
               .link_found = link_found,
               .pass_done = pass_done,
               .between_passes = between_passes,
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
  serve_all();
  if (accept_clients()) serve_all();
}

void server_stop() {
  net_stop();
  free_all();
}

}  // namespace qvx::rigctl
