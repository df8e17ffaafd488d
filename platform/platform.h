// The platform layer: the only code that touches the operating system.
//
// The control program was written for a PC text console, the BIOS keyboard
// service, the 18.2 Hz tick clock and an 8250 UART reached by port I/O. These
// declarations give the rest of the program exactly those services. Two faces
// implement them: platform/real (terminal over terminfo, termios serial device,
// monotonic clock) and platform/fake (inspectable doubles for the tests).
// The console itself (platform/console.cpp) is shared by both faces: it is a
// plain 80x25 cell buffer; the real face only puts it on the terminal.
//
// The real face's contract with the program's loop (the fake face keeps
// none of it: its clock, keys and line move only when a test says so):
// - Service step. bioskey, getch and inportb each begin with it: signals
//   seen since the last call are acted on there (suspend on Ctrl-Z, a new
//   size after a resize, a quit request as below), and console changes are
//   put on the terminal.
// - Drawing. The console functions change only the cell buffer. The
//   line-status read that sleeps (below) first draws the changes (a cell
//   that changes again within a frame's time waits for the rest of it);
//   the service step draws what has waited a frame's time without such a
//   sleep; getch draws at once before it waits for a key, and platform_stop
//   draws a final frame. Nothing is drawn between two of these calls.
// - Sleeping. Only inportb of the line status may sleep: the second status
//   read after a bioskey, when nothing was written to the UART in between
//   and nothing has been received, waits until the device has the bytes
//   the exchange expects (serial_expect) or the keyboard has one, the
//   exchange's window ends (serial_wait_until; else the tick count moves
//   on), the next frame is due, a pending escape sequence times out or a
//   missing device is to be tried again.
//   So one turn of the exchange loop (bioskey, status, byte out, status,
//   byte in) costs no processor while nothing happens. getch waits for a
//   key; nothing else waits.
// - Quitting. SIGINT, SIGTERM, SIGHUP, SIGQUIT, the other signals sent to
//   end a process, and a hung-up terminal only raise a flag; the next
//   service step restores the console (console_restore), gives the
//   terminal back (platform_stop), takes exclusive use off the serial
//   devices, runs the platform_at_quit hook and ends the process by that
//   signal. A crash restores the terminal and takes exclusive use off the
//   devices in its handler and ends at once.
#pragma once

#include <cstddef>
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

// The sixteen colours of the PC text console. A background takes only
// the first eight; BLINK added to a foreground makes the text blink.
constexpr int BLACK = 0;
constexpr int BLUE = 1;
constexpr int GREEN = 2;
constexpr int CYAN = 3;
constexpr int RED = 4;
constexpr int MAGENTA = 5;
constexpr int BROWN = 6;
constexpr int LIGHT_GREY = 7;
constexpr int DARK_GREY = 8;
constexpr int LIGHT_BLUE = 9;
constexpr int LIGHT_GREEN = 10;
constexpr int LIGHT_CYAN = 11;
constexpr int LIGHT_RED = 12;
constexpr int LIGHT_MAGENTA = 13;
constexpr int YELLOW = 14;
constexpr int WHITE = 15;
constexpr int BLINK = 0x80;
// The attribute byte of a cell in `fore` on `back`.
constexpr int attribute(int fore, int back) { return (back & 0x07) << 4 | (fore & 0x8F); }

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
// The SCREEN_COLS cells of screen row `row` (1-based, clamped), for the
// renderer, which looks at whole rows many times a second.
const Cell* screen_row(int row);
int screen_fg(int col, int row);  // attr & 0x8F as textcolor would give it
int screen_bg(int col, int row);
bool cursor_visible();
int cursor_col();  // screen position of the cursor
int cursor_row();
// A glyph in the cell at 1-based screen position col,row (the window aside),
// in attribute `attr`; the cursor stays where it is. A glyph of code page
// 437 (the glyphs of its control codes included) becomes the cell's own
// code. Any other (the band scope's braille) is kept in a plane of code
// points beside the cells, which the real face draws in UTF-8, while the
// cell's code is GLYPH_STAND_IN, which a terminal without UTF-8 shows
// instead; every other write to the cell clears its code point.
constexpr uint8_t GLYPH_STAND_IN = '?';
void console_put_glyph(int col, int row, char32_t glyph, int attr);
// The plane's code points of screen row `row` (1-based, clamped), 0 where a
// cell shows its own code: for the renderer, beside screen_row.
const char32_t* screen_glyph_row(int row);
// What the cell shows, as a code point: its plane's, or its code's glyph.
char32_t screen_glyph(int col, int row);
// What the terminal can show beyond the console's code page, for a screen
// that chooses its glyphs by it (the band scope): UTF-8 (the locale's
// character set), and whether it is the Linux console, whose fonts hold
// code page 437 but no braille. Both false without a terminal.
struct TerminalGlyphs {
  bool utf8 = false;
  bool linux_console = false;
};
TerminalGlyphs terminal_glyphs();
// Bumped on every change of a cell or of the cursor visibility, so that the
// renderer can tell cheaply whether anything is to be drawn.
uint32_t console_generation();
// The columns [first, end) of `row` (0-based; first >= end: none) that
// changed since the previous call for that row, so that the renderer, their
// one taker, looks only at those.
void console_take_changes(int row, int& first, int& end);
// Back to power-on state (blank, full window, light grey on black).
void console_reset();
// The console as the program found it, for every way out: full window, the
// start mode, the cursor shown, light grey on black, cleared.
void console_restore();

