// One request/reply exchange, polled: the frame in `command` goes out a
// byte per poll while the reply is assembled in `response`, until a
// complete reply addressed to us stands there or the exchange window ends.
#include <cstring>

#include "link/frame.h"
#include "link/link.h"
#include "link/notice_line.h"
#include "platform/platform.h"

namespace qvx {

uint8_t command[FRAME_BUFFER];
int txtp = 0;
uint8_t response[FRAME_BUFFER];
int rxhp = 0;
int expected = 0;
int32_t timer_start = 0;
int32_t timer_stop = 0;
void (*exchange_turn_hook)() = nullptr;
void (*exchange_step_hook)(ExchangeStep, int) = nullptr;

namespace {
uint32_t dropped = 0;  // input_bytes_dropped()
}  // namespace

void exchange_reset() {
  std::memset(command, 0, sizeof command);
  std::memset(response, 0, sizeof response);
  txtp = rxhp = expected = 0;
  timer_start = timer_stop = 0;
  exchange_turn_hook = nullptr;
  exchange_step_hook = nullptr;
  dropped = 0;
}

uint32_t input_bytes_dropped() { return dropped; }

namespace {

void step(ExchangeStep what, int length) {
  if (exchange_step_hook) exchange_step_hook(what, length);
}

// The request's bytes before the end marker, which counts at the last slot.
int request_length() {
  int n = 0;
  while (n < FRAME_BUFFER - 1 && command[n] != END_MARKER) ++n;
  return n;
}

// One turn of the exchange loop. The order of the steps matters: the
// receive check is the one place where the real serial line may wait for a
// byte when nothing moves.
int exchange_turn() {
  update_spinner();
  scan_kb();
  if (exchange_turn_hook) exchange_turn_hook();
  send_byte();
  expect_reply();
  return get_byte();
}

}  // namespace

int comm_loop() {
  rxhp = 0;
  txtp = 0;
  show_time();
  notice_update();
  // As late as can be before the request goes out. An acknowledgement
  // carries no command bytes: one left over from an earlier request would
  // pass for this one's.
  dropped += static_cast<uint32_t>(serial_discard_input(base));
  timer_start = clock();
  step(ExchangeStep::request, request_length());
  for (;;) {
    if (exchange_turn() == RC_FRAME_OK) {
      step(ExchangeStep::reply, rxhp);
      return RC_FRAME_OK;
    }
    if (comm_timer() == RC_TIMEOUT) {
      step(ExchangeStep::timeout, rxhp);
      // The PC turned the spinner at every poll of a window that passed
      // here in one sleep; an attempt of the search makes the same number
      // of turns each time (eight), which would show the same phase after
      // every attempt. One step for the sleep keeps it turning.
      update_spinner();
      return RC_TIMEOUT;
    }
  }
}

void wait_out_window() {
  for (;;) {
    exchange_turn();
    if (comm_timer() == RC_TIMEOUT) return;
  }
}

// Like an exchange's turns, but with nothing sent and nothing awaited: the
// keyboard and the network are served, and the line-status read sleeps
// until the time is up or something comes. A byte that comes answers
// nothing and is dropped.
void idle_until(int64_t until_ms) {
  show_time();
  notice_update();
  while (monotonic_ms() < until_ms && kbhp == kbtp) {
    scan_kb();
    if (exchange_turn_hook) exchange_turn_hook();
    serial_expect(1, 0);
    serial_wake_at_ms(until_ms);
    (void)inportb(base + UART_LSR);
    if (inportb(base + UART_LSR) & LSR_DATA_READY) (void)inportb(base + UART_DATA);
  }
}

void send_byte() {
  if (!(inportb(base + UART_LSR) & LSR_THR_EMPTY)) return;
  // The last slot of `command` counts as the end marker, so a frame that
  // lacks one still ends inside the buffer.
  if (txtp >= FRAME_BUFFER - 1 || command[txtp] == END_MARKER) return;
  outportb(base + UART_DATA, command[txtp]);
  ++txtp;
}

namespace {

// Request: FE FE dst E0 <command bytes> <data> FD. Reply: E0 sender
// <command bytes> <data> FD.
constexpr int REQUEST_COMMAND = 4;
constexpr int REPLY_COMMAND = 2;

int command_bytes() {
  uint8_t first = command[REQUEST_COMMAND];
  return first == COMMAND_GROUP || first == COMMAND_LEVELS ? 2 : 1;
}

// A receiver that answers twice, or one request late, leaves replies to
// other requests on the line: a data reply counts only when it repeats the
// command bytes of the request in `command`. The sender's address is not
// looked at: the accessory and some receivers answer from other addresses.
bool repeats_command() {
  for (int i = 0, n = command_bytes(); i < n; ++i)
    if (response[REPLY_COMMAND + i] != command[REQUEST_COMMAND + i]) return false;
  return true;
}

}  // namespace

int get_byte() {
  if (inportb(base + UART_LSR) & LSR_DATA_READY) {
    uint8_t byte = inportb(base + UART_DATA);
    if (rxhp < FRAME_BUFFER) {
      response[rxhp++] = byte;
    } else if (byte == PREAMBLE) {
      step(ExchangeStep::passed_over, rxhp);
      rxhp = 0;  // an overlong frame is dropped, but a new preamble still starts over
    }
  }
  // Every FE restarts the frame, so the preamble is never kept and noise
  // before it leaves no trace in `response` (a trace of the line sees it).
  if (rxhp > 0 && response[rxhp - 1] == PREAMBLE) {
    if (rxhp > 1) step(ExchangeStep::passed_over, rxhp - 1);
    rxhp = 0;
  }

  // Only a frame addressed to us completes: the echo of our own request
  // starts with the receiver's address and is passed over. A refusal ends a
  // data reply early.
  if (rxhp < 2 || response[rxhp - 1] != END_OF_FRAME || response[0] != ADDR_CONTROLLER) return 0;
  // Acknowledgements (FB, FA) carry no command bytes.
  if (rxhp == expected && (expected == SHORT_REPLY || repeats_command())) return RC_FRAME_OK;
  if (expected != SHORT_REPLY && response[rxhp - 2] == REFUSED) return RC_FRAME_OK;
  return 0;
}

namespace {

constexpr bool window_over(int32_t from, int32_t to) { return seconds_between(from, to) > EXCHANGE_WINDOW; }

// The first tick count comm_timer takes for the end of the window.
constexpr int32_t window_ticks() {
  int32_t n = 0;
  while (!window_over(0, n)) ++n;
  return n;
}
constexpr int32_t WINDOW_TICKS = window_ticks();

}  // namespace

int comm_timer() {
  timer_stop = clock();
  return window_over(timer_start, timer_stop) ? RC_TIMEOUT : 0;
}

int32_t window_end_tick() { return ticks_after(timer_start, WINDOW_TICKS); }

}  // namespace qvx
