// The renderer: a shadow of the cells last pushed, so only changes go to
// ncurses, and a frame rate limit, because the program redraws its spinner
// on every poll of the serial line, thousands of times a second.
#include "platform/real/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/real/cp437.h"
#include "platform/real/real.h"

// After the console's declarations: curses defines macros by some of the
// same names (getch; terminfo's cursor_visible), which are not used here.
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#undef cursor_visible

namespace qvx::real {
namespace {

constexpr int64_t FRAME_US = 25000;  // 40 frames a second at most
constexpr uint32_t UNKNOWN = 0xFFFFFFFF;
constexpr int OVERLAY_MAX = SCREEN_COLS;

// The line shown over the console (overlay_line).
struct Overlay {
  int row = 0;  // 0: none
  int col = 1;
  int width = 0;
  int attr = 0;
  char text[OVERLAY_MAX + 1] = {};
};

struct Terminal {
  SCREEN* screen = nullptr;
  FILE* out = nullptr;
  FILE* in = nullptr;
  bool own_files = false;
  bool utf8 = false;
  ColourDepth depth = ColourDepth::MONO;
  bool too_small = false;
  bool repaint = true;
  int cursor_shown = -1;
  uint32_t drawn_generation = 0;
  int64_t last_frame_us = -FRAME_US;
  Overlay wanted;  // as the program asked for it
  Overlay shown;   // as on the screen
  uint32_t shadow[SCREEN_ROWS][SCREEN_COLS] = {};
};
Terminal term;

// Read by the crash handler: plain data, set before it can run.
int in_fd = -1;
int out_fd = -1;
termios found{};  // line settings as the terminal was found
volatile sig_atomic_t found_valid = 0;
char restore_seq[256];
size_t restore_len = 0;

void append_cap(const char* name) {
  const char* s = tigetstr(name);
  if (!s || s == reinterpret_cast<const char*>(-1)) return;
  size_t n = std::strlen(s);
  if (restore_len + n > sizeof restore_seq) return;
  std::memcpy(restore_seq + restore_len, s, n);
  restore_len += n;
}

attr_t attrs_of(const CellStyle& s) {
  return (s.bold ? A_BOLD : 0) | (s.blink ? A_BLINK : 0) | (s.reverse ? A_REVERSE : 0);
}

void draw_cell(int row, int col, Cell cell) {
  CellStyle s = cell_style(cell.attr, term.depth);
  if (term.utf8) {
    wchar_t w[2] = {static_cast<wchar_t>(cp437_to_unicode(cell.ch)), 0};
    cchar_t cc;
    setcchar(&cc, w, attrs_of(s), s.pair, nullptr);
    mvadd_wch(row, col, &cc);
  } else {
    Fallback f = cp437_fallback(cell.ch);
    chtype glyph = f.acs ? NCURSES_ACS(f.ch) : static_cast<unsigned char>(f.ch);
    mvaddch(row, col, glyph | attrs_of(s) | COLOR_PAIR(s.pair));
  }
}

bool same(const Overlay& a, const Overlay& b) {
  return a.row == b.row && a.col == b.col && a.width == b.width && a.attr == b.attr &&
         std::strcmp(a.text, b.text) == 0;
}

bool in_overlay(int row, int col) {
  const Overlay& o = term.shown;
  return o.row && row == o.row - 1 && col >= o.col - 1 && col < o.col - 1 + o.width;
}

// The console's cells under a line that moved or went come back.
void uncover(const Overlay& o) {
  if (!o.row) return;
  for (int c = o.col - 1; c < o.col - 1 + o.width; ++c) term.shadow[o.row - 1][c] = UNKNOWN;
}

void draw_overlay() {
  if (same(term.wanted, term.shown)) return;
  uncover(term.shown);
  term.shown = term.wanted;
  const Overlay& o = term.shown;
  if (!o.row) return;
  CellStyle s = cell_style(static_cast<uint8_t>(o.attr), term.depth);
  attr_set(attrs_of(s), s.pair, nullptr);
  mvaddnstr(o.row - 1, o.col - 1, o.text, o.width);
  while (getcurx(stdscr) < o.col - 1 + o.width && getcury(stdscr) == o.row - 1) addch(' ');
  attr_set(A_NORMAL, 0, nullptr);
}

void draw_cells() {
  for (int r = 0; r < SCREEN_ROWS; ++r) {
    for (int c = 0; c < SCREEN_COLS; ++c) {
      if (in_overlay(r, c)) continue;
      const Cell& cell = screen_cell(c + 1, r + 1);
      uint32_t v = static_cast<uint32_t>(cell.ch | cell.attr << 8);
      if (term.shadow[r][c] == v) continue;
      term.shadow[r][c] = v;
      draw_cell(r, c, cell);
    }
  }
}

void show_cursor(bool on) {
  if (term.cursor_shown != on) curs_set(on ? 1 : 0);
  term.cursor_shown = on;
  if (on) move(cursor_row() - 1, cursor_col() - 1);
}

void draw_enlarge_notice() {
  char msg[96];
  std::snprintf(msg, sizeof msg, "Please enlarge the terminal to %dx%d (now %dx%d)", SCREEN_COLS, SCREEN_ROWS,
                COLS, LINES);
  CellStyle s = cell_style(0x07, term.depth);
  attr_set(attrs_of(s), s.pair, nullptr);
  mvaddstr(0, 0, msg);  // wraps on a narrow terminal
  attr_set(A_NORMAL, 0, nullptr);
  show_cursor(false);
}

void start_repaint() {
  clearok(curscr, TRUE);
  erase();
  for (auto& row : term.shadow)
    for (uint32_t& v : row) v = UNKNOWN;
  term.shown = Overlay{};
  term.cursor_shown = -1;
}

void set_up_colours() {
  term.depth = ColourDepth::MONO;
  if (!has_colors() || start_color() != OK) return;
  if (COLORS >= 16 && COLOR_PAIRS >= 128)
    term.depth = ColourDepth::SIXTEEN;
  else if (COLORS >= 8 && COLOR_PAIRS >= 64)
    term.depth = ColourDepth::EIGHT;
  else
    return;
  // Pair 0 is black on black, as the PC's screen around the text.
  assume_default_colors(COLOR_BLACK, COLOR_BLACK);
  int fgs = term.depth == ColourDepth::SIXTEEN ? 16 : 8;
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < fgs; ++fg) {
      short pair = colour_pair(fg, bg, term.depth);
      if (pair) init_pair(pair, static_cast<short>(fg), static_cast<short>(bg));
    }
}

bool pick_terminal(char* why, size_t why_size) {
  if (isatty(0) && isatty(1)) {
    in_fd = 0;
    out_fd = 1;
    term.in = stdin;
    term.out = stdout;
    term.own_files = false;
    return true;
  }
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  int fd2 = fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  term.in = fd >= 0 ? fdopen(fd, "r") : nullptr;
  term.out = fd2 >= 0 ? fdopen(fd2, "w") : nullptr;
  if (!term.in || !term.out) {
    std::snprintf(why, why_size, "no terminal to run in (stdin/stdout are not a terminal, no /dev/tty)");
    if (term.in)
      fclose(term.in);
    else if (fd >= 0)
      close(fd);
    if (term.out)
      fclose(term.out);
    else if (fd2 >= 0)
      close(fd2);
    term.in = term.out = nullptr;
    return false;
  }
  in_fd = fd;
  out_fd = fd2;
  term.own_files = true;
  return true;
}

void release_files() {
  if (term.own_files) {
    fclose(term.in);
    fclose(term.out);
  }
  term.in = term.out = nullptr;
  found_valid = 0;
  in_fd = out_fd = -1;
}

}  // namespace

