// Each client has a slot: its protocol state and the bytes read but not yet
// taken, since the protocol holds a line while it waits to be answered and
// the client's order must hold. A slot whose command is running belongs to
// that command until it ends, even if its client goes meanwhile; a client
// that goes while its command only waits takes the command with it.
#include "rigctl/server.h"

#include <cstdio>

#include "control/services.h"
#include "link/link.h"
#include "link/notice_line.h"
#include "platform/platform.h"
#include "rigctl/protocol.h"

namespace qvx::rigctl {
namespace {

constexpr int INPUT_BYTES = 1024;
// Lines answered and reads done for one client in one turn, so that a
// client that floods the server cannot hold up the exchange.
constexpr int STEPS_PER_TURN = 16;
constexpr double NOTICE_SECONDS = 5.0;
constexpr int PEER_MAX = 64;

struct Slot {
  int handle;       // 0: no client
  bool performing;  // its request runs on the receiver now
  uint32_t queued_at;
  char peer[PEER_MAX];
  Client proto;
  char input[INPUT_BYTES];
  int input_at;
  int input_len;
};

Slot slots[NET_MAX_CLIENTS];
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

void report(const char* message) {
  notice_set(NOTICE_SERVER, message);
  notice_at = clock();
  if (report_to) report_to(message);
}

void clear_old_notice() {
  if (notice_at < 0 || static_cast<double>(clock() - notice_at) / TICKS_PER_SECOND < NOTICE_SECONDS) return;
  notice_set(NOTICE_SERVER, nullptr);
  notice_at = -1;
}

bool in_use(const Slot& s) { return s.handle != 0 || s.performing; }

void reset(Slot& s) {
  s.handle = 0;
  s.performing = false;
  s.input_at = s.input_len = 0;
  client_reset(s.proto, &dtmf_log);  // a client reads the digits heard from now on
}

// The client has gone or is dropped; a command that runs keeps the slot.
void forget(Slot& s) {
  s.handle = 0;
  if (!s.performing) reset(s);
}

void send(Slot& s) {
  int r = net_send(s.handle, out.text, out.length);
  if (r == NET_SENT) return;
  if (r == NET_OVERFLOW) {
    char message[128];
    std::snprintf(message, sizeof message, "rigctld: client %s dropped: it does not read its answers",
                  s.peer);
    report(message);
  }
  forget(s);
}

void refresh_view() { fill_view(view, answering, &dtmf_log); }

// A change the receiver accepted, as the next pass will read it back.
void note_change(const Request& r) {
  switch (r.action) {
    case Action::SET_FREQUENCY:
      view.frequency = static_cast<int32_t>(r.value);
      break;
    case Action::SET_MODE:
      view.mode = static_cast<int>(r.value);
      break;
    case Action::SET_VOLUME:
      view.volume = static_cast<int>(r.value);
      view.remote_levels = true;
      break;
    case Action::SET_SQUELCH:
      view.squelch = static_cast<int>(r.value);
      view.remote_levels = true;
      break;
    case Action::SET_MUTE:
      view.speaker_on = r.value == 0;
      break;
    case Action::SET_TAPE:
      view.tape_on = r.value != 0;
      break;
    case Action::NONE:
      break;
  }
}

void accept_clients() {
  for (int handle; (handle = net_accept()) != 0;) {
    if (handle == NET_REFUSED) {
      char message[128];
      std::snprintf(message, sizeof message, "rigctld: a client turned away: %d connected already",
                    NET_MAX_CLIENTS);
      report(message);
      continue;
    }
    Slot* free_slot = nullptr;
    for (Slot& s : slots)
      if (!in_use(s)) free_slot = &s;
    // Every place taken while a client that went away still has its
    // change running.
    if (!free_slot) {
      net_close(handle);
      continue;
    }
    reset(*free_slot);
    free_slot->handle = handle;
    std::snprintf(free_slot->peer, sizeof free_slot->peer, "%s", net_peer(handle));
  }
}

void respond(Slot& s) {
  switch (answer(s.proto, view, out)) {
    case Step::ANSWERED:
      send(s);
      break;
    case Step::QUEUED:
      s.queued_at = ++queue_count;
      break;
    case Step::QUIT:
      send(s);
      if (s.handle) net_close(s.handle);
      forget(s);
      break;
    case Step::NONE:
      break;
  }
}

// While its command waits or runs the client is only watched for going
// away; what it sends meanwhile is kept for later, as far as there is room.
void watch(Slot& s) {
  if (s.input_len > 0) return;
  int n = net_read(s.handle, s.input, INPUT_BYTES);
  if (n < 0) forget(s);
  if (n > 0) {
    s.input_at = 0;
    s.input_len = n;
  }
}

// Answers the client's lines in order as far as it can now: it stops at a
// line that waits for the end of the pass and when nothing more is read.
void serve(Slot& s) {
  for (int step = 0; step < STEPS_PER_TURN && s.handle; ++step) {
    if (line_ready(s.proto)) {
      respond(s);
    } else if (s.proto.queued) {
      watch(s);
      return;
    } else if (s.input_len > 0) {
      size_t n = take(s.proto, s.input + s.input_at, static_cast<size_t>(s.input_len));
      s.input_at += static_cast<int>(n);
      s.input_len -= static_cast<int>(n);
    } else {
      int n = net_read(s.handle, s.input, INPUT_BYTES);
      if (n < 0) forget(s);
      if (n <= 0) return;
      s.input_at = 0;
      s.input_len = n;
    }
  }
}

Slot* oldest_waiting(uint32_t up_to) {
  Slot* oldest = nullptr;
  for (Slot& s : slots)
    if (s.handle && s.proto.queued && !s.performing && s.queued_at <= up_to &&
        (!oldest || s.queued_at < oldest->queued_at))
      oldest = &s;
  return oldest;
}

void finish_and_send(Slot& s, int rprt) {
  finish(s.proto, rprt, out);
  if (s.handle)
    send(s);
  else
    reset(s);
}

bool link_lost_now() { return count >= LINK_LOST; }

// Each command queued before this point runs once, in the order the
// clients sent them; the reads of other clients are answered meanwhile.
int between_passes() {
  uint32_t up_to = queue_count;
  while (Slot* s = oldest_waiting(up_to)) {
    s->performing = true;
    int rprt = link_lost_now() ? RPRT_NOT_REACHABLE : perform(s->proto.request);
    s->performing = false;
    if (rprt == RPRT_OK) note_change(s->proto.request);
    finish_and_send(*s, rprt);
  }
  return link_lost_now() ? RC_TIMEOUT : 0;
}

void link_found() {
  dtmf_log_reset(dtmf_log);
  answering = true;
  refresh_view();
}

void pass_done() {
  dtmf_log_pass(dtmf_log);
  refresh_view();
}

void link_lost() {
  answering = false;
  refresh_view();
  for (Slot& s : slots)
    if (s.handle && s.proto.queued) finish_and_send(s, RPRT_NOT_REACHABLE);
}

}  // namespace

void server_start(void (*report)(const char* message)) {
  report_to = report;
  for (Slot& s : slots) reset(s);
  dtmf_log_reset(dtmf_log);
  refresh_view();
  add_service({link_found, pass_done, between_passes, link_lost});
}

void server_turn() {
  clear_old_notice();
  accept_clients();
  for (Slot& s : slots) {
    if (s.performing && s.handle)
      watch(s);
    else if (s.handle)
      serve(s);
  }
}

void server_stop() {
  net_stop();
  for (Slot& s : slots) reset(s);
}

}  // namespace qvx::rigctl
