#include "platform/real/serial_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/real/permission.h"

namespace qvx::real {
namespace {

const char* reason(int err) {
  switch (err) {
    case 0:
      return "device gone";
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return "not found";
    case EACCES:
    case EPERM:
      return "permission denied - add your user to the dialout group";
    case EBUSY:
    case EWOULDBLOCK:
      return "in use by another program";
    case ENOTTY:
      return "not a serial device";
    default:
      return std::strerror(err);
  }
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

}  // namespace

void format_notice(char (&out)[NOTICE_MAX + 1], int com_index, const char* path, int err) {
  const char* why = err == EACCES || err == EPERM ? permission_reason(path) : reason(err);
  int fixed = std::snprintf(nullptr, 0, "COM%d : %s", com_index + 1, why);
  size_t room = fixed < NOTICE_MAX ? static_cast<size_t>(NOTICE_MAX - fixed) : 0;
  size_t len = std::strlen(path);
  if (len <= room) {
    std::snprintf(out, sizeof out, "COM%d %s: %s", com_index + 1, path, why);
  } else if (room > 3) {
    std::snprintf(out, sizeof out, "COM%d ...%s: %s", com_index + 1, path + len - (room - 3), why);
  } else {
    std::snprintf(out, sizeof out, "COM%d: %s", com_index + 1, why);
  }
}

termios line_settings(uint8_t lcr, speed_t speed) {
  termios t;
  std::memset(&t, 0, sizeof t);
  t.c_cflag = CREAD | CLOCAL | word_length(lcr);
  if (lcr & 0x04) t.c_cflag |= CSTOPB;
  if (lcr & 0x08) {
    t.c_cflag |= PARENB;
    if (!(lcr & 0x10)) t.c_cflag |= PARODD;  // even parity select clear: odd
    if (lcr & 0x20) t.c_cflag |= CMSPAR;     // stick parity: mark (odd) or space (even)
  }
  t.c_cc[VMIN] = 0;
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

void VirtualUart::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  rx_count_ = 0;
  tx_pending_ = false;
}

void VirtualUart::retry(int64_t now_ms) {
  if (wanted_ && fd_ < 0 && now_ms >= next_try_ms_) open_device(now_ms);
}

void VirtualUart::open_device(int64_t now_ms) {
  next_try_ms_ = now_ms + RETRY_MS;
  char name[32];
  std::snprintf(name, sizeof name, "QUORVIX_COM%d", com_ + 1);
  const char* env = std::getenv(name);
  if (env && *env)
    std::snprintf(path_, sizeof path_, "%s", env);
  else
    std::snprintf(path_, sizeof path_, "/dev/ttyS%d", com_);

  int fd = ::open(path_, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  // Exclusive use: flock keeps out programs that ask, TIOCEXCL those that
  // do not (root excepted), so no other program interleaves its frames.
  termios probe;
  int err = 0;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0)
    err = errno == EWOULDBLOCK ? EBUSY : errno;
  else if (tcgetattr(fd, &probe) != 0)
    err = errno;
  if (err) {
    ::close(fd);
    return fail(err);
  }
  ioctl(fd, TIOCEXCL);
  fd_ = fd;
  rx_count_ = 0;
  tx_pending_ = false;
  apply_line();
  apply_modem();
  tcflush(fd_, TCIFLUSH);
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
// written, which the program does right after the divisor.
void VirtualUart::apply_line() {
  if (fd_ < 0) return;
  speed_t s = speed_for_divisor(static_cast<unsigned>(dlm_ << 8 | dll_));
  if (s != 0) speed_ = s;
  termios t = line_settings(lcr_, speed_);
  tcsetattr(fd_, TCSANOW, &t);
  bool brk = (lcr_ & 0x40) != 0;
  if (brk != break_on_) ioctl(fd_, brk ? TIOCSBRK : TIOCCBRK);
  break_on_ = brk;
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

// Takes what the device holds into the buffer once the buffer is empty. A
// hang-up shows as POLLHUP/POLLERR or as a read of 0 bytes or EIO; bytes
// that arrived before it are still delivered.
void VirtualUart::fill_rx(int64_t now_ms) {
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return;
  if (p.revents & POLLIN) {
    ssize_t n = ::read(fd_, rx_, sizeof rx_);
    if (n > 0) {
      rx_head_ = 0;
      rx_count_ = static_cast<size_t>(n);
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      gone(now_ms);
    }
  } else if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
    gone(now_ms);
  }
}

void VirtualUart::send(uint8_t b, int64_t now_ms) {
  ssize_t n = ::write(fd_, &b, 1);
  if (n == 1) {
    tx_pending_ = false;
  } else if (n == 0 || errno == EAGAIN || errno == EINTR) {
    tx_pending_ = true;
    tx_byte_ = b;
  } else {
    gone(now_ms);
  }
}

uint8_t VirtualUart::line_status(int64_t now_ms) {
  if (fd_ >= 0 && tx_pending_) send(tx_byte_, now_ms);
  if (fd_ >= 0 && rx_count_ == 0) fill_rx(now_ms);
  uint8_t lsr = 0;
  if (rx_count_) lsr |= uart::LSR_DATA_READY;
  if (!tx_pending_) lsr |= uart::LSR_THR_EMPTY | uart::LSR_TX_IDLE;
  return lsr;
}

uint8_t VirtualUart::take_rx(int64_t now_ms) {
  if (fd_ >= 0 && rx_count_ == 0) fill_rx(now_ms);
  if (rx_count_ == 0) return last_rx_;  // the 8250 keeps showing the last byte
  last_rx_ = rx_[rx_head_++];
  --rx_count_;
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
      else if (fd_ >= 0 && !tx_pending_)
        send(value, now_ms);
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