// UTF-8 text (a channel's name from a list) as console codes of code page
// 437, at most `cells` of them, into `out` (room for cells + 1,
// NUL-terminated): each character that code page 437 has as its code, any
// other character, a control and a malformed byte as '?'. Returns how many
// were written.
int cp437_from_utf8(const char* text, char* out, int cells);

// ---- Keyboard (BIOS service) ----
// bioskey(1): the waiting key without removing it, 0 when none.
// bioskey(0): removes and returns a key; character in the low byte, scan
// code in the high byte. Neither waits: bioskey(0) with no key returns 0.
// Either runs the service step first and marks the start of a turn of the
// exchange loop for the line-status wait.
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
// Draws the screen before it waits; signals are acted on while it waits.
int getch();

// ---- Clock ----
constexpr int TICKS_PER_TEN_SECONDS = 182;
constexpr double TICKS_PER_SECOND = TICKS_PER_TEN_SECONDS / 10.0;
int32_t clock();  // ticks since start; never runs backwards
// Spans of the tick clock, by one rule for every caller: the difference of
// two clock() values is taken modulo 2^32 as a signed count, so that a wrap
// of the counter is harmless, and its seconds are that count over
// TICKS_PER_SECOND (a floating-point division, as the PC program made it).
constexpr int32_t ticks_between(int32_t from, int32_t to) {
  return static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}
constexpr double seconds_between(int32_t from, int32_t to) {
  return ticks_between(from, to) / TICKS_PER_SECOND;
}
// The clock() value `ticks` after `at`, by the same rule.
constexpr int32_t ticks_after(int32_t at, int32_t ticks) {
  return static_cast<int32_t>(static_cast<uint32_t>(at) + static_cast<uint32_t>(ticks));
}
// A duration of `ticks` (>= 0) in 1/`per_second` s, rounded half up: 10
// gives tenths, 1000 milliseconds.
constexpr int64_t ticks_in(int64_t ticks, int per_second) {
  return (ticks * per_second * 10 + TICKS_PER_TEN_SECONDS / 2) / TICKS_PER_TEN_SECONDS;
}
std::time_t wall_time();  // for the status-line clock (time/ctime)
// UTC milliseconds since 1970-01-01, for the time stamps of the activity log.
int64_t wall_time_ms();
// Milliseconds since the program started, on a clock that never runs
// backwards: for spans finer than a tick, such as the receiver's settle
// time after a tune. clock() moves only every 55 ms and wall_time_ms()
// follows the system's time of day, which may be set back.
int64_t monotonic_ms();

