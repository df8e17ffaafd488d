// A virtual 8250 UART in front of a serial device of the operating system.
//
// The program programs and polls the UART register by register, as it did
// on the PC. Here the line control and divisor registers set the termios
// of a tty, the modem control register sets DTR and RTS, the line status
// register reports received bytes and a free transmitter, and the data
// register moves one byte per access. Received bytes are kept in a buffer
// so that none is lost between polls; bytes written to the transmitter are
// kept until flush(), so that a request leaves in one write (the kernel
// paces it at the line's speed, as the UART did byte by byte).
//
// The device is read without waiting (EAGAIN: nothing there). Its minimum
// read count (VMIN) is the number of bytes the exchange still expects, so
// that poll() reports it readable once a reply is in, not at every byte.
// VMIN never drops below 1, which keeps a read of 0 bytes meaning the end
// of the device, handled like a hang-up.
//
// The device behind COMn is $QUORVIX_COMn, by default /dev/ttyS(n-1). It is
// opened when the program first programs the port. A device that cannot be
// opened, or that goes away, leaves a one-line notice; the UART then reads
// as idle, drops what is written, and tries the device again once a second.
// Time comes in from the caller so that the retry can be tested.
//
// Nothing else must change the line settings: when the line has been
// silent for a second, they are read back once a second and applied again
// if another program (`stty -F DEVICE sane`) changed them.
#pragma once

#include <limits.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>

#include "platform/real/real.h"

namespace qvx::real {

namespace uart {
constexpr int RBR = 0, THR = 0, DLL = 0;  // data; divisor low while the latch is open
constexpr int IER = 1, DLM = 1;           // interrupt enable; divisor high
constexpr int IIR = 2;
constexpr int LCR = 3;
constexpr int MCR = 4;
constexpr int LSR = 5;
constexpr int MSR = 6;
constexpr int SCR = 7;
constexpr uint8_t LCR_DLAB = 0x80;
constexpr uint8_t LSR_DATA_READY = 0x01;
constexpr uint8_t LSR_THR_EMPTY = 0x20;
constexpr uint8_t LSR_TX_IDLE = 0x40;
constexpr uint8_t MCR_DTR = 0x01;
constexpr uint8_t MCR_RTS = 0x02;
}  // namespace uart

constexpr int NOTICE_MAX = DEVICE_NOTICE_MAX;
constexpr int RETRY_MS = 1000;

constexpr int CHECK_MS = 1000;   // line settings read back after this much silence
constexpr int MAX_EXPECT = 255;  // the largest VMIN of a tty

// Causes of an unusable device that have no errno value of their own.
constexpr int ERR_OWN_TERMINAL = -1;  // the terminal the program runs in
constexpr int ERR_PATH_TOO_LONG = -2;
constexpr int ERR_SESSION_TERMINAL = -3;  // another session's terminal: a login's, a shell's

// The environment variable that names the device of COM`com_index + 1`.
void com_variable(int com_index, char (&out)[32]);
// The device COM`com_index + 1` stands for: $QUORVIX_COMn, or else the PC's
// port name /dev/ttyS`com_index`. False when the path does not fit `size`.
bool com_device_path(int com_index, char* out, size_t size);

// The notice line for a device that cannot be used, with what to do:
// "COM1 /dev/ttyUSB0: permission denied - add your user to the dialout
// group", "... in use by minicom (pid 1234)". `err` is an errno value, one
// of the ERR_ causes, or 0 for a device that went away while open. A path
// too long for the line is shortened from the left (shown_path).
void format_notice(char (&out)[NOTICE_MAX + 1], int com_index, const char* path, int err);
// `path` as a line shows it: its control characters as ^J, ^M, ^?, and
// shortened from the left to at most `room` characters ("...port0"); ""
// when not even that fits.
void shown_path(const char* path, size_t room, char* out, size_t size);

// The program that has the character device at `path` open, as "minicom
// (pid 1234)", looked up in /proc among the processes this user may look
// into (device_holder.cpp); false when none is seen.
bool device_holder(const char* path, char* out, size_t size);

// Whether the open tty `fd` is the program's own terminal: its controlling
// terminal, or the terminal of its standard input, output or error.
bool is_own_terminal(int fd);
// Whether the open tty `fd` is the controlling terminal of any session (a
// login's, a shell's): a receiver's pseudo-terminal (socat, ser2net, the
// simulator) is no one's. Looked up in /proc (session_terminal.cpp).
bool is_session_terminal(int fd);

// Raw line settings for a line control register value (word length, stop
// bits, parity) at `speed`: no echo, no translation, no flow control. Reads
// never wait (the device is non-blocking); `min_bytes` is VMIN, what poll()
// needs before it reports the device readable.
termios line_settings(uint8_t lcr, speed_t speed, int min_bytes = 1);

// The termios speed for a divisor of the PC's 115200 baud UART clock (the
// nearest standard speed); 0 for divisor 0.
speed_t speed_for_divisor(unsigned divisor);

class VirtualUart {
 public:
  constexpr explicit VirtualUart(int com_index) : com_(com_index) {}
  ~VirtualUart() { close(); }
  VirtualUart(const VirtualUart&) = delete;
  VirtualUart& operator=(const VirtualUart&) = delete;

