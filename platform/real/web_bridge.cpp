// How lws 4.1 takes part in the program's one ppoll() without a thread or
// a wait of its own.
//
// Why: the documented way to share a wait with lws is its external poll
// support (LWS_CALLBACK_ADD_POLL_FD and the others, telling the program
// which descriptors to watch for what). Debian builds libwebsockets 4.1.6
// without LWS_WITH_EXTERNAL_POLL, so those callbacks are compiled out, and
// its lws_service_adjust_timeout() neither runs lws's timers nor says when
// the next is due. What lws wants watched (its descriptors, each with
// POLLOUT only while it has output, and without POLLIN while it holds a
// connection back) lives in a private array that it hands to one function
// only: poll(2), called once in lws_service(), with the time to its next
// timer as timeout.
//
// How: the program defines poll() itself. A function of the executable
// comes before libc's in the dynamic linker's search, so libwebsockets.so's
// calls to poll() reach this one (check: `nm -D quorvix | grep ' poll$'`
// shows it defined). web_bridge_prepare() arms a capture and calls
// lws_service(context, 0): lws runs its due timers (keep-alive and
// handshake timeouts, pings, connections to kill, deferred frees) and any
// service it owes without a descriptor (TLS data already decrypted), then
// calls poll(); the capture copies the descriptors, events and timeout,
// answers "nothing ready" at once, and lws returns. The program then waits
// in its own ppoll() on its descriptors and these, for no longer than lws's
// timeout, and hands what was seen to lws_service_fd() (dispatch).
//
// What it relies on, in lws 4.1 (lib/plat/unix/unix-service.c and
// unix-sockets.c): the wait is one poll(pt->fds, count, timeout) call per
// lws_service(), with at least two descriptors (a listening socket and the
// cancel pipe); its other calls of poll() are one-descriptor probes with a
// zero timeout (the accept loop, a check for a choked socket), which must
// really look and are passed through here like every call made while the
// capture is not armed. A later lws that waited otherwise would stop
// reaching the capture: the platform test
// WebServer.LwsWaitIsCapturedWithItsDescriptorsAndTimeout
// (tests/platform/web_server_test.cpp) fails then, at once and plainly (no
// descriptors captured), the build refuses an lws other than 4.1 and the
// package pins libwebsockets17 below 4.2 for that reason. Rebuilding lws
// with LWS_WITH_EXTERNAL_POLL would be the way out.
//
// Every other poll() of the process (the network server's look at its
// sockets, a library's) reaches ppoll() through here, which waits alike.
#include "platform/real/web_bridge.h"

#include <libwebsockets.h>
#include <time.h>

namespace qvx::real {
namespace {

WebWatch* capture_into = nullptr;  // armed: lws's next wait is copied here
long captures = 0;
long passes = 0;

bool is_probe(nfds_t count, int timeout) { return count == 1 && timeout == 0; }

int capture(pollfd* fds, nfds_t count, int timeout) {
  WebWatch& w = *capture_into;
  capture_into = nullptr;
  w.captured = true;
  w.overflow = count > static_cast<nfds_t>(WEB_BRIDGE_FDS);
  w.count = w.overflow ? WEB_BRIDGE_FDS : static_cast<int>(count);
  for (int i = 0; i < w.count; ++i) w.fds[i] = {fds[i].fd, fds[i].events, 0};
  for (nfds_t i = 0; i < count; ++i) fds[i].revents = 0;
  // A negative timeout (no timer at all) does not happen with a server,
  // whose housekeeping timer runs every 30 s; taken as "no limit".
  w.timeout_ms = timeout < 0 ? INT32_MAX : timeout;
  ++captures;
  return 0;  // nothing ready: lws returns without serving a descriptor
}

}  // namespace

bool web_bridge_prepare(lws_context* context, WebWatch& watch) {
  watch.count = 0;
  watch.timeout_ms = 0;
  watch.captured = false;
  watch.overflow = false;
  capture_into = &watch;
  // A timeout of 0 makes lws compute the time to its next timer and pass
  // that to poll(); -1 would make it pass 0.
  int rc = lws_service(context, 0);
  capture_into = nullptr;
  if (!watch.captured) watch.timeout_ms = 0;  // not expected; look again soon rather than never
  return rc >= 0;
}

bool web_bridge_dispatch(lws_context* context, pollfd* fds, int count) {
  for (int i = 0; i < count; ++i) {
    if (!fds[i].revents) continue;
    // lws clears revents of what it served; 1 means the connection closed,
    // which is no error; below 0 is one.
    if (lws_service_fd(context, reinterpret_cast<lws_pollfd*>(&fds[i])) < 0) return false;
  }
  return true;
}

long web_bridge_captures() { return captures; }
long web_bridge_passes() { return passes; }

}  // namespace qvx::real

// The poll() of the whole process: lws's wait while a capture is armed,
// the system's poll otherwise (ppoll does the same with a timespec).
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): poll.h names them with __
extern "C" int poll(pollfd* fds, nfds_t count, int timeout) {
  using namespace qvx::real;
  if (capture_into && !is_probe(count, timeout)) return capture(fds, count, timeout);
  ++passes;
  timespec ts{timeout / 1000, static_cast<long>(timeout % 1000) * 1000000L};
  return ppoll(fds, count, timeout >= 0 ? &ts : nullptr, nullptr);
}
