// Port I/O: the four COM ports' UARTs at their PC base addresses, and the
// wait that keeps the program's busy polling loop from burning a processor.
//
// Per turn of its exchange loop the program calls bioskey, reads the line
// status for its transmit step, maybe writes a byte, tells how many reply
// bytes it still expects (serial_expect), reads the line status for its
// receive step, maybe reads a byte. The transmit step's status read never
// looks at the device. Written bytes are held until a turn sends nothing:
// then the whole request goes out in one write. When that turn's receive
// step finds nothing received either, the turn would change nothing, and
// nor would the next ones until the device holds the expected bytes (or
// hangs up), the keyboard or one of the extra descriptors has input, the
// exchange window ends (it is measured in ticks; without word of its end,
// at the next tick), the renderer has a frame to draw, an escape sequence
// times out, a missing device is to be tried again or a timer of the web
// server is due. So the receive step draws what is due and writes the
// trace's waiting lines, then waits in one
// ppoll() for the first of these, then reads the device once. Received
// bytes wait in the kernel's buffer and in the UART's own, so none is lost
// however long the wait. What waits unread when the next request is about
// to go out is dropped (serial_discard_input), without a look at the
// device when no byte can have come since it was last read.
#include <poll.h>
#include <time.h>

#include <new>

#include "platform/platform.h"
#include "platform/real/real.h"
#include "platform/real/serial_device.h"
#include "platform/real/terminal.h"

