#include "platform/real/serial_device.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/real/caret.h"
#include "platform/real/permission.h"

namespace qvx::real {
namespace {

// What each cause means, and what to do about it. Permission is explained
// by permission_reason and a device in use by its holder, which look at
// the device.
const char* reason(int err) {
  switch (err) {
    case 0:
      return "device gone";
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return "not found - plug it in, or see quorvix --list-ports";
    case EBUSY:
    case EWOULDBLOCK:
      return "in use by another program";
    case ENOTTY:
      return "not a serial device - see quorvix --list-ports";
    case ERR_OWN_TERMINAL:
      return "this program's own terminal - name the receiver's device";
    case ERR_SESSION_TERMINAL:
      return "the terminal of a login or a shell";
    case ERR_PATH_TOO_LONG:
      return "path too long";
    default:
      return std::strerror(err);
  }
}

// "in use by minicom (pid 1234)" when the holder can be seen.
const char* busy_reason(const char* path) {
  static char text[80];
  char holder[48];
  if (!device_holder(path, holder, sizeof holder)) return reason(EBUSY);
  std::snprintf(text, sizeof text, "in use by %s", holder);
  return text;
}

const char* reason_for(const char* path, int err) {
  if (err == EACCES || err == EPERM) return permission_reason(path);
  if (err == EBUSY || err == EWOULDBLOCK) return busy_reason(path);
  return reason(err);
}

// The descriptors in exclusive use, one per port, for the ways out that do
// not close them: the crash handler reads these.
volatile sig_atomic_t exclusive_fds[COM_PORTS] = {-1, -1, -1, -1};

void note_exclusive(int com_index, int fd, bool held) {
  if (com_index < 0 || com_index >= COM_PORTS) return;
  if (held)
    exclusive_fds[com_index] = fd;
  else if (exclusive_fds[com_index] == fd)
    exclusive_fds[com_index] = -1;
}

bool missing(int err) { return err == ENOENT || err == ENODEV || err == ENXIO; }

struct Speed {
  unsigned baud;
  speed_t code;
};
constexpr Speed SPEEDS[] = {
    {50, B50},     {75, B75},       {110, B110},     {134, B134},     {150, B150},       {200, B200},
    {300, B300},   {600, B600},     {1200, B1200},   {1800, B1800},   {2400, B2400},     {4800, B4800},
    {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

tcflag_t word_length(uint8_t lcr) {
  constexpr tcflag_t SIZES[4] = {CS5, CS6, CS7, CS8};
  return SIZES[lcr & 0x03];
}

// A path as it can be shown on one line (caret.h).
const char* escaped(const char* path) {
  static char out[2 * PATH_MAX + 1];
  size_t n = 0;
  for (const char* p = path; *p && n + 2 < sizeof out; ++p) n += put_caret(*p, out + n);
  out[n] = 0;
  return out;
}

bool same_device(const struct stat& a, int fd) {
  struct stat b;
  return isatty(fd) && fstat(fd, &b) == 0 && S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev;
}

bool same_line(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME] &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// Sets the line settings with one system call. The C library's tcsetattr
// reads them back before and after, three calls, and the minimum read
// count changes twice per exchange. Where the kernel's termios is a prefix
// of the C library's (the generic layout), the ioctl takes it as it is.
void set_line(int fd, const termios& t) {
#if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || defined(__arm__) || defined(__riscv)
  ioctl(fd, TCSETS, &t);
#else
  tcsetattr(fd, TCSANOW, &t);
#endif
}

}  // namespace

// The controlling terminal answers TIOCGSID only to its own session;
// /dev/tty, the terminal's other names and a terminal handed over on the
// standard descriptors share its device number.
bool is_own_terminal(int fd) {
  pid_t sid;
  if (ioctl(fd, TIOCGSID, &sid) == 0) return true;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  for (int std_fd = 0; std_fd <= 2; ++std_fd)
    if (same_device(st, std_fd)) return true;
  return false;
}

void serial_release_exclusive() {
  for (int i = 0; i < COM_PORTS; ++i)
    if (exclusive_fds[i] >= 0) ioctl(exclusive_fds[i], TIOCNXCL);
}

void com_variable(int com_index, char (&out)[32]) {
  std::snprintf(out, sizeof out, "QUORVIX_COM%d", com_index + 1);
}

bool com_device_path(int com_index, char* out, size_t size) {
  char name[32];
  com_variable(com_index, name);
  const char* env = std::getenv(name);
  int n =
      env && *env ? std::snprintf(out, size, "%s", env) : std::snprintf(out, size, "/dev/ttyS%d", com_index);
  return n >= 0 && static_cast<size_t>(n) < size;
}

void shown_path(const char* raw_path, size_t room, char* out, size_t size) {
  const char* path = escaped(raw_path);
  size_t len = std::strlen(path);
  if (len <= room)
    std::snprintf(out, size, "%s", path);
  else if (room > 3)
    std::snprintf(out, size, "...%s", path + len - (room - 3));
  else
    std::snprintf(out, size, "%s", "");
}

void format_notice(char (&out)[NOTICE_MAX + 1], int com_index, const char* raw_path, int err) {
  const char* why = reason_for(raw_path, err);
  int fixed = std::snprintf(nullptr, 0, "COM%d : %s", com_index + 1, why);
  size_t room = fixed < NOTICE_MAX ? static_cast<size_t>(NOTICE_MAX - fixed) : 0;
  char path[NOTICE_MAX + 1];
  shown_path(raw_path, room, path, sizeof path);
  // Composed with room to spare, then taken whole: the room left for the
  // path makes it fit, which the compiler cannot see.
  char text[2 * NOTICE_MAX + 32];
  if (*path)
    std::snprintf(text, sizeof text, "COM%d %s: %s", com_index + 1, path, why);
  else
    std::snprintf(text, sizeof text, "COM%d: %s", com_index + 1, why);
  size_t len = std::strlen(text);
  if (len > NOTICE_MAX) len = NOTICE_MAX;
  std::memcpy(out, text, len);
  out[len] = '\0';
}

termios line_settings(uint8_t lcr, speed_t speed, int min_bytes) {
  termios t;
  std::memset(&t, 0, sizeof t);
  t.c_cflag = CREAD | CLOCAL | word_length(lcr);
  if (lcr & 0x04) t.c_cflag |= CSTOPB;
  if (lcr & 0x08) {
    t.c_cflag |= PARENB;
    if (!(lcr & 0x10)) t.c_cflag |= PARODD;  // even parity select clear: odd
    if (lcr & 0x20) t.c_cflag |= CMSPAR;     // stick parity: mark (odd) or space (even)
  }
  t.c_cc[VMIN] = static_cast<cc_t>(min_bytes < 1 ? 1 : min_bytes > MAX_EXPECT ? MAX_EXPECT : min_bytes);
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  return t;
}

speed_t speed_for_divisor(unsigned divisor) {
  if (divisor == 0) return 0;
  unsigned baud = 115200 / divisor;
  const Speed* best = &SPEEDS[0];
  for (const Speed& s : SPEEDS) {
    unsigned d = s.baud > baud ? s.baud - baud : baud - s.baud;
    unsigned b = best->baud > baud ? best->baud - baud : baud - best->baud;
    if (d < b) best = &s;
  }
  return best->code;
}

// The exclusive-use flag outlives the descriptor on a pseudo-terminal
// whose other side stays open (socat, the simulator): cleared first, or the
// next user (another account) is told the device is in use.
void VirtualUart::close() {
  if (fd_ >= 0) {
    note_exclusive(com_, fd_, false);
    ioctl(fd_, TIOCNXCL);
    ::close(fd_);
  }
  fd_ = -1;
  rx_count_ = 0;
  tx_count_ = 0;
}

void VirtualUart::retry(int64_t now_ms) {
  if (wanted_ && fd_ < 0 && now_ms >= next_try_ms_) open_device(now_ms);
  if (fd_ >= 0 && now_ms >= check_at_ms_) check_line(now_ms);
}

// False for a path longer than a path can be.
bool VirtualUart::take_path() { return com_device_path(com_, path_, sizeof path_); }

void VirtualUart::open_device(int64_t now_ms) {
  next_try_ms_ = now_ms + RETRY_MS;
  if (!take_path()) return fail(ERR_PATH_TOO_LONG);

  int fd = ::open(path_, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  // Exclusive use: flock keeps out programs that ask, TIOCEXCL those that
  // do not (root excepted), so no other program interleaves its frames.
  // The program's own terminal would get the frames on the screen and take
  // the keyboard's bytes as replies; so would another session's terminal
  // (a pseudo-terminal number given again to a login), and the line set-up
  // would leave it raw at 9600 baud. Neither is touched.
  termios probe;
  int err = 0;
  if (tcgetattr(fd, &probe) != 0)
    err = errno;
  else if (is_own_terminal(fd))
    err = ERR_OWN_TERMINAL;
  else if (is_session_terminal(fd))
    err = ERR_SESSION_TERMINAL;
  else if (flock(fd, LOCK_EX | LOCK_NB) != 0)
    err = errno == EWOULDBLOCK ? EBUSY : errno;
  if (err) {
    ::close(fd);
    return fail(err);
  }
  ioctl(fd, TIOCEXCL);
  note_exclusive(com_, fd, true);
  fd_ = fd;
  rx_count_ = 0;
  tx_count_ = 0;
  apply_line();
  apply_modem();
  tcflush(fd_, TCIFLUSH);
  read_at_us_ = mono_us();
  read_all_ = true;
  check_at_ms_ = now_ms + CHECK_MS;
  notice_[0] = 0;
  notice_gone_ = false;
  notice_errno_ = 0;
}

// The same cause keeps the same text; while a device that went away is
// still missing, the line goes on saying so rather than "not found".
void VirtualUart::fail(int err) {
  if (notice_gone_ && missing(err)) return;
  if (notice_[0] && !notice_gone_ && err == notice_errno_) return;
  notice_gone_ = false;
  notice_errno_ = err;
  format_notice(notice_, com_, path_, err);
}

void VirtualUart::gone(int64_t now_ms) {
  close();
  notice_gone_ = true;
  notice_errno_ = 0;
  format_notice(notice_, com_, path_, 0);
  next_try_ms_ = now_ms + RETRY_MS;
}

// The divisor latch takes effect when the line control register is
// written, which the program does right after the divisor. What the device
// reports back is kept: drivers leave out what they cannot do (a pty has
// no parity), and only a change from that counts as another program's.
void VirtualUart::apply_line() {
  if (fd_ < 0) return;
  speed_t s = speed_for_divisor(static_cast<unsigned>(dlm_ << 8 | dll_));
  if (s != 0) speed_ = s;
  termios t = line_settings(lcr_, speed_, min_bytes_);
  tcsetattr(fd_, TCSANOW, &t);
  if (tcgetattr(fd_, &applied_) != 0) applied_ = t;
  bool brk = (lcr_ & 0x40) != 0;
  if (brk != break_on_) ioctl(fd_, brk ? TIOCSBRK : TIOCCBRK);
  break_on_ = brk;
}

// A line that hears nothing may be one whose settings another program
// changed; one that hears replies is as it should be.
void VirtualUart::check_line(int64_t now_ms) {
  check_at_ms_ = now_ms + CHECK_MS;
  termios now;
  if (tcgetattr(fd_, &now) != 0) return gone(now_ms);
  if (!same_line(now, applied_)) apply_line();
}

void VirtualUart::expect(int bytes) {
  int want = bytes < 1 ? 1 : bytes > MAX_EXPECT ? MAX_EXPECT : bytes;
  if (want == min_bytes_) return;
  min_bytes_ = want;
  if (fd_ < 0) return;
  applied_.c_cc[VMIN] = static_cast<cc_t>(want);
  set_line(fd_, applied_);
}

// DTR and RTS follow the modem control register. Pseudo-terminals and some
// adapters have no modem lines; their refusal does not matter.
void VirtualUart::apply_modem() {
  if (fd_ < 0) return;
  int on = 0, off = 0;
  (mcr_ & uart::MCR_DTR ? on : off) |= TIOCM_DTR;
  (mcr_ & uart::MCR_RTS ? on : off) |= TIOCM_RTS;
  if (on) ioctl(fd_, TIOCMBIS, &on);
  if (off) ioctl(fd_, TIOCMBIC, &off);
}

// Takes what the device holds into the emptied buffer. A hang-up shows as
// EIO or as the end of the device (a read of 0 bytes: VMIN is never 0, so
// an empty line gives EAGAIN); bytes that arrived before it are still
// delivered.
void VirtualUart::fill_rx(int64_t now_ms) {
  ssize_t n = ::read(fd_, rx_, sizeof rx_);
  read_at_us_ = mono_us();
  read_all_ = n < static_cast<ssize_t>(sizeof rx_);
  if (n > 0) {
    rx_head_ = 0;
    rx_count_ = static_cast<size_t>(n);
    heard_since_sent_ = true;
    check_at_ms_ = now_ms + CHECK_MS;
  } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
    gone(now_ms);
  }
}

// Start bit, data bits, parity and stop bits (one and a half for five
// data bits counted as one, the shorter time) at the line's speed.
int64_t VirtualUart::character_us() const {
  unsigned baud = 0;
  for (const Speed& sp : SPEEDS)
    if (sp.code == speed_) baud = sp.baud;
  if (baud == 0) return 0;
  int data = 5 + (lcr_ & 0x03);
  int stop = (lcr_ & 0x04) && data > 5 ? 2 : 1;
  int bits = 1 + data + ((lcr_ & 0x08) ? 1 : 0) + stop;
  return bits * 1000000LL / baud;
}

// A read that filled the buffer may have left more in the device: read on
// until it is empty.
size_t VirtualUart::discard_input(int64_t now_ms) {
  size_t n = rx_count_;
  rx_count_ = 0;
  while (fd_ >= 0 && (!read_all_ || mono_us() - read_at_us_ >= character_us())) {
    fill_rx(now_ms);
    if (rx_count_ == 0) break;
    n += rx_count_;
    rx_count_ = 0;
  }
  bytes_taken_ += static_cast<uint32_t>(n);
  return n;
}

void VirtualUart::flush(int64_t now_ms) {
  if (fd_ < 0 || tx_count_ == 0) return;
  ssize_t n = ::write(fd_, tx_, tx_count_);
  if (n > 0) {
    tx_count_ -= static_cast<size_t>(n);
    std::memmove(tx_, tx_ + n, tx_count_);
    heard_since_sent_ = false;
  } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
    gone(now_ms);
  }
}

uint8_t VirtualUart::transmit_status() const {
  return tx_count_ < sizeof tx_ ? uart::LSR_THR_EMPTY | uart::LSR_TX_IDLE : 0;
}

// Bytes still to be written mean that the reply to them cannot have come:
// the device is looked at once they are out.
uint8_t VirtualUart::line_status(int64_t now_ms) {
  if (fd_ >= 0 && rx_count_ == 0 && tx_count_ == 0) fill_rx(now_ms);
  uint8_t lsr = transmit_status();
  if (rx_count_) lsr |= uart::LSR_DATA_READY;
  return lsr;
}

uint8_t VirtualUart::take_rx(int64_t now_ms) {
  if (fd_ >= 0 && rx_count_ == 0 && tx_count_ == 0) fill_rx(now_ms);
  if (rx_count_ == 0) return last_rx_;  // the 8250 keeps showing the last byte
  last_rx_ = rx_[rx_head_++];
  --rx_count_;
  ++bytes_taken_;
  return last_rx_;
}

uint8_t VirtualUart::read(int offset, int64_t now_ms) {
  retry(now_ms);
  switch (offset) {
    case uart::RBR:
      return divisor_latch_open() ? dll_ : take_rx(now_ms);
    case uart::IER:
      return divisor_latch_open() ? dlm_ : ier_;
    case uart::IIR:
      return 0x01;  // no interrupt pending
    case uart::LCR:
      return lcr_;
    case uart::MCR:
      return mcr_;
    case uart::LSR:
      return line_status(now_ms);
    case uart::MSR:
      return 0;  // modem status lines are not reported
    case uart::SCR:
      return scr_;
    default:
      return 0xFF;
  }
}

void VirtualUart::write(int offset, uint8_t value, int64_t now_ms) {
  retry(now_ms);
  switch (offset) {
    case uart::THR:
      if (divisor_latch_open())
        dll_ = value;
      else if (fd_ >= 0 && tx_count_ < sizeof tx_)
        tx_[tx_count_++] = value;
      break;
    case uart::IER:
      (divisor_latch_open() ? dlm_ : ier_) = value;
      break;
    case uart::LCR:
      lcr_ = value;
      if (!wanted_) {
        wanted_ = true;
        retry(now_ms);
      } else {
        apply_line();
      }
      break;
    case uart::MCR:
      mcr_ = value;
      apply_modem();
      break;
    case uart::SCR:
      scr_ = value;
      break;
    default:
      break;
  }
}

}  // namespace qvx::real
