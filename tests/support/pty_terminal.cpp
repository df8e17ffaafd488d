/*
 * Starts a program on a pty and plays the terminal for it: bytes read from the master side go into
 * libvterm, and the tests read the cells of the resulting screen. Everything hangs on pump(),
 * which moves waiting output into both the raw log and the screen; while libvterm parses, it calls
 * back with property changes and with replies that go back to the program. The waits pump
 * repeatedly, whereas ch(), fg() and text() read the screen as it stood after the last pump.
 */
#include "tests/support/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace e2e {

// A cell outside the screen keeps these defaults: a blank whose colours, -1, match no palette
// entry.
struct Terminal::CellInfo {
  char32_t ch = ' ';
  int fg = -1;
  int bg = -1;
  bool underline = false;
};

namespace {

int prop_callback(VTermProp prop, VTermValue* val, void* user) {
  static_cast<Terminal*>(user)->on_prop(prop, val->boolean);
  return 1;
}

void output_callback(const char* s, size_t len, void* user) {
  static_cast<Terminal*>(user)->on_reply(s, len);
}

// The slots go by position; the fourth is libvterm's settermprop, which reports cursor visibility
// and the alternate screen.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr, nullptr, nullptr, prop_callback, nullptr, nullptr, nullptr, nullptr,
};

// ANSI colour order (red first) to the PC's (blue first): swap bits 0 and 2.
int pc_colour(int ansi) {
  if (ansi < 0 || ansi > 15) return -1;
  int base = ansi & 7;
  // Bit 3, the brightness, stays put. ANSI 1 (red) becomes 4, and ANSI 12 (bright blue) becomes 8
  // | 1 = 9.
  return (ansi & 8) | ((base & 1) << 2) | (base & 2) | ((base & 4) >> 2);
}

int colour_of(const VTermColor& c, bool is_fg, bool bold) {
  if (is_fg && VTERM_COLOR_IS_DEFAULT_FG(&c)) return bold ? 15 : 7;
  if (!is_fg && VTERM_COLOR_IS_DEFAULT_BG(&c)) return 0;
  if (!VTERM_COLOR_IS_INDEXED(&c)) return -1;
  int idx = c.indexed.idx;
  // Bold red, index 1, becomes 9 here and then 12, the palette's light red. This must come before
  // the mapping, which takes ANSI order.
  if (is_fg && bold && idx < 8) idx += 8;  // a terminal of eight colours shows bright as bold
  return pc_colour(idx);
}

}  // namespace

std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+2550, the frame's double rule, takes this branch and gives the bytes E2 95 90.
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

namespace {

Launch in_terminal(std::vector<std::string> argv, const Env& env, int cols, int rows) {
  // The ports come from the test alone, never from the environment it runs in.
  Env full = {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"},  {"LC_ALL", "C.UTF-8"}, {"QUORVIX_COM1", ""},
              {"QUORVIX_COM2", ""},       {"QUORVIX_COM3", ""}, {"QUORVIX_COM4", ""}};
  full.insert(full.end(), env.begin(), env.end());
  Launch l;
  l.argv = std::move(argv);
  l.env = std::move(full);
  l.terminal = Pty{cols, rows, true};
  return l;
}

}  // namespace

// child_ is declared before master_, so the program has been started by the time its terminal
// descriptor is fetched. What it writes before libvterm is set up waits in the pty for the first
// pump().
Terminal::Terminal(std::vector<std::string> argv, const Env& env, int cols, int rows)
    : child_(in_terminal(std::move(argv), env, cols, rows)),
      master_(child_.terminal()),
      cols_(cols),
      rows_(rows) {
  initial_termios_ = child_.terminal_settings_at_start();
  // pump() reads until nothing is left, and would hang on an idle program if the descriptor could
  // block.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, output_callback, this);
  screen_ = vterm_obtain_screen(vt_);
  // Without this libvterm has no second buffer and does not report the switch to it.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_reset(screen_, 1);
}

Terminal::~Terminal() {
  child_.kill_group();
  if (vt_) vterm_free(vt_);
}

void Terminal::on_prop(int prop, int value) {
  if (prop == VTERM_PROP_CURSORVISIBLE) cursor_visible_ = value != 0;
  if (prop == VTERM_PROP_ALTSCREEN) alt_screen_ = value != 0;
}

// Answers to the terminal's queries (device attributes, cursor position).
void Terminal::on_reply(const char* bytes, size_t len) {
  // write() may take only part of a reply, hence the loop. On failure the rest is dropped; this
  // runs inside pump(), so waiting here would also stop the reading.
  while (len > 0) {
    ssize_t n = write(master_, bytes, len);
    if (n <= 0) return;
    bytes += n;
    len -= static_cast<size_t>(n);
  }
}

void Terminal::pump() {
  if (!reading_) return;
  std::string chunk;
  while (read_output(master_, chunk) > 0) {
    output_ += chunk;
    vterm_input_write(vt_, chunk.data(), chunk.size());
    // read_output() adds to the string it is given, so a chunk left in place would be logged and
    // drawn twice.
    chunk.clear();
  }
}

bool Terminal::running() {
  // The first test limits this extra pump to the call that notices the end.
  if (!child_.ended() && !child_.running()) pump();  // what it wrote last is all in the pty now
  return !child_.ended();
}