// ---- UART (8250 registers at base + 0..7) ----
// Runs the service step; a line-status read may sleep (see above).
uint8_t inportb(int port);
void outportb(int port, uint8_t value);
// What the exchange still waits for: at least `bytes` more received bytes,
// and `lead` bytes before them as long as nothing has been received since
// the request went out (a reply's preamble, which the exchange does not
// count). Lets the serial device wake the program once per reply instead
// of once per byte; a hint only: every byte is still delivered as it is
// read, and a count too low costs an extra wake-up, never a byte.
void serial_expect(int bytes, int lead);
// The tick count at which the exchange under way ends its window: until
// then the exchange has no use for a wake-up at every tick. Holds for the
// current turn of the exchange loop only.
void serial_wait_until(int32_t tick);
// The monotonic_ms() by which the turn under way has something to do
// though nothing comes (a receiver's settle time after a tune): the wait
// ends then at the latest, finer than a tick. Holds for the current turn
// of the exchange loop only.
void serial_wake_at_ms(int64_t ms);
// Drops what the UART at `port` has received and the program has not read
// yet, and returns how many bytes that was; they still count as heard
// (serial_bytes_heard). Called before a request goes out, so that nothing
// that came before it can pass for its answer. A byte still arriving at
// that moment may stay; the request's own reply cannot have begun.
int serial_discard_input(int port);

// ---- A line over the console ----
// Text shown over the console's cells without changing them, for messages
// that belong to no screen (device trouble, notices of the program's
// services). The program chooses the place and the text; a null or empty
// text takes the line away and the console's own cells show again.
void overlay_line(int row, int col, int width, const char* text, int attr);
// Why the serial device behind the port in use cannot be used right now, or
// nullptr when it can (or no port is programmed): at most DEVICE_NOTICE_MAX
// characters, the device's path shortened to fit, so that the notice line
// shows it whole.
constexpr int DEVICE_NOTICE_MAX = 75;
const char* device_notice();

// ---- Network: the listening sockets and clients of a TCP server ----
// The server's sockets share the one wait of the polling loop and never
// block it: a call acts on what that wait saw. Clients are named by handles
// that a run does not give twice (not within two million connections), so
// an answer for a client that has gone is dropped instead of reaching
// whoever connected next. A place's buffers are touched only once a client
// has used it: places never used cost no memory.
constexpr int NET_MAX_CLIENTS = 1024;    // the most a server may keep at once
constexpr int NET_OUTPUT_BYTES = 16384;  // unsent output a client may owe; beyond it, it is dropped
// net_accept: a client turned away, all places taken. The platform holds
// one place more than NET_MAX_CLIENTS, so that a server at its limit still
// sees who came and can choose whom to close.
constexpr int NET_REFUSED = -1;
// Listens on TCP `address` (an IPv4 or IPv6 address, an IPv4-mapped IPv6
// one, or a host name: every address the name has) and `port` (0: a free
// one). Returns the port listened on, or -1 with the reason in `why`
// (NET_PORT_IN_USE when another program listens there). Once per run,
// before the loop starts.
constexpr int NET_PORT_IN_USE = -2;
int net_listen(const char* address, int port, char* why, size_t why_size);
// True when every address listened on is a loopback one (127.0.0.0/8, ::1,
// ::ffff:127.0.0.0/104), so that only this machine can connect.
bool net_loopback_only();
// The handle (> 0) of a client that connected, 0 when none waits, or
// NET_REFUSED.
int net_accept();
// net_read and net_send: why the client no longer exists or sends no more.
constexpr int NET_SENT = 0;
constexpr int NET_GONE = -1;      // it has gone (reset, or closed here): its handle names no one
constexpr int NET_OVERFLOW = -2;  // net_send: dropped, its unsent output would pass NET_OUTPUT_BYTES
constexpr int NET_ENDED = -3;     // net_read: it has sent all it will (it shut its side or closed)
// Up to `size` bytes from `client`: the count, 0 when nothing waits now,
// NET_ENDED once it has sent all it will (every later read says so too; the
// handle stays and answers may still reach it), or NET_GONE.
int net_read(int client, char* buf, int size);
// Sends `len` bytes in one write and keeps what the client does not take
// yet. NET_SENT, NET_GONE or NET_OVERFLOW (the client is then dropped).
int net_send(int client, const char* data, int len);
// Hands what is owed to the socket as far as it takes it now, then closes.
void net_close(int client);
// "ADDRESS:PORT" of the client's end, for messages ("" for no client).
const char* net_peer(int client);
// Closes every client and the listening sockets.
void net_stop();
// The server has left input unserved in this turn (it serves each client a
// share a turn, so that one that floods it cannot hold up the exchange):
// the loop's next wait looks at the sockets without sleeping.
void net_more_to_serve();