int ansi_colour(int pc_colour) {
  static constexpr int ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return (pc_colour & 8) | ANSI[pc_colour & 7];
}

short colour_pair(int ansi_fg, int ansi_bg, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::SIXTEEN:
      return static_cast<short>(ansi_fg + 16 * ansi_bg);
    case ColourDepth::EIGHT:
      return static_cast<short>((ansi_fg & 7) + 8 * ansi_bg);
    case ColourDepth::MONO:
      break;
  }
  return 0;
}

CellStyle cell_style(uint8_t attr, ColourDepth depth) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  CellStyle s{0, false, (attr & 0x80) != 0, false};
  switch (depth) {
    case ColourDepth::SIXTEEN:
      s.pair = colour_pair(ansi_colour(fg), ansi_colour(bg), depth);
      break;
    case ColourDepth::EIGHT:
      s.pair = colour_pair(ansi_colour(fg & 7), ansi_colour(bg), depth);
      s.bold = fg >= 8;
      break;
    case ColourDepth::MONO:
      s.bold = fg >= 8;
      s.reverse = bg != 0;
      break;
  }
  return s;
}

bool terminal_start(char* why, size_t why_size) {
  if (term.screen) return true;
  term.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (!pick_terminal(why, why_size)) return false;
  found_valid = tcgetattr(in_fd, &found) == 0;
  term.screen = newterm(nullptr, term.out, term.in);
  if (!term.screen) {
    const char* type = std::getenv("TERM");
    std::snprintf(why, why_size, "cannot drive this terminal (TERM=%s)", type && *type ? type : "unset");
    release_files();
    return false;
  }
  set_term(term.screen);
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  typeahead(-1);
  // Flow control off, so that Ctrl-S and Ctrl-Q reach the program as keys;
  // signals stay on for Ctrl-C and Ctrl-Z.
  termios mode;
  if (tcgetattr(in_fd, &mode) == 0) {
    mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tcsetattr(in_fd, TCSANOW, &mode);
  }
  def_prog_mode();
  set_up_colours();
  restore_len = 0;
  append_cap("sgr0");
  append_cap("clear");
  append_cap("cnorm");
  append_cap("rmcup");
  terminal_resized();
  return true;
}

