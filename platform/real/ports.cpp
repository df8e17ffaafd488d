// Port I/O: the four COM ports' UARTs at their PC base addresses, and the
// wait that keeps the program's busy polling loop from burning a processor.
//
// Per turn of its exchange loop the program calls bioskey, reads the line
// status for its transmit step, maybe writes a byte, reads the line status
// for its receive step, maybe reads a byte. When that second status read
// finds nothing received and nothing was sent in this turn, the turn would
// change nothing, and nor would the next ones until the device or the
// keyboard has a byte, the tick count moves on (the exchange window is
// measured in ticks), the renderer may draw the next frame, an escape
// sequence times out or a missing device is to be tried again. So the read
// waits in poll() for the first of these. Received bytes wait in the
// kernel's buffer and in the UART's own, so none is lost however long
// the wait.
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
uint32_t bytes_heard = 0;
int status_reads = 0;  // line status reads since the last bioskey
bool sent = false;     // a byte written since the last bioskey

VirtualUart* uart_at(int port, int& offset) {
  for (int i = 0; i < 4; ++i)
    if (port >= BASES[i] && port < BASES[i] + 8) {
      offset = port - BASES[i];
      return &uarts[i];
    }
  return nullptr;
}

int64_t wake_at_us(const VirtualUart& u, int64_t now_us) {
  int64_t due = next_tick_us(now_us);
  int64_t frame = terminal_due_us();
  int64_t key = keyboard_due_us();
  int64_t retry = u.retry_at_us();
  if (frame < due) due = frame;
  if (key < due) due = key;
  if (retry < due) due = retry;
  return due;
}

void idle_wait(const VirtualUart& u) {
  int64_t now = mono_us();
  int64_t left = wake_at_us(u, now) - now;
  if (left <= 0) return;
  constexpr int EXTRA = 40;
  pollfd fds[2 + EXTRA];
  int n = 0;
  if (u.fd() >= 0) fds[n++] = {u.fd(), POLLIN, 0};
  int key_fd = keyboard_fd();
  int key_slot = key_fd >= 0 ? n : -1;
  if (key_fd >= 0) fds[n++] = {key_fd, POLLIN, 0};
  int extra_at = n;
  n += extra_poll_fds(fds + n, EXTRA);
  timespec ts{static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
  // A signal that comes just before the wait is acted on when it ends, at
  // the next tick at the latest.
  int r = ppoll(fds, static_cast<nfds_t>(n), &ts, nullptr);
  if (r >= 0) extra_poll_done(fds + extra_at, n - extra_at);
  if (key_slot < 0 || r < 0) return;
  if (fds[key_slot].revents)
    keyboard_note_ready();
  else
    keyboard_note_idle(mono_us());
}

}  // namespace

void serial_note_key_poll() {
  status_reads = 0;
  sent = false;
}

void serial_reset() {
  for (VirtualUart& u : uarts) {
    u.~VirtualUart();
    new (&u) VirtualUart(static_cast<int>(&u - uarts));
  }
  serial_note_key_poll();
}

}  // namespace real

const char* device_notice() {
  for (const real::VirtualUart& u : real::uarts)
    if (u.notice()) return u.notice();
  return nullptr;
}

uint32_t serial_bytes_heard() { return real::bytes_heard; }

void overlay_line(int row, int col, int width, const char* text, int attr) {
  real::terminal_overlay(row, col, width, text, attr);
}

uint8_t inportb(int port) {
  using namespace real;
  service();
  int offset = 0;
  VirtualUart* u = uart_at(port, offset);
  if (!u) return 0xFF;  // nothing on the bus there
  if (offset == uart::LSR && ++status_reads == 2 && !sent && !u->rx_buffered()) idle_wait(*u);
  if (offset == uart::RBR && !u->divisor_latch_open() && u->rx_buffered()) ++bytes_heard;
  return u->read(offset, mono_ms());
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
