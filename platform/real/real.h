// Internals shared by the files of the real platform face: the monotonic
// clock, the service step every poll entry point runs, and the hooks by
// which keyboard, serial device and renderer learn from one another.
#pragma once

#include <poll.h>
#include <time.h>

#include <cstdint>

#include "platform/platform.h"

namespace qvx::real {

// Microseconds of CLOCK_MONOTONIC since the first call in this process.
int64_t mono_us();
inline int64_t mono_ms() { return mono_us() / 1000; }
// The first moment, in mono_us() time, at which clock() gives a count
// higher than it gives at `now_us`.
int64_t next_tick_us(int64_t now_us);
// The first moment at which clock() gives `tick`.
int64_t tick_start_us(int32_t tick);
// No deadline: what the waits below use for "nothing due".
constexpr int64_t NEVER_US = INT64_MAX;

// Run by bioskey, getch and inportb: acts on signals seen since the last
// call (quit, suspend, resize) and puts console changes on the terminal at
// a bounded frame rate.
void service();
// Asks for the program to end as if `sig` had arrived (stdin hung up).
void request_quit(int sig);
// Waits for `fd` to become readable, for a signal or for `timeout_ms`
// (negative: no limit), with no window in which a signal could be missed.
void wait_readable(int fd, int timeout_ms);
// ppoll() with the signals that the service step acts on let in for the
// wait alone: one that came before it ends it at once (-1, EINTR), one that
// comes during it ends it, and none can slip in between the two.
int wait_poll(pollfd* fds, nfds_t n, const timespec* timeout);
// Runs `flush` (which returns whether bytes still wait) until nothing
// waits or `timeout_ms` have passed, waiting in between for `fd` to take
// more: how output is given its last chance on the way out.
void flush_for(int fd, int timeout_ms, bool (*flush)(void* context), void* context);

// Keyboard: the terminal's input descriptor (-1 before start) and what a
// poll() done elsewhere learnt about it.
int keyboard_fd();
void keyboard_note_ready();
void keyboard_note_idle(int64_t now_us);
void keyboard_configure(int escape_delay_ms, bool utf8);
// When a half-received escape sequence has to be settled, or NEVER_US.
int64_t keyboard_due_us();

// Serial: bioskey marks the start of one turn of the program's polling loop.
void serial_note_key_poll();
// Closes and forgets every port, as before the program programmed one.
void serial_reset();
// Takes exclusive use (TIOCEXCL) off every device the ports hold open, for
// the ways out that do not close them: a quitting signal, a crash. Only
// async-signal-safe calls.
void serial_release_exclusive();

// Leaving: standard error's lines that still wait get up to `timeout_ms`
// to go out (error_lines.h).
void error_lines_finish(int timeout_ms);

// Descriptors that other parts of the face want in the idle wait (the
// network's sockets): extra_poll_fds fills up to `max` entries and returns
// how many; extra_poll_done gets them back with their revents afterwards.
int extra_poll_fds(pollfd* fds, int max);
constexpr int NET_MAX_LISTENERS = 4;             // the addresses of one host name, IPv4 and IPv6
constexpr int NET_PLACES = NET_MAX_CLIENTS + 1;  // the one more that NET_REFUSED's comment gives
constexpr int MAX_EXTRA_FDS = NET_MAX_LISTENERS + NET_PLACES;
void extra_poll_done(const pollfd* fds, int n);
// The web server's descriptors in the same wait (web_listen.cpp): the fill
// runs lws's due work first and brings `wake_us` forward to its next timer;
// the done hands what the wait saw to lws. Nothing while it does not run.
constexpr int WEB_POLL_FDS = WEB_MAX_BROWSERS + 16;
int web_poll_fds(pollfd* fds, int max, int64_t& wake_us);
void web_poll_done(pollfd* fds, int n);
// Whether net_more_to_serve() was called since the last wait; forgets it.
bool net_hurry();

}  // namespace qvx::real