// ---- Web: the page's HTTP and WebSocket server ----
// One page built into the program, served over HTTP (HTTPS with a
// certificate), with its state pushed to each browser over one WebSocket
// and the browser's commands coming back on it. Like the network server's,
// these sockets share the one wait of the polling loop and never block
// it: what the browsers do while the loop waits becomes events, which the
// program takes between turns (web_next_event); what it sends waits in a
// bounded queue per browser until the socket takes it.
//
// What is served: the assets web_listen is given ("/" for the page) and
// GET /session, POST /login; 404 for everything else, so that no file of
// the machine is ever served. Every request's Host must name the address
// listened on (a loopback server answers only to loopback names, so that
// no other site's page can reach it through a name of its own that leads
// to 127.0.0.1), and a WebSocket's Origin must be the page's own, so that
// another site's page open in the same browser cannot send commands.
// With a password a browser logs in: POST /login with the form field
// "password" gives it a session cookie (HttpOnly, SameSite=Strict; Secure
// over TLS), without which the WebSocket is refused. GET /session answers
// 204 when the browser may open the socket, 401 when it has to log in.
// After a wrong password, logins are refused (429) for a second, so that a
// password cannot be guessed at network speed.
constexpr int WEB_MAX_BROWSERS = 16;      // WebSockets at once; one more is refused with 503
constexpr int WEB_INPUT_BYTES = 1024;     // the longest message taken from a browser
constexpr int WEB_MESSAGE_BYTES = 32768;  // the longest message sent to one (the whole state at its largest)
constexpr int WEB_QUEUE_MESSAGES = 8;     // messages a browser may owe; one more and it is dropped
constexpr int WEB_PASSWORD_BYTES = 256;   // the longest password
constexpr int WEB_PASSWORD_MIN = 8;       // the shortest
// A file of the page: its path ("/" for the page itself), its media type
// and its bytes, which must stay in place while the server runs.
struct WebAsset {
  const char* path;
  const char* content_type;
  const char* body;
  int length;
};
// The password as the server keeps it: a salted SHA-256 digest, so that
// the password itself is in memory only while its file is read.
struct WebPassword {
  bool set;
  uint8_t salt[16];
  uint8_t digest[32];
};
// Reads the password from the file at `path`: its one line, without the
// line's end. Refused, with the reason in `why`, when others (neither the
// owner nor the file's group) may read or write the file, when it is not a
// regular file, or when the line is shorter than WEB_PASSWORD_MIN or longer
// than WEB_PASSWORD_BYTES or is followed by more lines.
bool web_read_password(const char* path, WebPassword& out, char* why, size_t why_size);
struct WebSetup {
  const char* address;    // an IPv4 or IPv6 address, or a host name (its first address)
  int port;               // 0: a free one
  const char* cert_file;  // both given: HTTPS with this certificate (PEM) and key
  const char* key_file;
  const WebPassword* password;  // null or not set: no login
  const WebAsset* assets;
  int asset_count;
};
// Starts the server: returns the port listened on, or -1 with the reason
// in `why`. Once per run, before the loop starts.
int web_listen(const WebSetup& setup, char* why, size_t why_size);
// True when the address listened on is a loopback one.
bool web_loopback_only();
// What happened to a browser. Its events come in its order: connected
// first, then its messages (or a message refused: too large, not text, too
// many at once), then gone once it has closed or its connection broke.
// Handles are not given twice within a run.
enum class WebEventKind : uint8_t { none, connected, message, refused, gone };
struct WebEvent {
  WebEventKind kind;
  int browser;       // its handle (> 0)
  const char* text;  // message: its bytes; refused: why, for the browser; valid until the next call
  int length;
};
// The next event, or kind none when nothing waits. Also looks at the
// sockets when the loop has not waited for a while or output is owed, so
// that a busy loop still serves the browsers.
WebEvent web_next_event();
// web_send: the message is queued for the browser; the browser is gone (or
// was dropped), and its handle names no one; its queue was full, and it is
// dropped now; the message is longer than WEB_MESSAGE_BYTES and not sent.
constexpr int WEB_SENT = 0;
constexpr int WEB_GONE = -1;
constexpr int WEB_OVERFLOW = -2;
constexpr int WEB_TOO_LONG = -3;
int web_send(int browser, const char* text, int length);
// The message to every browser whose connected event the program took.
void web_send_all(const char* text, int length);
// Closes the browser's socket; its handle names no one from now on.
void web_drop(int browser);
// Closes every connection and the listening socket.
void web_stop();
// ---- Serial line facts ----
// Bytes the UART in use has received since the program started, so that
// the search can tell a silent line from one that carries something.
uint32_t serial_bytes_heard();