namespace qvx {
namespace real {
namespace {

constexpr int BASES[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

constinit VirtualUart uarts[4] = {VirtualUart(0), VirtualUart(1), VirtualUart(2), VirtualUart(3)};
// Line status reads in this turn of the exchange loop; -1 outside one
// (port set-up), where every status read looks at the device.
int status_reads = -1;
bool sent = false;  // a byte written in this turn
int expect_bytes = 1;
int expect_lead = 0;
int32_t until_tick = -1;  // serial_wait_until of this turn; -1: not told
int64_t wake_ms = -1;     // serial_wake_at_ms of this turn; -1: not told

VirtualUart* uart_at(int port, int& offset) {
  for (int i = 0; i < 4; ++i)
    if (port >= BASES[i] && port < BASES[i] + 8) {
      offset = port - BASES[i];
      return &uarts[i];
    }
  return nullptr;
}

// Told when the exchange window ends, the wait sleeps through the ticks
// before it to that end: a search with nothing on the line wakes once an
// attempt. Signals end the wait themselves (wait_poll).
int64_t clock_due_us(int64_t now_us) {
  int64_t due = until_tick < 0 ? next_tick_us(now_us) : tick_start_us(until_tick);
  if (wake_ms >= 0 && wake_ms * 1000 < due) due = wake_ms * 1000;
  return due;
}

int64_t wake_at_us(const VirtualUart& u, int64_t now_us, int64_t frame) {
  int64_t due = clock_due_us(now_us);
  int64_t key = keyboard_due_us();
  int64_t retry = u.retry_at_us();
  if (frame < due) due = frame;
  if (key < due) due = key;
  if (retry < due) due = retry;
  return due;
}

// Waits as the comment at the top says; false when the wait ended for the
// keyboard, another descriptor or the renderer's next frame alone, so the
// device has nothing new to look at. The reply's lead bytes count only
// while none of it has come: once a byte is in, the exchange's own count
// says what is missing.
bool idle_wait(VirtualUart& u) {
  u.expect(expect_bytes + (u.heard_since_sent() ? 0 : expect_lead));
  terminal_render_before_wait();
  trace_flush();
  int64_t now = mono_us();
  int64_t frame = terminal_wake_us();
  int64_t wake = wake_at_us(u, now, frame);
  // Input the server left for its next turn: a look at the descriptors,
  // no sleep.
  bool hurry = net_hurry();
  if (wake - now <= 0 && !hurry) return true;
  pollfd fds[2 + MAX_EXTRA_FDS + WEB_POLL_FDS];
  int n = 0;
  int dev_slot = u.fd() >= 0 ? n : -1;
  // A request the device would not take whole waits for room there.
  if (u.fd() >= 0) fds[n++] = {u.fd(), static_cast<short>(POLLIN | (u.tx_buffered() ? POLLOUT : 0)), 0};
  int key_fd = keyboard_fd();
  int key_slot = key_fd >= 0 ? n : -1;
  if (key_fd >= 0) fds[n++] = {key_fd, POLLIN, 0};
  int first_extra = n;
  n += extra_poll_fds(fds + n, MAX_EXTRA_FDS);
  // The web server's timers may end the wait sooner (nothing for the device).
  int first_web = n;
  int64_t web_wake = NEVER_US;
  n += web_poll_fds(fds + n, WEB_POLL_FDS, web_wake);
  if (web_wake < wake) wake = web_wake;
  int64_t left = wake > now && !hurry ? wake - now : 0;
  timespec ts{static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
  int r = wait_poll(fds, static_cast<nfds_t>(n), &ts);
  if (r < 0) return true;
  if (first_web > first_extra) extra_poll_done(fds + first_extra, first_web - first_extra);
  if (n > first_web) web_poll_done(fds + first_web, n - first_web);
  if (key_slot >= 0) {
    if (fds[key_slot].revents)
      keyboard_note_ready();
    else
      keyboard_note_idle(mono_us());
  }
  if (dev_slot < 0 || fds[dev_slot].revents) return true;
  if (hurry) return false;
  return r == 0 && wake != frame && wake != web_wake;
}

// The receive step: the request held back goes out, and when nothing has
// come the turn waits. False when the device need not be looked at.
bool receive_step(VirtualUart& u) {
  if (sent) return true;
  if (u.tx_buffered()) u.flush(mono_ms());
  return u.rx_buffered() || idle_wait(u);
}

}  // namespace

void serial_note_key_poll() {
  status_reads = 0;
  sent = false;
  until_tick = -1;
  wake_ms = -1;
}

void serial_reset() {
  for (VirtualUart& u : uarts) {
    u.~VirtualUart();
    new (&u) VirtualUart(static_cast<int>(&u - uarts));
  }
  status_reads = -1;
  sent = false;
  expect_bytes = 1;
  expect_lead = 0;
  until_tick = -1;
  wake_ms = -1;
}

}  // namespace real

const char* device_notice() {
  for (const real::VirtualUart& u : real::uarts)
    if (u.notice()) return u.notice();
  return nullptr;
}

uint32_t serial_bytes_heard() {
  uint32_t n = 0;
  for (const real::VirtualUart& u : real::uarts) n += u.bytes_taken();
  return n;
}

void overlay_line(int row, int col, int width, const char* text, int attr) {
  real::terminal_overlay(row, col, width, text, attr);
}

uint8_t inportb(int port) {
  using namespace real;
  service();
  int offset = 0;
  VirtualUart* u = uart_at(port, offset);
  if (!u) return 0xFF;  // nothing on the bus there
  if (offset == uart::LSR && status_reads >= 0) {
    if (++status_reads == 1) return u->transmit_status();
    if (status_reads == 2 && !receive_step(*u)) return u->transmit_status();
  }
  return u->read(offset, mono_ms());
}

void serial_expect(int bytes, int lead) {
  real::expect_bytes = bytes;
  real::expect_lead = lead;
}

void serial_wait_until(int32_t tick) { real::until_tick = tick; }

void serial_wake_at_ms(int64_t ms) { real::wake_ms = ms; }

int serial_discard_input(int port) {
  int offset = 0;
  real::VirtualUart* u = real::uart_at(port, offset);
  return u ? static_cast<int>(u->discard_input(real::mono_ms())) : 0;
}

void outportb(int port, uint8_t value) {
  using namespace real;
  int offset = 0;
  VirtualUart* u = uart_at(port, offset);
  if (!u) return;
  if (offset == uart::THR && !u->divisor_latch_open()) sent = true;
  u->write(offset, value, mono_ms());
}

}  // namespace qvx