void terminal_stop() {
  if (!term.screen) return;
  terminal_render(true);
  endwin();
  if (found_valid) tcsetattr(in_fd, TCSANOW, &found);
  delscreen(term.screen);
  term.screen = nullptr;
  fflush(term.out);
  release_files();
}

namespace {

bool nothing_to_draw() {
  if (term.repaint) return false;
  if (term.too_small) return true;
  return console_generation() == term.drawn_generation && same(term.wanted, term.shown);
}

}  // namespace

int64_t terminal_due_us() {
  if (!term.screen || nothing_to_draw()) return INT64_MAX;
  return term.repaint ? 0 : term.last_frame_us + FRAME_US;
}

void terminal_render(bool now_please) {
  if (!term.screen) return;
  int64_t now = mono_us();
  if (!now_please && !term.repaint && now - term.last_frame_us < FRAME_US) return;
  term.last_frame_us = now;
  uint32_t generation = console_generation();
  if (nothing_to_draw()) return;
  if (term.repaint) start_repaint();
  if (term.too_small) {
    draw_enlarge_notice();
  } else {
    draw_overlay();
    draw_cells();
    show_cursor(cursor_visible());
  }
  wnoutrefresh(stdscr);
  doupdate();
  term.drawn_generation = generation;
  term.repaint = false;
}

void terminal_resized() {
  if (!term.screen) return;
  winsize ws;
  if (ioctl(out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resize_term(ws.ws_row, ws.ws_col);
  term.too_small = COLS < SCREEN_COLS || LINES < SCREEN_ROWS;
  term.repaint = true;
  terminal_render(true);
}

void terminal_suspend() {
  if (term.screen) endwin();
}

void terminal_resume() {
  if (!term.screen) return;
  reset_prog_mode();
  terminal_resized();
}

void terminal_overlay(int row, int col, int width, const char* text, int attr) {
  Overlay o;
  if (text && *text && row >= 1 && row <= SCREEN_ROWS && col >= 1 && col <= SCREEN_COLS && width > 0) {
    o.row = row;
    o.col = col;
    o.width = width < SCREEN_COLS - col + 1 ? width : SCREEN_COLS - col + 1;
    o.attr = attr;
    std::snprintf(o.text, sizeof o.text, "%.*s", o.width, text);
  }
  term.wanted = o;
}

int terminal_input_fd() { return term.screen ? in_fd : -1; }

void terminal_emergency_restore() {
  if (!found_valid) return;
  tcsetattr(in_fd, TCSANOW, &found);
  if (restore_len) {
    ssize_t ignored = write(out_fd, restore_seq, restore_len);
    (void)ignored;
  }
}

}  // namespace qvx::real

// The bell goes out with the renderer's own output, so that it cannot land
// inside an escape sequence. (<term.h> names a capability `bell`.)
#undef bell
void qvx::bell() {
  if (qvx::real::term.screen) beep();
}