  uint8_t read(int offset, int64_t now_ms);
  void write(int offset, uint8_t value, int64_t now_ms);

  // The transmitter's half of the line status, without looking at the
  // device for received bytes.
  uint8_t transmit_status() const;
  // Sends what the transmitter holds, in one write as far as the device
  // takes it.
  void flush(int64_t now_ms);
  // Makes poll() on fd() wait for `bytes` received bytes (1..MAX_EXPECT).
  void expect(int bytes);
  // Drops the received bytes the program has not read, and returns how
  // many: those the UART holds and those waiting in the device. The device
  // is read only when a byte can have come in since its last read, one
  // character's time at the line's speed: within less at most one byte can
  // have come, which answers no request, and a request would pay a system
  // call for nothing.
  size_t discard_input(int64_t now_ms);

  const char* notice() const { return notice_[0] ? notice_ : nullptr; }
  int fd() const { return fd_; }
  bool rx_buffered() const { return rx_count_ > 0; }
  bool tx_buffered() const { return tx_count_ > 0; }
  // Received bytes the program has read, since the start.
  uint32_t bytes_taken() const { return bytes_taken_; }
  // Whether a byte has been received since the latest flush that sent one.
  bool heard_since_sent() const { return heard_since_sent_; }
  bool divisor_latch_open() const { return (lcr_ & uart::LCR_DLAB) != 0; }
  // When the next attempt to open a missing device is due; NEVER_US while
  // the device is open or not wanted.
  int64_t retry_at_us() const { return wanted_ && fd_ < 0 ? next_try_ms_ * 1000 : NEVER_US; }
  void close();

 private:
  void retry(int64_t now_ms);
  void open_device(int64_t now_ms);
  bool take_path();
  void fail(int err);
  void gone(int64_t now_ms);
  void apply_line();
  void apply_modem();
  void check_line(int64_t now_ms);
  uint8_t line_status(int64_t now_ms);
  void fill_rx(int64_t now_ms);
  uint8_t take_rx(int64_t now_ms);
  int64_t character_us() const;

  int com_;
  int fd_ = -1;
  bool wanted_ = false;  // the program has programmed this port
  int64_t next_try_ms_ = 0;
  bool notice_gone_ = false;
  int notice_errno_ = 0;
  char path_[PATH_MAX] = {};
  char notice_[NOTICE_MAX + 1] = {};

  uint8_t lcr_ = 0, dll_ = 0, dlm_ = 0, ier_ = 0, mcr_ = 0, scr_ = 0;
  speed_t speed_ = B9600;
  bool break_on_ = false;
  int min_bytes_ = 1;  // VMIN wanted
  termios applied_{};  // the settings as the device took them
  int64_t check_at_ms_ = 0;
  bool heard_since_sent_ = false;
  uint8_t tx_[256] = {};
  size_t tx_count_ = 0;
  uint8_t last_rx_ = 0;
  uint32_t bytes_taken_ = 0;
  uint8_t rx_[1024] = {};
  size_t rx_head_ = 0, rx_count_ = 0;
  int64_t read_at_us_ = 0;  // mono_us() of the latest read of the device
  bool read_all_ = false;   // and it took everything the device held
};

}  // namespace qvx::real