// ---- Serial devices of the machine (command line, before the start) ----
constexpr int COM_PORTS = 4;
// Makes `name` the device behind COM `com` (1 to COM_PORTS) for this run.
// A bare name is looked for in /dev and then in /dev/serial/by-id.
void set_com_device(int com, const char* name);
// What a device named on the command line is, before anything opens it
// for the search: a serial device (a terminal device), something there
// that is none (a regular file, a directory, /dev/null), nothing at all,
// or not to be told now (it cannot be opened: no permission, in use),
// which the search then explains. A bare name as set_com_device finds it.
enum class DeviceCheck { serial, not_serial, missing, unknown };
DeviceCheck check_device(const char* name);
// The device behind COM `com` (1 to COM_PORTS) as a line shows it, in at
// most `width` characters: control characters as ^J, a path too long
// shortened from the left ("...port0"); "" when not even that fits.
void com_device_name(int com, int width, char* out, size_t size);
// Writes the serial devices present and the COM mapping in force to
// standard output.
void list_ports();
// ---- Files (the activity log) ----
// A handle is an integer >= 0; `why` receives the reason for a failure,
// valid until the next call.
// Opens `path` for appending, creating it when missing; -1 when it cannot
// be opened for writing. A new file is made with O_EXCL and without
// following a link. A symbolic link at `path` (or at the name it points
// to) is followed only when it belongs to the user running the program or
// to root: in a folder that others may write to, a link planted there
// would make the program write to a file of its maker's choosing.
int file_open_append(const char* path, const char** why);
// Appends `size` bytes in one write and flushes them to the disk before it
// returns. The first `head_size` of them are a head (a header line) that
// goes into the file only when the file is empty at the moment of the write
// (new, or emptied in place by a rotation); the write is made under a lock
// that every instance of the program takes, so that of several appending
// to one file only the first writes the head. A write that cannot be whole
// leaves the file as it was. False, with `why`, when the bytes are not
// safely in the file.
bool file_append(int handle, const char* data, int size, int head_size, const char** why);
// Whether `path` no longer names the open file (removed, or renamed away
// as log rotation does), so that it should be opened again.
bool file_moved(int handle, const char* path);
void file_close(int handle);
// Whole files (the channel lists): read at once, replaced at once.
// Whether anything is at `path` (a link that leads nowhere counts: opening
// it says why it cannot be read).
bool file_exists(const char* path);
// Opens the regular file at `path` for reading and gives its size; close it
// with file_close. A directory, a FIFO, a device or a socket is refused (a
// FIFO is opened without waiting for a writer, so this never blocks). -1
// when it cannot be read.
int file_open_read(const char* path, int64_t* size, const char** why);
// Reads the `size` bytes file_open_read gave into `data`. False when a read
// fails, or when the file no longer has that size (it changed meanwhile).
bool file_read(int handle, char* data, int64_t size, const char** why);
// Replaces the file at `path` by `size` bytes, atomically: they go to a
// temporary file in the same folder, which is flushed to the disk, given
// the old file's permissions (and owner, where allowed) and renamed over
// it; a symbolic link is followed and stays. False when the bytes are not
// safely there (a full disk, a read-only folder, ...): the old file is then
// as it was and no temporary file is left.
bool file_replace(const char* path, const char* data, int64_t size, const char** why);

