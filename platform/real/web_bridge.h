// Debian's libwebsockets inside the program's one wait. See web_bridge.cpp
// for why this takes a poll() of the program's own, and what it relies on.
#pragma once

#include <poll.h>

struct lws_context;

namespace qvx::real {

// Descriptors lws may want watched at once: the listening socket, its
// cancel pipe and the connections (a backstop: lws is told to keep fewer).
constexpr int WEB_BRIDGE_FDS = 48;

struct WebWatch {
  pollfd fds[WEB_BRIDGE_FDS];  // exactly what lws wants watched, and for what
  int count;
  int timeout_ms;  // how long lws may sleep: to its next timer; 0: serve it again at once
  bool captured;   // false: lws did not reach its wait (an lws that works otherwise)
  bool overflow;   // lws watched more than WEB_BRIDGE_FDS descriptors
};

// Runs what is due in lws (its timers, a connection to kill, data that
// TLS holds decrypted) and learns what it would now wait for. Never blocks.
// False when lws reports a fatal error.
bool web_bridge_prepare(lws_context* context, WebWatch& watch);
// After the wait: hands each descriptor of `fds` (a copy of watch.fds with
// the wait's revents) that has something to lws. False on a fatal error.
bool web_bridge_dispatch(lws_context* context, pollfd* fds, int count);
// Calls to poll() the bridge took as lws's wait, and calls passed through
// to the system; for the test that proves the capture still happens.
long web_bridge_captures();
long web_bridge_passes();

}  // namespace qvx::real
