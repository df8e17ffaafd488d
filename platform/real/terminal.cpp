// The terminal: found and checked, put into the modes the keyboard needs,
// drawn by the painter through a non-blocking output with a bounded
// buffer, and given back as it was found on every way out.
//
// The output is non-blocking so that a terminal which stops reading (a
// frozen ssh session, a stopped terminal emulator) stops nothing else: the
// serial line goes on being polled. While bytes wait for the terminal no
// new frame is composed; once they are gone the next frame brings the
// screen up to the console as it is then.
#include "platform/real/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/real/cell_style.h"
#include "platform/real/painter.h"
#include "platform/real/real.h"
#include "platform/real/term_caps.h"

namespace qvx::real {
namespace {

// How long leaving waits for a terminal that does not read.
constexpr int LEAVE_WAIT_MS = 250;

struct Terminal {
  bool started = false;
  bool own_input = false;
  TermCaps caps;
  Painter painter;
  Output out;
  size_t sent = 0;  // bytes of `out` the terminal has taken
  termios program_mode{};
  TerminalGlyphs glyphs;
};
Terminal term;

// Read by the crash handler: plain data, set before it can run.
int in_fd = -1;
int out_fd = -1;
int shared_flags = -1;  // the output's file flags, when we had to change them
termios found{};        // line settings as the terminal was found
volatile sig_atomic_t found_valid = 0;
char restore_seq[256];
size_t restore_len = 0;

void add_restore(const char* cap) {
  restore_len += copy_cap(cap, restore_seq + restore_len, sizeof restore_seq - restore_len);
}

bool pending() { return term.sent < term.out.len; }

// As much as the terminal takes now.
void flush() {
  while (pending()) {
    ssize_t n = write(out_fd, term.out.bytes + term.sent, term.out.len - term.sent);
    if (n > 0) {
      term.sent += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;
    } else {
      term.sent = term.out.len;  // the terminal is gone; the keyboard learns it too
    }
  }
  term.out.len = term.sent = 0;
}

void flush_within(int timeout_ms) {
  auto step = [](void*) -> bool {
    flush();
    return pending();
  };
  flush_for(out_fd, timeout_ms, step, nullptr);
}

// A file description of our own for the output, so that making it
// non-blocking does not reach the shell that shares the terminal.
int open_output(int fd) {
  const char* path = ttyname(fd);
  int own = path ? open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
  if (own >= 0) return own;
  own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return -1;
  shared_flags = fcntl(own, F_GETFL);
  if (shared_flags >= 0) fcntl(own, F_SETFL, shared_flags | O_NONBLOCK);
  return own;
}

bool pick_terminal(char* why, size_t why_size) {
  if (isatty(0) && isatty(1)) {
    in_fd = 0;
    term.own_input = false;
  } else {
    in_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    term.own_input = in_fd >= 0;
  }
  out_fd = in_fd >= 0 ? open_output(in_fd == 0 ? 1 : in_fd) : -1;
  if (out_fd >= 0) return true;
  std::snprintf(why, why_size,
                "no terminal to run in (stdin/stdout are not a terminal, no /dev/tty); use --headless to run "
                "without one");
  if (term.own_input) close(in_fd);
  in_fd = -1;
  return false;
}

void release_files() {
  if (shared_flags >= 0) fcntl(out_fd, F_SETFL, shared_flags);
  shared_flags = -1;
  if (out_fd >= 0) close(out_fd);
  if (term.own_input) close(in_fd);
  found_valid = 0;
  in_fd = out_fd = -1;
}

ColourDepth colour_depth(const TermCaps& c) {
  const char* no_color = std::getenv("NO_COLOR");
  if (no_color && *no_color) return ColourDepth::MONO;
  if (!*c.setaf || !*c.setab) return ColourDepth::MONO;
  if (c.colors >= 16) return ColourDepth::SIXTEEN;
  if (c.colors >= 8) return ColourDepth::EIGHT;
  return ColourDepth::MONO;
}

// Keys one by one as typed, no echo, Enter as CR, and flow control off so
// that Ctrl-S and Ctrl-Q reach the program as keys; signals stay on for
// Ctrl-C and Ctrl-Z.
termios program_mode(const termios& t) {
  termios m = t;
  m.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
  m.c_lflag |= ISIG;
  m.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | IXANY);
  m.c_cc[VMIN] = 1;
  m.c_cc[VTIME] = 0;
  return m;
}

void take_screen() {
  if (found_valid) tcsetattr(in_fd, TCSANOW, &term.program_mode);
  term.painter.enter(term.out);
  terminal_resized();
}

void give_back_screen() {
  term.painter.leave(term.out);
  flush_within(LEAVE_WAIT_MS);
  if (found_valid) tcsetattr(in_fd, TCSANOW, &found);
}

}  // namespace

