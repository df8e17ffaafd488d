// The page's WebSockets: a place for each browser, its messages in and
// out, and the events the program takes between turns.
//
// lws calls back while the loop waits, in the middle of an exchange with
// the receiver, so nothing here runs the program's code: a message a
// browser sends waits in its place's inbox (a few, for a browser that
// sends several at once) until web_next_event hands it over; one that
// finds the inbox full is turned away with a refused event later. What the
// program sends waits in the place's outbox, written one message each time
// the socket can take one, from the outbox itself (it has the room lws
// needs before the bytes): lws copies nothing onto the heap. All of it is
// in fixed arrays; a place's pages are touched only once a browser used it.
//
// A message longer than WEB_INPUT_BYTES is not kept but read to its end
// and refused; one that goes on past HARD_INPUT_BYTES is no page's, and
// its connection is closed with status 1009 (message too big).
#include <libwebsockets.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/real/web.h"

namespace qvx {
namespace real {
namespace {

constexpr int INBOX = 4;
constexpr long HARD_INPUT_BYTES = 64L * WEB_INPUT_BYTES;
constexpr int PLACES = WEB_MAX_BROWSERS;
// A handle is round * PLACES + place + 1: it names its place, and a place
// gives a handle again only after this many rounds.
constexpr int HANDLE_ROUNDS = INT_MAX / PLACES - 1;

struct Entry {
  WebEventKind kind;  // message or refused
  int length;
  char text[WEB_INPUT_BYTES];
};

struct Place {
  int handle;      // 0: free
  lws* wsi;        // null once lws has closed the connection
  bool announced;  // the program took its connected event
  bool dropped;    // the program dropped it: no more events, waits for lws to close it
  bool overrun;    // a message was turned away while the inbox was full
  // The message coming in, in pieces.
  bool receiving;
  bool binary;
  bool skipping;  // too long to keep
  int rx_length;
  long rx_total;
  int in_head, in_count;
  int out_head, out_count;
  int out_length[WEB_QUEUE_MESSAGES];
};

// What lws keeps per WebSocket for us (zeroed by lws): which place is its.
struct Link {
  bool bound;
  int place;
};

Place places[PLACES];
Entry inboxes[PLACES][INBOX];
char incoming[PLACES][WEB_INPUT_BYTES];
unsigned char outboxes[PLACES][WEB_QUEUE_MESSAGES][LWS_PRE + WEB_MESSAGE_BYTES];
int round_now = 0;
int next_place = 0;   // where web_next_event looks first, so that each browser has its turn
int handed_out = -1;  // the place whose inbox entry the last event gave
bool output_owed = false;

int index_of(const Place& p) { return static_cast<int>(&p - places); }

Place* find(int handle) {
  if (handle <= 0) return nullptr;
  Place& p = places[(handle - 1) % PLACES];
  return p.handle == handle ? &p : nullptr;
}

void free_place(Place& p) { p = Place{}; }

void kill(Place& p) {
  p.dropped = true;
  p.in_count = 0;
  p.out_count = 0;
  if (!p.wsi) {
    free_place(p);
    return;
  }
  // Outside lws's callbacks a connection cannot be closed by returning -1:
  // this has lws close it at its next look at its timers.
  lws_set_timeout(p.wsi, static_cast<pending_timeout>(PENDING_TIMEOUT_USER_REASON_BASE), LWS_TO_KILL_ASYNC);
  output_owed = true;
}

void put(Place& p, WebEventKind kind, const char* text, int length) {
  if (p.in_count == INBOX) {
    p.overrun = true;
    return;
  }
  Entry& e = inboxes[index_of(p)][(p.in_head + p.in_count) % INBOX];
  e.kind = kind;
  e.length = length;
  std::memcpy(e.text, text, static_cast<size_t>(length));
  ++p.in_count;
}

void refuse(Place& p, const char* why) {
  put(p, WebEventKind::refused, why, static_cast<int>(std::strlen(why)));
}

int establish(lws* wsi, Link* link) {
  for (Place& p : places)
    if (p.handle == 0) {
      free_place(p);
      round_now = round_now % HANDLE_ROUNDS + 1;
      p.handle = round_now * PLACES + index_of(p) + 1;
      p.wsi = wsi;
      link->place = index_of(p);
      link->bound = true;
      return 0;
    }
  return -1;  // upgrade_refusal counts the places: not expected
}

void closed(Link* link) {
  if (!link->bound) return;
  Place& p = places[link->place];
  p.wsi = nullptr;
  if (p.dropped) free_place(p);  // else its gone event is owed
}

// Ends the message coming in: kept, refused or ignored.
void message_end(Place& p) {
  p.receiving = false;
  if (p.binary) {
    refuse(p, "binary message: the page speaks JSON text");
  } else if (p.skipping) {
    char why[80];
    std::snprintf(why, sizeof why, "message of %ld bytes: at most %d are read", p.rx_total, WEB_INPUT_BYTES);
    refuse(p, why);
  } else {
    put(p, WebEventKind::message, incoming[index_of(p)], p.rx_length);
  }
}

int receive(lws* wsi, Link* link, const void* in, size_t len) {
  if (!link->bound) return -1;
  Place& p = places[link->place];
  if (p.dropped) return 0;
  if (!p.receiving) {
    p.receiving = true;
    p.binary = lws_frame_is_binary(wsi);
    p.skipping = false;
    p.rx_length = 0;
    p.rx_total = 0;
  }
  p.rx_total += static_cast<long>(len);
  if (p.rx_total > HARD_INPUT_BYTES) {
    static const char why[] = "message too big";
    lws_close_reason(wsi, LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE,
                     reinterpret_cast<unsigned char*>(const_cast<char*>(why)), sizeof why - 1);
    return -1;
  }
  if (!p.skipping && p.rx_length + static_cast<long>(len) > WEB_INPUT_BYTES) p.skipping = true;
  if (!p.skipping) {
    std::memcpy(incoming[index_of(p)] + p.rx_length, in, len);
    p.rx_length += static_cast<int>(len);
  }
  if (lws_is_final_fragment(wsi)) message_end(p);
  return 0;
}

int writeable(lws* wsi, Link* link) {
  if (!link->bound) return -1;
  Place& p = places[link->place];
  if (p.dropped || p.out_count == 0) return 0;
  int n = p.out_length[p.out_head];
  unsigned char* text = outboxes[index_of(p)][p.out_head] + LWS_PRE;
  if (lws_write(wsi, text, static_cast<size_t>(n), LWS_WRITE_TEXT) < n) return -1;
  p.out_head = (p.out_head + 1) % WEB_QUEUE_MESSAGES;
  if (--p.out_count > 0) lws_callback_on_writable(wsi);
  return 0;
}

void release_handed_out() {
  if (handed_out < 0) return;
  Place& p = places[handed_out];
  handed_out = -1;
  if (p.in_count == 0) return;
  p.in_head = (p.in_head + 1) % INBOX;
  --p.in_count;
}

// The next event of one place, if any.
bool event_of(Place& p, WebEvent& e) {
  if (p.handle == 0 || p.dropped) return false;
  e.browser = p.handle;
  if (!p.announced) {
    p.announced = true;
    e.kind = WebEventKind::connected;
    return true;
  }
  if (p.in_count > 0) {
    const Entry& entry = inboxes[index_of(p)][p.in_head];
    handed_out = index_of(p);
    e = {entry.kind, p.handle, entry.text, entry.length};
    return true;
  }
  if (p.overrun) {
    static const char why[] = "too many messages at once: wait for the answers";
    p.overrun = false;
    e = {WebEventKind::refused, p.handle, why, static_cast<int>(sizeof why - 1)};
    return true;
  }
  if (p.wsi) return false;
  e.kind = WebEventKind::gone;
  free_place(p);
  return true;
}

}  // namespace

int socket_callback(lws* wsi, int reason, void* user, void* in, size_t len) {
  Link* link = static_cast<Link*>(user);
  switch (reason) {
    case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
      // The upgrade's checks once more, for any way into a WebSocket that
      // does not pass LWS_CALLBACK_HTTP_CONFIRM_UPGRADE: only a drop here.
      return upgrade_refusal(wsi) ? 1 : 0;
    case LWS_CALLBACK_ESTABLISHED:
      return link ? establish(wsi, link) : -1;
    case LWS_CALLBACK_CLOSED:
      if (link) closed(link);
      return 0;
    case LWS_CALLBACK_RECEIVE:
      return link ? receive(wsi, link, in, len) : -1;
    case LWS_CALLBACK_SERVER_WRITEABLE:
      return link ? writeable(wsi, link) : -1;
    case LWS_CALLBACK_WSI_DESTROY:
      forget_connection(wsi);
      return 0;
    default:
      return 0;
  }
}

size_t socket_session_bytes() { return sizeof(Link); }

int sockets_in_use() {
  int n = 0;
  for (const Place& p : places) n += p.handle != 0;
  return n;
}

bool sockets_owe_output() { return output_owed; }
void sockets_looked_at() { output_owed = false; }

void sockets_forget() {
  for (Place& p : places) free_place(p);
  next_place = 0;
  handed_out = -1;
  output_owed = false;
}

}  // namespace real

WebEvent web_next_event() {
  using namespace real;
  release_handed_out();
  web_look_if_due();
  WebEvent e{WebEventKind::none, 0, nullptr, 0};
  for (int k = 0; k < PLACES; ++k) {
    int i = (next_place + k) % PLACES;
    if (event_of(places[i], e)) {
      next_place = (i + 1) % PLACES;
      return e;
    }
  }
  return e;
}

int web_send(int browser, const char* text, int length) {
  using namespace real;
  Place* p = find(browser);
  if (!p || p->dropped || !p->wsi) return WEB_GONE;
  if (length < 0 || length > WEB_MESSAGE_BYTES) return WEB_TOO_LONG;
  if (p->out_count == WEB_QUEUE_MESSAGES) {
    kill(*p);
    return WEB_OVERFLOW;
  }
  int slot = (p->out_head + p->out_count) % WEB_QUEUE_MESSAGES;
  std::memcpy(outboxes[index_of(*p)][slot] + LWS_PRE, text, static_cast<size_t>(length));
  p->out_length[slot] = length;
  ++p->out_count;
  lws_callback_on_writable(p->wsi);
  output_owed = true;
  return WEB_SENT;
}

void web_send_all(const char* text, int length) {
  using namespace real;
  for (Place& p : places)
    if (p.handle && p.announced && !p.dropped && p.wsi) web_send(p.handle, text, length);
}

void web_drop(int browser) {
  if (real::Place* p = real::find(browser)) real::kill(*p);
}

}  // namespace qvx
