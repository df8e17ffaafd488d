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
void gotoxy(int x, int y);   // 1-based within the window; outside: ignored
void textcolor(int c);       // masked with 0x8F: colour bits and blink bit
void textbackground(int c);  // 0..7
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
// BIOS key values of the keys the program knows by name: scan code in the
// high byte, character in the low byte (0 for keys without one).
namespace key {
constexpr uint16_t ENTER = 0x1C0D;
constexpr uint16_t ESCAPE = 0x011B;
constexpr uint16_t BACKSPACE = 0x0E08;
constexpr uint16_t TAB = 0x0F09;
constexpr uint16_t BACK_TAB = 0x0F00;
constexpr uint16_t UP = 0x4800;
constexpr uint16_t DOWN = 0x5000;
constexpr uint16_t LEFT = 0x4B00;
constexpr uint16_t RIGHT = 0x4D00;
constexpr uint16_t HOME = 0x4700;
constexpr uint16_t END = 0x4F00;
constexpr uint16_t INSERT = 0x5200;
constexpr uint16_t DELETE = 0x5300;
// PgUp and PgDn carry the characters 133 and 136 on this keyboard, so that
// the panel's +10/-10 level steps (key codes 133 and 136) answer to them.
constexpr uint16_t PAGE_UP = 0x4985;
constexpr uint16_t PAGE_DOWN = 0x5188;
constexpr uint16_t F1 = 0x3B00;  // F1..F10: scan codes 0x3B..0x44
constexpr uint16_t F11 = 0x8500;
constexpr uint16_t F12 = 0x8600;
}  // namespace key
// Waits for one key and returns its character byte (0 for keys without a
// character, whose scan code then follows as a second getch, as on a PC).
int getch();

// ---- Clock ----
constexpr double TICKS_PER_SECOND = 18.2;
int32_t clock();          // ticks since start; never runs backwards
std::time_t wall_time();  // for the status-line clock (time/ctime)
// UTC milliseconds since 1970-01-01, for the time stamps of the activity log.
int64_t wall_time_ms();

// ---- UART (8250 registers at base + 0..7) ----
uint8_t inportb(int port);
void outportb(int port, uint8_t value);
// What the exchange still waits for: at least `bytes` more received bytes,
// and `lead` bytes before them as long as nothing has been received since
// the request went out (a reply's preamble, which the exchange does not
// count). Lets the serial device wake the program once per reply instead
// of once per byte; a hint only: every byte is still delivered as it is
// read, and a count too low costs an extra wake-up, never a byte.
void serial_expect(int bytes, int lead);

// ---- A line over the console ----
// Text shown over the console's cells without changing them, for messages
// that belong to no screen (device trouble, notices of the program's
// services). The program chooses the place and the text; a null or empty
// text takes the line away and the console's own cells show again.
void overlay_line(int row, int col, int width, const char* text, int attr);
// Why the serial device behind the port in use cannot be used right now, or
// nullptr when it can (or no port is programmed).
const char* device_notice();

// ---- Serial line facts ----
// Bytes the UART in use has received since the program started, so that
// the search can tell a silent line from one that carries something.
uint32_t serial_bytes_heard();

// ---- Serial devices of the machine (command line, before the start) ----
constexpr int COM_PORTS = 4;
// Makes `name` the device behind COM `com` (1 to COM_PORTS) for this run.
// A bare name is looked for in /dev and then in /dev/serial/by-id.
void set_com_device(int com, const char* name);
// Writes the serial devices present and the COM mapping in force to
// standard output.
void list_ports();
// ---- Files (the activity log) ----
// A handle is an integer >= 0; `why` receives the system's reason for a
// failure, valid until the next call.
// Opens `path` for appending, creating it when missing; `empty` tells
// whether it holds nothing yet. -1 when it cannot be opened for writing.
int file_open_append(const char* path, bool* empty, const char** why);
// Appends `size` bytes in one write and flushes them to the disk before it
// returns. A write that cannot be whole leaves the file as it was. False,
// with `why`, when the bytes are not safely in the file.
bool file_append(int handle, const char* data, int size, const char** why);
// Whether `path` no longer names the open file (removed, or renamed away
// as log rotation does), so that it should be opened again.
bool file_moved(int handle, const char* path);
void file_close(int handle);

// ---- Terminal bell ----
void bell();

// ---- Program start and end (real face only does anything) ----
// Takes over the terminal: locale, signal handlers, ncursesw, alternate
// screen. Output to the console before this is kept and shown afterwards.
void platform_start();
// Gives the terminal back as it was found. Safe to call more than once.
void platform_stop();
// Run when a signal ends the program (SIGTERM, SIGINT, SIGHUP, SIGQUIT),
// after the terminal is given back and before the process ends, so that
// the program can put its last records in its files. Null: nothing.
void platform_at_quit(void (*hook)());

}  // namespace qvx
