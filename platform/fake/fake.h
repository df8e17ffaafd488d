// Test doubles of the platform: scripted keys, a controlled clock and an
// in-process serial peer. Link platform/fake instead of platform/real.
//
// Time is virtual: a count of microseconds that the test moves, either by
// hand (advance_us, set_ticks) or automatically by `poll_us` on every read of
// the UART's line status register, which the exchange loop does once or
// twice per poll. clock() derives ticks from it at 18.2 per second.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace qvx::fake {

using Bytes = std::vector<uint8_t>;

// Everything back to power-on: keys, clock, serial peer, console.
void reset();

// ---- Keyboard ----
void push_key(uint16_t bioskey_value);  // character | scan << 8
void push_char(char c);                 // a key that carries a character
void push_scan(uint8_t scan);           // a key without character (arrows, F-keys)
int keys_waiting();
// Called by getch() when no key is queued (instead of blocking forever).
// Default: aborts the test with a message.
void on_getch_starved(std::function<void()> fn);

// ---- Clock ----
void set_ticks(int32_t ticks);  // sets virtual time to the start of that tick
void advance_us(int64_t us);
int64_t now_us();
void set_poll_us(int64_t us);  // auto-advance per line-status read (0: off)
void set_wall_time(std::time_t t);

// Called on every line-status read, after the clock moved: lets a test act
// at a precise moment of an exchange (press a key, cut the line, ...).
void on_poll(std::function<void()> fn);

// ---- Serial peer ----
// The peer sees every complete request frame the program transmits
// (from the first FE through FD) and may answer with `reply`.
void set_peer(std::function<void(const Bytes& frame)> fn);
// Queues bytes for the program to receive, one per read of the receive
// buffer. They count as arrived once a line-status read has found them:
// a request then drops them unread (serial_discard_input), as the real
// line drops what waited before it; bytes queued since are still coming.
void reply(const Bytes& bytes);
int rx_pending();             // bytes queued, not yet read by the program
const Bytes& transmitted();   // every byte the program wrote to THR
std::vector<Bytes> frames();  // transmitted split into FE..FD frames
void clear_transmitted();
// Every register write, in order, as (offset from base, value).
struct RegWrite {
  int port;
  uint8_t value;
};
const std::vector<RegWrite>& register_writes();
int register_reads(int port);  // how often a port was read
// The latest serial_expect() of the program.
struct Expectation {
  int bytes = 0;
  int lead = 0;
};
const Expectation& expectation();
int32_t wait_until_tick();  // the latest serial_wait_until(); -1 before any
int64_t wake_at_ms();       // the latest serial_wake_at_ms(); -1 before any

// ---- The line over the console ----
struct Overlay {
  int row = 0;  // 0: none shown
  int col = 0;
  int width = 0;
  int attr = 0;
  std::string text;
};
const Overlay& overlay();
// What device_notice() says, as the real face says it for a device that
// cannot be opened or went away (nullptr, the default: the line is fine).
void set_device_notice(const char* text);

// ---- Network ----
// In-process clients of the program's server. A client is the handle the
// program's net_accept gives it; what the program sends it piles up until
// the test takes it.
int net_connect();  // a client the next net_accept takes
void net_client_send(int client, const std::string& bytes);
std::string net_client_take(int client);  // what it was sent since the last take
int net_client_writes(int client);        // net_send calls that reached it
// A client that stops reading: what is sent stays unsent, until more than
// NET_OUTPUT_BYTES are owed and the program drops it.
void net_client_stop_reading(int client);
// It shuts its side for writing, as `nc -N` does at the end of its input:
// once the program has read what it sent, reads give NET_ENDED; it still
// takes what the program sends.
void net_client_shut_write(int client);
// It goes away: reads give what it sent and then NET_ENDED, as a real
// socket's end of file does; what the program sends it is lost (NET_GONE).
void net_client_close(int client);
bool net_client_connected(int client);  // the program still has it
void net_set_loopback_only(bool only);  // what net_loopback_only() says (true after reset)
void net_reset();                       // part of reset()
int net_hurries();                      // how often the server said it left input for its next turn

// ---- Web server ----
// In-process browsers of the program's web server. A browser is the handle
// its connected event gives; what the program sends it piles up until the
// test takes it. Events come in the order the test makes them.
bool web_listening();
const WebSetup& web_setup();  // what web_listen was given (its strings copied)
int web_connect();            // a browser whose connected event comes next
void web_browser_send(int browser, const std::string& text);
void web_browser_refuse(int browser, const std::string& why);  // as the real face refuses a message
void web_browser_close(int browser);                           // its gone event comes after its messages
std::vector<std::string> web_browser_take(int browser);        // messages sent to it since the last take
// A browser that stops reading: after WEB_QUEUE_MESSAGES unread messages the
// next web_send drops it, as the real face does.
void web_browser_stop_reading(int browser);
bool web_browser_connected(int browser);  // the program still has it (not dropped, not gone)
void web_set_loopback_only(bool only);    // what web_loopback_only() says (true after reset)
void web_reset();                         // part of reset()

// ---- Files: in memory, by path ----
// What is in the file at `path` ("" when there is none).
std::string file_text(const std::string& path);
// Puts a file in place, as if it had been there before the program ran;
// over an open file, it is that file's text now (another program wrote to
// it, or a rotation emptied it in place, as logrotate's copytruncate does).
void put_file(const std::string& path, const std::string& text);
// Takes the file away, as `rm` does: an open handle then writes to nothing
// that has a name, and file_moved() tells so.
void remove_file(const std::string& path);
// While set, opening `path` fails with `why` (nullptr: opens again).
void refuse_open(const std::string& path, const char* why);
// While set, every write fails with `why`, as on a full disk (nullptr:
// writes succeed again). A failed write leaves the file as it was; so
// does a failed file_replace.
void fail_writes(const char* why);
int file_writes();        // successful appends so far
int file_replacements();  // successful file_replace calls so far

// ---- Bell, standard error's lines and the at-quit hook ----
int bells();  // how often bell() rang
// Every error_line() so far, head and text joined, without escaping.
const std::vector<std::string>& error_lines();
// Every trace_line() since trace_open() (which refuse_open() can refuse).
const std::vector<std::string>& trace_lines();
// The hook platform_at_quit() registered, to play a quitting signal.
void (*at_quit_hook())();

// ---- Console inspection helpers ----
std::string row_text(int row, int from_col = 1, int to_col = 80);  // CP437 bytes as chars
// The same as a person sees it, in UTF-8: code page 437's glyphs, and the
// glyph plane's code points where console_put_glyph put them.
std::string row_glyphs(int row, int from_col = 1, int to_col = 80);
// What terminal_glyphs() says (both false after reset: no terminal).
void set_terminal_glyphs(bool utf8, bool linux_console);

}  // namespace qvx::fake
