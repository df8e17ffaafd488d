// The serial link: UART set-up, the polled request/reply exchange, the
// failure counter that decides when the link is lost, the one-key queue that
// the exchange fills while it waits, and the spinner and clock of the
// status line.
#pragma once

#include <cstdint>

#include "link/codes.h"
#include "link/frame.h"
#include "link/notice_line.h"

namespace qvx {

// UART base addresses of the four COM ports.
constexpr int COM1 = 0x3F8;
constexpr int COM2 = 0x2F8;
constexpr int COM3 = 0x3E8;
constexpr int COM4 = 0x2E8;
// 1 to 4 for the base address of COM1 to COM4, 0 for any other.
constexpr int com_number(int port) {
  return port == COM1 ? 1 : port == COM2 ? 2 : port == COM3 ? 3 : port == COM4 ? 4 : 0;
}

// UART register offsets from `base`.
constexpr int UART_DATA = 0;  // receive buffer / transmit holding; divisor low with DLAB
constexpr int UART_IER = 1;   // interrupt enable; divisor high with DLAB
constexpr int UART_LCR = 3;   // line control
constexpr int UART_MCR = 4;   // modem control
constexpr int UART_LSR = 5;   // line status
constexpr uint8_t LSR_DATA_READY = 0x01;
constexpr uint8_t LSR_THR_EMPTY = 0x20;

constexpr uint8_t END_MARKER = 0xFF;  // ends `command`; never transmitted
constexpr int FRAME_BUFFER = 256;
constexpr int LINK_LOST = 5;             // `count` at which the link counts as lost
constexpr double EXCHANGE_WINDOW = 0.2;  // seconds

extern int base;
extern int rate;
extern uint8_t command[FRAME_BUFFER];
extern int txtp;
extern uint8_t response[FRAME_BUFFER];
extern int rxhp;
extern int expected;
extern int32_t timer_start;
extern int32_t timer_stop;
extern int count;
extern int previous;
extern int spinner;
extern uint8_t keybuffer[256];
extern int kbhp;
extern int kbtp;

// Run once per turn of the exchange loop, beside the key queue, so that the
// program's network clients are answered while an exchange waits on the
// receiver. Null: nothing. Control's table of the parts beside the panel
// sets it (control/services.h), through which every part joins.
extern void (*exchange_turn_hook)();
// What an exchange does, for a trace of the line, with the frame's length:
// its request goes out (the bytes in `command`, as long as it is), a
// complete reply comes (in `response`), the window ends without one (what
// came of a reply stands in `response`), or a frame is passed over (the
// bytes in `response` before the preamble that starts another: an echo,
// the reply to another request, a stranger's frame, noise). Run at each;
// null: nothing. Control's table of the parts sets it (control/services.h).
enum class ExchangeStep { request, reply, timeout, passed_over };
extern void (*exchange_step_hook)(ExchangeStep step, int length);
// Whether Ctrl-X is for now a key of the screen (the panel's frequency
// editor and key list take it as one) rather than the request to leave.
// Null: it is always the request to leave.
extern bool (*ctrl_x_is_a_key)();

// Back to the start values, for the tests and fuzz targets. Each file of
// the link puts back its own; link_reset runs them all.
void uart_reset();
void exchange_reset();
void failure_reset();
void status_line_reset();
void key_queue_reset();
inline void link_reset() {
  uart_reset();
  exchange_reset();
  failure_reset();
  status_line_reset();
  key_queue_reset();
  notice_reset();
}

void initialize_port();
// One exchange. What waits unread in the input when it begins came before
// its request and is dropped first: a reply sent twice, one that came after
// its window, noise between frames.
int comm_loop();
// The bytes so dropped since the start, for a trace of the line, which
// shows the difference at each request as the bytes that came before it.
uint32_t input_bytes_dropped();
// Turns the exchange loop until the window of the last comm_loop ends,
// dropping whatever arrives: an answer that does not count keeps the pace
// of the attempts as if none had come.
void wait_out_window();
// Waits, with nothing to send, until monotonic_ms() reaches `until_ms` or a
// key is waiting in the queue (a receiver's settle time after a tune): the
// keyboard, the network clients and the screen are served meanwhile.
void idle_until(int64_t until_ms);
void send_byte();
int get_byte();
// Tells the serial device how many reply bytes the exchange still waits for.
void expect_reply();
int comm_timer();
// The tick count at which comm_timer first reports the window of the
// exchange under way over.
int32_t window_end_tick();
// The status line, drawn over every screen on every exchange: the spinner
// in column SPINNER_COL and the time of day in the CLOCK_WIDTH columns from
// CLOCK_COL, on row STATUS_ROW. A screen that covers that row leaves those
// cells to it.
constexpr int STATUS_ROW = 24;
constexpr int SPINNER_COL = 3;
constexpr int CLOCK_COL = 70;
constexpr int CLOCK_WIDTH = 8;
void update_spinner();
void show_time();
// Exchanges until a complete reply or a lost link. An exchange that times
// out while the operator asks to leave (quit_key_waiting) gives the link up
// at once, so that the program leaves within that exchange window rather
// than after the remaining tries: `count` is then LINK_LOST, and the
// control phase, finding Ctrl-X, returns RC_EXIT.
void Send_command();
void timeout(int result);
void scan_kb();
int read_kb();
// Ctrl-X stands unread at the head of the key queue, and means leave.
bool quit_key_waiting();
// Queues a key code as if it had been typed (headless: the stop request).
void put_key(uint8_t code);

}  // namespace qvx