bool terminal_start(char* why, size_t why_size) {
  if (term.started) return true;
  bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (!pick_terminal(why, why_size)) return false;
  if (!caps_load(std::getenv("TERM"), out_fd, term.caps, why, why_size)) {
    release_files();
    return false;
  }
  found_valid = tcgetattr(in_fd, &found) == 0;
  term.program_mode = program_mode(found);
  term.painter.configure(term.caps, colour_depth(term.caps), utf8);
  // Every TERM of the Linux console's entries starts so (linux,
  // linux-16color, ...).
  const char* type = std::getenv("TERM");  // set: caps_load has refused none
  term.glyphs = {utf8, type && std::strncmp(type, "linux", 5) == 0};
  restore_len = 0;
  add_restore(term.caps.sgr0);
  add_restore(term.caps.clear);
  add_restore(term.caps.cnorm);
  add_restore(term.caps.rmcup);
  term.started = true;
  take_screen();
  return true;
}

void terminal_stop() {
  if (!term.started) return;
  terminal_render(true);
  give_back_screen();
  term.started = false;
  release_files();
}

int64_t terminal_wake_us() {
  if (!term.started) return INT64_MAX;
  if (pending()) return mono_us() + Painter::HOLD_US;  // asks again whether it takes output
  return term.painter.wake_us();
}

namespace {

int64_t waiting_since_us = -1;  // when the service step first found a frame due

// A frame when the painter's `due` time has come, or `defer_us` after the
// service step first found it so. Asked several times per turn of the
// exchange loop: the clock is read only when something waits to be drawn.
void render_by(int64_t due, bool now_please, int64_t defer_us) {
  flush();
  if (pending() || due == INT64_MAX) return;
  int64_t now = mono_us();
  if (due > now) return;
  if (defer_us > 0) {
    if (waiting_since_us < 0) waiting_since_us = now;
    if (now - waiting_since_us < defer_us) return;
  }
  waiting_since_us = -1;
  term.painter.frame(term.out, now, now_please ? 0 : Painter::HOLD_US);
  flush();
}

}  // namespace

// The exchange loop waits for every reply, and draws just before (after
// its request has gone): the service step draws only for a loop that has
// not waited for a frame's time.
void terminal_render(bool now_please) {
  if (!term.started) return;
  if (now_please)
    render_by(0, true, 0);
  else
    render_by(term.painter.wake_us(), false, Painter::HOLD_US);
}

void terminal_render_before_wait() {
  if (term.started) render_by(term.painter.due_us(), false, 0);
}

void terminal_resized() {
  if (!term.started) return;
  winsize ws;
  int rows = term.caps.height ? term.caps.height : SCREEN_ROWS;
  int cols = term.caps.width ? term.caps.width : SCREEN_COLS;
  if (ioctl(out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    cols = ws.ws_col;
  }
  term.painter.resize(rows, cols);
  terminal_render(true);
}

void terminal_suspend() {
  if (term.started) give_back_screen();
}

void terminal_resume() {
  if (term.started) take_screen();
}

void terminal_overlay(int row, int col, int width, const char* text, int attr) {
  OverlayLine o;
  if (text && *text && row >= 1 && row <= SCREEN_ROWS && col >= 1 && col <= SCREEN_COLS && width > 0) {
    o.row = row;
    o.col = col;
    o.width = width < SCREEN_COLS - col + 1 ? width : SCREEN_COLS - col + 1;
    o.attr = attr;
    std::snprintf(o.text, sizeof o.text, "%.*s", o.width, text);
  }
  term.painter.set_overlay(o);
}

int terminal_input_fd() { return term.started ? in_fd : -1; }

void terminal_emergency_restore() {
  if (!found_valid) return;
  tcsetattr(in_fd, TCSANOW, &found);
  if (restore_len) {
    ssize_t ignored = write(out_fd, restore_seq, restore_len);
    (void)ignored;
  }
  if (shared_flags >= 0) fcntl(out_fd, F_SETFL, shared_flags);
}

}  // namespace qvx::real

namespace qvx {

TerminalGlyphs terminal_glyphs() { return real::term.started ? real::term.glyphs : TerminalGlyphs{}; }

// The bell goes out with the renderer's own output, after whole escape
// sequences, so that it cannot land inside one.
void bell() {
  if (!real::term.started) return;
  real::term.out.put(real::term.caps.bel);
  real::flush();
}

}  // namespace qvx
