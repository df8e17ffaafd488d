// The BIOS keyboard service on the terminal's input: raw bytes decoded
// into BIOS key values and kept in a buffer of KeyDecoder::QUEUE_SIZE keys,
// as the PC's keyboard buffer kept them until the program took them; keys
// that do not fit are dropped there, as the PC dropped them with a beep.
//
// bioskey runs thousands of times a second inside the exchange loop. The
// terminal is read when the serial wait's ppoll() saw it readable; when no
// wait has looked at it for a few milliseconds (a line too busy to wait
// on), the kernel is asked how much input there is. The terminal's
// descriptor blocks, so it is read only when input is known to be there.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/platform.h"
#include "platform/real/key_decoder.h"
#include "platform/real/real.h"
#include "platform/real/terminal.h"

namespace qvx {
namespace real {
namespace {

constexpr int64_t CHECK_EVERY_US = 2000;

KeyDecoder decoder;
bool ready = false;  // a ppoll() elsewhere saw input waiting
int64_t last_check_us = -CHECK_EVERY_US;
int pending_scan = -1;  // getch: scan code still to deliver

// Bytes the terminal holds; -1 when it has gone.
int input_waiting(int fd) {
  int n = 0;
  if (ioctl(fd, FIONREAD, &n) == 0) return n;
  return errno == EIO ? -1 : 0;
}

void pump(int64_t now_us, bool now_please) {
  int fd = terminal_input_fd();
  if (fd < 0) return;
  if (now_please || ready || now_us - last_check_us >= CHECK_EVERY_US) {
    int waiting = ready ? 1 : input_waiting(fd);
    ready = false;
    last_check_us = now_us;
    if (waiting != 0) {
      uint8_t buf[256];
      ssize_t n = waiting < 0 ? 0 : read(fd, buf, sizeof buf);
      if (n > 0) {
        for (ssize_t i = 0; i < n; ++i) decoder.feed(buf[i], now_us / 1000);
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        request_quit(SIGHUP);  // the terminal has gone
      }
    }
  }
  decoder.expire(now_us / 1000);
}

}  // namespace

int keyboard_fd() { return terminal_input_fd(); }
void keyboard_note_ready() { ready = true; }
void keyboard_note_idle(int64_t now_us) { last_check_us = now_us; }

int64_t keyboard_due_us() { return decoder.in_sequence() ? decoder.deadline_ms() * 1000 : NEVER_US; }

void keyboard_configure(int escape_delay_ms, bool utf8) {
  decoder.set_escape_delay_ms(escape_delay_ms);
  decoder.set_utf8(utf8);
}

}  // namespace real

int bioskey(int cmd) {
  real::service();
  real::serial_note_key_poll();
  real::pump(real::mono_us(), false);
  uint16_t key = 0;
  if (cmd == 0) return real::decoder.pop(key) ? key : 0;
  if (cmd == 1) return real::decoder.peek(key) ? key : 0;
  return 0;  // shift states are not known on a terminal
}

int getch() {
  using namespace real;
  if (pending_scan >= 0) {
    int scan = pending_scan;
    pending_scan = -1;
    return scan;
  }
  for (;;) {
    service();
    int64_t now = mono_us();
    pump(now, true);
    uint16_t key;
    if (decoder.pop(key)) {
      int ch = key & 0xFF;
      if (ch == 0) pending_scan = key >> 8;
      return ch;
    }
    int fd = terminal_input_fd();
    if (fd < 0) return -1;  // no terminal: nothing will ever come
    terminal_render(true);
    int timeout = -1;
    if (decoder.in_sequence()) {
      int64_t left = decoder.deadline_ms() - now / 1000;
      timeout = left > 0 ? static_cast<int>(left) : 0;
    }
    wait_readable(fd, timeout);
  }
}

}  // namespace qvx
