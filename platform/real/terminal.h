// The console buffer on a real terminal, through ncursesw.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvx::real {

// How one console attribute byte is shown: the colour pair (foreground and
// background as the terminal numbers them), bold standing in for the bright
// colours on a terminal of eight colours, blink, and reverse video on a
// terminal without colours.
enum class ColourDepth { MONO, EIGHT, SIXTEEN };
struct CellStyle {
  short pair;
  bool bold;
  bool blink;
  bool reverse;
};
// ANSI colour number of a PC colour: the PC counts blue as 1 and red as 4,
// ANSI the other way round.
int ansi_colour(int pc_colour);
CellStyle cell_style(uint8_t attr, ColourDepth depth);
// The colour pair that shows ANSI colours `fg` on `bg` (pair 0 is black on
// black).
short colour_pair(int ansi_fg, int ansi_bg, ColourDepth depth);

// Takes the terminal: /dev/tty, or stdin/stdout when they are one. On
// failure `why` holds the reason and nothing is changed.
bool terminal_start(char* why, size_t why_size);
// Final frame, then the terminal as it was found. Idempotent.
void terminal_stop();
// Puts console changes on the screen; at most one frame every few
// milliseconds unless `now_please`.
void terminal_render(bool now_please);
// When terminal_render next has changes to draw (mono_us() time), or
// INT64_MAX when the screen shows everything already.
int64_t terminal_due_us();
void terminal_resized();  // after SIGWINCH: new size, whole repaint
void terminal_suspend();  // before the process stops (Ctrl-Z)
void terminal_resume();   // after it continues
// The line over the console that platform overlay_line asks for.
void terminal_overlay(int row, int col, int width, const char* text, int attr);
int terminal_input_fd();  // -1 when not started
// From a signal handler: line settings as found, attributes reset, cursor
// shown, normal screen. Only async-signal-safe calls.
void terminal_emergency_restore();

}  // namespace qvx::real
