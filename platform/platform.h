// The platform layer: the only code that touches the operating system.
//
// The control program was written for a PC text console, the BIOS keyboard
// service, the 18.2 Hz tick clock and an 8250 UART reached by port I/O. These
// declarations give the rest of the program exactly those services. Two faces
// implement them: platform/real (ncursesw terminal, termios serial device,
// monotonic clock) and platform/fake (inspectable doubles for the tests).
// The console itself (platform/console.cpp) is shared by both faces: it is a
// plain 80x25 cell buffer; the real face only puts it on the terminal.
#pragma once

#include <cstdint>
#include <ctime>

namespace qvx {

// ---- Text console (80x25 cells of CP437 character + attribute byte) ----
constexpr int SCREEN_COLS = 80;
constexpr int SCREEN_ROWS = 25;

struct Cell {
  uint8_t ch;    // code page 437 character
  uint8_t attr;  // bits 0-3 foreground, 4-6 background, 7 blink
};

void window(int left, int top, int right, int bottom);
void clrscr();
void gotoxy(int x, int y);  // 1-based within the window; outside: ignored
void textcolor(int c);      // masked with 0x8F: colour bits and blink bit
void textbackground(int c); // 0..7
// Formatted output at the cursor in the current colours; the program uses
// only "%s" and "%c" (and literal text), which is all this supports.
int cprintf(const char* fmt, ...);
void _setcursortype(int t);  // 0 hidden, 2 normal
void textmode(int mode);     // -1: back to the mode in effect at start

// Inspection of the buffer (tests, renderer). Column and row are 1-based
// screen positions, independent of the window.
const Cell& screen_cell(int col, int row);
int screen_fg(int col, int row);  // attr & 0x8F as textcolor would give it
int screen_bg(int col, int row);
bool cursor_visible();
int cursor_col();  // screen position of the cursor
int cursor_row();
// Bumped on every change of a cell or of the cursor visibility, so that the
// renderer can tell cheaply whether anything is to be drawn.
uint32_t console_generation();
// Back to power-on state (blank, full window, light grey on black).
void console_reset();

// ---- Keyboard (BIOS service) ----
// bioskey(1): the waiting key without removing it, 0 when none.
// bioskey(0): removes and returns a key; character in the low byte, scan
// code in the high byte. Neither waits: bioskey(0) with no key returns 0.
int bioskey(int cmd);
// Waits for one key and returns its character byte (0 for keys without a
// character, whose scan code then follows as a second getch, as on a PC).
int getch();

// ---- Clock ----
constexpr double TICKS_PER_SECOND = 18.2;
int32_t clock();         // ticks since start; never runs backwards
std::time_t wall_time(); // for the status-line clock (time/ctime)

// ---- UART (8250 registers at base + 0..7) ----
uint8_t inportb(int port);
void outportb(int port, uint8_t value);

// ---- Program start and end (real face only does anything) ----
// Takes over the terminal: locale, signal handlers, ncursesw, alternate
// screen. Output to the console before this is kept and shown afterwards.
void platform_start();
// Gives the terminal back as it was found. Safe to call more than once.
void platform_stop();

}  // namespace qvx