// ---- Lines on standard error (the program run headless) ----
// Standard error may be a journal that stalls or a pipe nobody reads: these
// never wait for it. Lines wait in a bounded buffer until it takes them; a
// line that does not fit is dropped, and the next line that fits ends with
// " (N earlier lines dropped)". Control characters show as ^J, ^M, ^[, ^?,
// so that each line is one line, and a line is never cut.
// `head` and `text` as one line; the newline is added.
void error_line(const char* head, const char* text);
// Offers standard error what waits; cheap when nothing does. Run each turn.
void error_lines_flush();

// ---- The trace of the line (--trace) ----
// Lines of a trace of the serial line and the network, which never wait for
// where they go: a file, appended to and opened as file_open_append opens
// one, or standard error ("-"), shared there with error_line's lines. A
// line waits in a bounded buffer and goes out when the program next sleeps
// in the line's wait, so that a trace puts no system call between a reply
// and the next request; a line that does not fit is dropped, and the next
// that fits says how many were (as error_line's). A full disk holds the
// lines back as a reader that does not read does: only whole lines go out.
// Control characters show as ^J, ^[.
// `beside_panel`: the program takes the terminal, and standard error must
// not be it. False, with the reason in `why`, when it cannot be opened.
bool trace_open(const char* path, bool beside_panel, const char** why);
// One line; the newline is added. Nothing before trace_open.
void trace_line(const char* text);
// Offers what waits to where it goes; cheap when nothing does. The wait
// runs it, and the end of the program.
void trace_flush();
// Microseconds since the program started, on a clock that never runs
// backwards: the trace's time stamps.
int64_t monotonic_us();

// ---- Terminal bell ----
void bell();

// ---- Program start and end (real face only does anything) ----
// The first call of main, before any file or socket is opened: standard
// input, output and error that were closed are opened onto /dev/null, so
// that a log file or a serial device never gets descriptor 2 and takes the
// program's messages; SIGPIPE is ignored, so that writing to a stream
// whose reader has gone is an error, not the end of the program.
void platform_prepare();
// Takes over the terminal: locale, signal handlers, terminal modes, alternate
// screen. Output to the console before this is kept and shown afterwards.
void platform_start();
// Gives the terminal back as it was found. Safe to call more than once.
void platform_stop();
// Starts without a terminal, for a program that runs as a service: nothing
// is drawn and no key is read. SIGTERM and SIGINT ask it to stop instead of
// ending it at once, and SIGHUP is ignored.
void platform_start_headless();
// True once SIGTERM or SIGINT came to a program started headless.
bool platform_stop_requested();
// Run when a signal ends the program (SIGTERM, SIGINT, SIGHUP, SIGQUIT),
// after the terminal is given back and before the process ends, so that
// the program can put its last records in its files. Null: nothing.
void platform_at_quit(void (*hook)());

}  // namespace qvx
