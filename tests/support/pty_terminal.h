// A program running in a pseudo-terminal of its own, its output rendered by
// libvterm into a screen the test can read cell by cell: text, colours as
// the console's palette numbers, cursor visibility, alternate screen. The
// raw output is kept for checks on what the program sends when it leaves.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child.h"

struct VTerm;
struct VTermScreen;

namespace e2e {

class Terminal {
 public:
  // Starts `argv[0]` with TERM=xterm-256color and a C.UTF-8 locale, plus
  // `env`, in a pty of `cols` x `rows`.
  explicit Terminal(std::vector<std::string> argv, const Env& env = {}, int cols = 80, int rows = 25);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // ---- The screen; column and row count from 1 ----
  // Characters as a person sees them: empty cells and characters drawn in
  // their background's colour read as blanks.
  std::string text(int col, int row, int len);  // UTF-8
  std::string row(int row);                     // the whole row
  bool text_is(int col, int row, std::string_view utf8);
  char32_t ch(int col, int row);
  // The console colour 0-15 (the PC palette: 1 blue, 4 red, 9 light blue...),
  // mapped back from the terminal's ANSI index; the terminal's default
  // colours count as light grey on black. -1 for a colour outside that.
  int fg(int col, int row);
  int bg(int col, int row);
  // Underlined, as a terminal without colours marks a key letter.
  bool underlined(int col, int row);
  bool cursor_visible() const { return cursor_visible_; }
  bool alt_screen() const { return alt_screen_; }
  std::string dump();  // the screen with row numbers, for failure messages

  // ---- Input ----
  void send(std::string_view bytes);
  void signal(int sig);
  void resize(int cols, int rows);  // the kernel sends the child SIGWINCH

  // ---- Waiting (pumps the output into the screen meanwhile) ----
  bool wait_for(const std::function<bool()>& pred, milliseconds timeout = kTimeout);
  bool wait_text(int col, int row, std::string_view utf8, milliseconds timeout = kTimeout);
  // Reaps the program; nullopt if it still runs at the deadline.
  std::optional<Exit> wait_exit(milliseconds timeout = kTimeout);
  bool running();
  void pump();
  // A terminal that stops reading (a frozen session): while stopped, the
  // program's output stays in the pty and pump() takes none of it.
  void stop_reading(bool stopped) { reading_ = !stopped; }
  int unread_bytes() const;  // output waiting in the pty

  // ---- Raw output and line settings ----
  const std::string& output() const { return output_; }
  const termios& initial_termios() const { return initial_termios_; }
  termios current_termios() const;
  pid_t pid() const { return child_.pid(); }

  // Called by libvterm.
  void on_prop(int prop, int value);
  void on_reply(const char* bytes, size_t len);

 private:
  struct CellInfo;
  CellInfo cell(int col, int row);
  void settle();

  Child child_;  // its slave side kept open, so output is never lost when the program ends
  int master_;
  int cols_, rows_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursor_visible_ = true;
  bool alt_screen_ = false;
  bool reading_ = true;
  std::string output_;
  termios initial_termios_{};
};

// Whether two line settings agree in everything a program may change:
// modes, control characters and speeds.
bool same_termios(const termios& a, const termios& b);
std::string describe(const termios& t);

std::string utf8(char32_t c);

}  // namespace e2e