bool Terminal::wait_for(const std::function<bool()>& pred, milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    pump();
    // A screen update may reach the pty in several pieces: a predicate
    // holds only when it still holds once the output has paused.
    if (pred()) {
      settle();
      if (pred()) return true;
    }
    // running() may just have pumped the program's last output, so the predicate gets one more
    // look at the final screen.
    if (!running()) return pred();
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{reading_ ? master_ : -1, POLLIN, 0};  // not reading: just the pause
    // The slave side stays open in child_, so the program's end does not wake poll(); slices of at
    // most 20 ms let the loop notice it.
    poll(&p, 1, static_cast<int>(std::min<long>(left, 20)));
  }
}

// Pumps until the output pauses (bounded, for a program that never stops
// drawing).
void Terminal::settle() {
  constexpr int kQuietMs = 8;
  if (!reading_) return;
  // At most 25 pauses of 8 ms, so about 200 ms of waiting in all.
  for (int rounds = 0; rounds < 25; ++rounds) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, kQuietMs) <= 0) return;
    pump();
  }
}

bool Terminal::wait_text(int col, int row, std::string_view s, milliseconds timeout) {
  return wait_for([&] { return text_is(col, row, s); }, timeout);
}

std::optional<Exit> Terminal::wait_exit(milliseconds timeout) {
  // Going through wait_for() keeps the pty drained; a program blocked on writing to a full one
  // could not reach its exit.
  wait_for([&] { return !running(); }, timeout);
  return child_.ended();
}

void Terminal::send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno != EAGAIN && errno != EINTR) return;
      // The program may itself be stuck writing output and so not reading its input; taking that
      // output lets it go on.
      pump();
      pollfd p{master_, POLLOUT, 0};
      poll(&p, 1, 20);
      continue;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

int Terminal::unread_bytes() const {
  int n = 0;
  return ioctl(master_, FIONREAD, &n) == 0 ? n : -1;
}

void Terminal::signal(int sig) { child_.signal(sig); }

void Terminal::resize(int cols, int rows) {
  // Output already waiting was drawn for the old size, so it is rendered first. libvterm is
  // resized before the kernel is told, so the redraw that follows lands on a screen of the new
  // size.
  pump();
  cols_ = cols;
  rows_ = rows;
  vterm_set_size(vt_, rows, cols);
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  ioctl(master_, TIOCSWINSZ, &ws);
}

termios Terminal::current_termios() const {
  termios t{};
  tcgetattr(master_, &t);
  return t;
}

Terminal::CellInfo Terminal::cell(int col, int row) {
  CellInfo info;
  if (col < 1 || col > cols_ || row < 1 || row > rows_) return info;
  VTermScreenCell c{};
  // libvterm counts from 0 and takes the row first: column 80, row 25 is {24, 79}.
  if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c)) return info;
  if (c.chars[0] != 0) info.ch = c.chars[0];
  info.fg = colour_of(c.fg, true, c.attrs.bold);
  info.bg = colour_of(c.bg, false, false);
  // Swapped after the bold rule was applied, so bold blue on black in reverse reads as black on
  // light blue (0 on 9).
  if (c.attrs.reverse) std::swap(info.fg, info.bg);
  info.underline = c.attrs.underline != VTERM_UNDERLINE_OFF;
  // A field is erased by drawing its text black on black: what is left
  // there reads as blank, as a person sees it.
  if (info.fg == info.bg && info.fg >= 0) info.ch = ' ';
  return info;
}

char32_t Terminal::ch(int col, int row) { return cell(col, row).ch; }
int Terminal::fg(int col, int row) { return cell(col, row).fg; }
int Terminal::bg(int col, int row) { return cell(col, row).bg; }
bool Terminal::underlined(int col, int row) { return cell(col, row).underline; }

std::string Terminal::text(int col, int row, int len) {
  std::string s;
  // Columns past the right edge read as blanks, so the result has `len` characters wherever it
  // starts.
  for (int c = col; c < col + len; ++c) s += utf8(ch(c, row));
  return s;
}

std::string Terminal::row(int r) { return text(1, r, cols_); }

bool Terminal::text_is(int col, int row, std::string_view s) {
  // Compare cell by cell: the expected text is UTF-8, one character a cell.
  size_t i = 0;
  int c = col;
  while (i < s.size()) {
    size_t n = 1;
    unsigned char lead = static_cast<unsigned char>(s[i]);
    // The lead byte gives the character's length: a frame character starting with E2 takes three
    // bytes of `s` but one column.
    if (lead >= 0xF0)
      n = 4;
    else if (lead >= 0xE0)
      n = 3;
    else if (lead >= 0xC0)
      n = 2;
    if (utf8(ch(c, row)) != s.substr(i, n)) return false;
    i += n;
    ++c;
  }
  return true;
}

std::string Terminal::dump() {
  pump();
  std::ostringstream out;
  out << "screen (cursor " << (cursor_visible_ ? "visible" : "hidden") << ", "
      << (alt_screen_ ? "alternate" : "normal") << " screen):\n";
  for (int r = 1; r <= rows_; ++r) {
    out << (r < 10 ? " " : "") << r << "|" << row(r) << "|\n";
  }
  return out.str();
}

bool same_termios(const termios& a, const termios& b) {
  // Compared field by field, as a memcmp of the whole structure would also count padding.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string describe(const termios& t) {
  std::ostringstream out;
  // std::hex stays in force until std::dec, and the casts to int keep the control characters from
  // printing as raw bytes.
  out << std::hex << "iflag " << t.c_iflag << " oflag " << t.c_oflag << " cflag " << t.c_cflag << " lflag "
      << t.c_lflag << " VMIN " << std::dec << int(t.c_cc[VMIN]) << " VTIME " << int(t.c_cc[VTIME]);
  return out.str();
}

}  // namespace e2e
