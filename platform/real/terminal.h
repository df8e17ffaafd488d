// The console buffer on a real terminal: its modes, its capabilities from
// terminfo and a non-blocking output of bounded size, drawn by the diff
// writer (painter.h) in the styles of cell_style.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvx::real {

// Takes the terminal: /dev/tty, or stdin/stdout when they are one. On
// failure (no terminal, TERM unset or unknown, a terminal that cannot
// address the cursor) `why` holds the reason and nothing is changed.
bool terminal_start(char* why, size_t why_size);
// Final frame, then the terminal as it was found. Idempotent.
void terminal_stop();
// Puts console changes on the screen: at once when `now_please`; else as
// a fallback for loops that do not wait on the line, a frame's time after
// they were first found (a cell that changed again within a frame's time
// of its last drawing waits another frame's time first). Output the
// terminal does not take at once waits in a bounded buffer; meanwhile
// nothing new is drawn, and the screen is brought up to date once it has
// gone.
void terminal_render(bool now_please);
// Puts console changes on the screen as they come, but a cell that changes
// again within a frame's time waits for the rest of it. Run just before the
// program sleeps on the line, when the request has gone out: drawing is
// kept off the way from a reply to the next request.
void terminal_render_before_wait();
// When a wait should end for the renderer to draw (mono_us() time; at or
// before now: at once), or INT64_MAX when the screen shows everything
// already; cells on hold are left to whatever ends the wait next and woken
// for only a frame's time later. While the terminal takes no output: when
// to offer it again.
int64_t terminal_wake_us();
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
