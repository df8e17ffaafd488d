// The virtual 8250 against pseudo-terminals: the test holds the master side
// where the receiver would be, the UART opens the slave through a link
// named in QUORVIX_COMn.
#include "platform/real/serial_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/real/real.h"
#include "tests/support/notice_checks.h"
#include "tests/support/session_terminal.h"

namespace qvx::real {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr int WAIT_MS = 2000;  // only ever reached when a byte is missing

struct Pty {
  int master = -1;
  std::string slave;
  Pty() {
    int s = -1;
    char name[128];
    if (openpty(&master, &s, name, nullptr, nullptr) != 0) ADD_FAILURE() << "openpty: " << errno;
    slave = name;
    close(s);
  }
  ~Pty() { hang_up(); }
  void hang_up() {
    if (master >= 0) close(master);
    master = -1;
  }
  void send(const Bytes& b) const {
    size_t done = 0;
    while (done < b.size()) {
      ssize_t n = write(master, b.data() + done, b.size() - done);
      ASSERT_GT(n, 0);
      done += static_cast<size_t>(n);
    }
  }
  Bytes receive(size_t n) const {
    Bytes got;
    uint8_t buf[256];
    pollfd p{master, POLLIN, 0};
    while (got.size() < n && poll(&p, 1, WAIT_MS) > 0) {
      ssize_t r = read(master, buf, sizeof buf);
      if (r <= 0) break;
      got.insert(got.end(), buf, buf + r);
    }
    return got;
  }
};

// The register sequence of the program's port set-up.
void program_port(VirtualUart& u, int64_t now, uint8_t lcr = 0x03, unsigned divisor = 0x0C) {
  u.write(uart::LCR, static_cast<uint8_t>(0x80 | lcr), now);
  u.write(uart::DLL, static_cast<uint8_t>(divisor & 0xFF), now);
  u.write(uart::DLM, static_cast<uint8_t>(divisor >> 8), now);
  u.write(uart::LCR, lcr, now);
  u.write(uart::IER, 0, now);
  u.write(uart::MCR, 0, now);
  if (u.read(uart::LSR, now) & uart::LSR_DATA_READY) u.read(uart::RBR, now);
}

// Polls as the exchange loop does, one byte per access, until `n` bytes
// came or the device stays silent.
Bytes poll_bytes(VirtualUart& u, size_t n, int64_t now) {
  Bytes got;
  while (got.size() < n) {
    if (u.read(uart::LSR, now) & uart::LSR_DATA_READY) {
      got.push_back(u.read(uart::RBR, now));
      continue;
    }
    pollfd p{u.fd(), POLLIN, 0};
    if (u.fd() < 0 || poll(&p, 1, WAIT_MS) <= 0) break;
  }
  return got;
}

// Writes as the exchange loop does, then ends the request as its next turn
// does, which sends nothing.
void send_bytes(VirtualUart& u, const Bytes& b, int64_t now) {
  for (uint8_t x : b) {
    ASSERT_TRUE(u.read(uart::LSR, now) & uart::LSR_THR_EMPTY);
    u.write(uart::THR, x, now);
  }
  u.flush(now);
}

std::string notice_of(const VirtualUart& u) { return u.notice() ? u.notice() : ""; }

// The causes as the notice line gives them, with what to do.
const std::string NOT_FOUND = "not found - plug it in, or see quorvix --list-ports";
const std::string NOT_SERIAL = "not a serial device - see quorvix --list-ports";
const std::string OWN_TERMINAL = "this program's own terminal - name the receiver's device";

// "COM1 PATH: CAUSE", the path shortened from the left where it must be.
::testing::AssertionResult names(const std::string& text, const std::string& path, const std::string& cause) {
  return notice::names_device(text, 1, path, cause);
}

class SerialDevice : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qvx-serial-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    link_ = dir_ + "/com1";
    setenv("QUORVIX_COM1", link_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QUORVIX_COM1");
    unlink(link_.c_str());
    rmdir(dir_.c_str());
  }
  void point_at(const std::string& target) {
    unlink(link_.c_str());
    ASSERT_EQ(symlink(target.c_str(), link_.c_str()), 0);
  }
  std::string dir_, link_;
};

TEST(SerialNotice, NamesPortDeviceAndCauseInOneShortLine) {
  struct Case {
    int err;
    const char* text;
  };
  const Case CASES[] = {
      {ENOENT, "COM1 /dev/ttyUSB0: not found - plug it in, or see quorvix --list-ports"},
      {EACCES, "COM1 /dev/ttyUSB0: permission denied - add your user to the dialout group"},
      {EBUSY, "COM1 /dev/ttyUSB0: in use by another program"},
      {ENOTTY, "COM1 /dev/ttyUSB0: not a serial device - see quorvix --list-ports"},
      {0, "COM1 /dev/ttyUSB0: device gone"},
      {ERR_OWN_TERMINAL, "COM1 /dev/ttyUSB0: this program's own terminal - name the receiver's device"},
      {ERR_PATH_TOO_LONG, "COM1 /dev/ttyUSB0: path too long"},
  };
  char out[NOTICE_MAX + 1];
  for (const Case& c : CASES) {
    format_notice(out, 0, "/dev/ttyUSB0", c.err);
    EXPECT_STREQ(out, c.text);
  }
  std::string path = "/dev/serial/by-id/usb-Prolific_Technology_Inc._USB-Serial_Controller_D-if00-port0";
  format_notice(out, 1, path.c_str(), EACCES);
  std::string s = out;
  EXPECT_LE(s.size(), static_cast<size_t>(NOTICE_MAX));
  EXPECT_EQ(s.rfind("COM2 ...", 0), 0u) << s;
  EXPECT_NE(s.find("port0: permission denied - add your user to the dialout group"), std::string::npos) << s;
}

// A path is untrusted text: its control characters would move the cursor
// or break the line.
TEST(SerialNotice, ControlCharactersOfThePathShowEscaped) {
  struct Case {
    const char* path;
    const char* text;
  };
  const Case CASES[] = {
      {"/dev/tty\nUSB0", "COM1 /dev/tty^JUSB0: not found - plug it in, or see quorvix --list-ports"},
      {"/tmp/a\rb\tc\bd\x7f", "COM1 /tmp/a^Mb^Ic^Hd^?: not found - plug it in, or see quorvix --list-ports"},
      {"\x1b[2J", "COM1 ^[[2J: not found - plug it in, or see quorvix --list-ports"},
  };
  char out[NOTICE_MAX + 1];
  for (const Case& c : CASES) {
    format_notice(out, 0, c.path, ENOENT);
    EXPECT_STREQ(out, c.text);
  }
  std::string path = "/tmp/" + std::string(100, '\n');
  format_notice(out, 0, path.c_str(), ENOENT);
  std::string s = out;
  EXPECT_LE(s.size(), static_cast<size_t>(NOTICE_MAX));
  for (char ch : s) EXPECT_TRUE(ch >= 0x20 && ch != 0x7F) << s;
}

TEST(SerialLine, DivisorsGiveTheirLineSpeeds) {
  struct Case {
    unsigned divisor;
    speed_t speed;
  };
  for (Case c : {Case{0x0C, B9600}, Case{0x18, B4800}, Case{0x30, B2400}, Case{0x60, B1200},
                 Case{0x180, B300}, Case{1, B115200}, Case{3, B38400}, Case{0, 0}})
    EXPECT_EQ(speed_for_divisor(c.divisor), c.speed) << c.divisor;
}

// Pseudo-terminals keep only the speed of these; the format is checked on
// the settings themselves.
TEST(SerialLine, LineControlGivesWordLengthStopBitsAndParity) {
  struct Case {
    uint8_t lcr;
    tcflag_t format;  // size, stop bits and parity bits of c_cflag
  };
  const Case CASES[] = {
      {0x03, CS8},                             // 8N1, the program's own
      {0x83, CS8},                             // the divisor latch bit is no format
      {0x1A, CS7 | PARENB},                    // 7E1
      {0x0F, CS8 | CSTOPB | PARENB | PARODD},  // 8O2
      {0x2B, CS8 | PARENB | PARODD | CMSPAR},  // 8M1
      {0x3B, CS8 | PARENB | CMSPAR},           // 8S1
      {0x00, CS5},
      {0x05, CS6 | CSTOPB},
  };
  for (const Case& c : CASES) {
    termios t = line_settings(c.lcr, B4800);
    EXPECT_EQ(t.c_cflag & (CSIZE | CSTOPB | PARENB | PARODD | CMSPAR), c.format) << std::hex << int(c.lcr);
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL | CRTSCTS | HUPCL), tcflag_t(CREAD | CLOCAL));
    EXPECT_EQ(cfgetospeed(&t), speed_t(B4800));
  }
}

TEST_F(SerialDevice, PortSetUpGivesARawLineAtTheDivisorSpeed) {
  struct Case {
    unsigned divisor;
    speed_t speed;
  };
  for (Case c : {Case{0x0C, B9600}, Case{0x180, B300}}) {
    Pty pty;
    point_at(pty.slave);
    VirtualUart u(0);
    program_port(u, 0, 0x03, c.divisor);
    ASSERT_GE(u.fd(), 0) << notice_of(u);
    EXPECT_EQ(u.notice(), nullptr);
    termios t;
    ASSERT_EQ(tcgetattr(u.fd(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), c.speed) << c.divisor;
    EXPECT_EQ(cfgetispeed(&t), c.speed) << c.divisor;
    EXPECT_EQ(t.c_cflag & (CSIZE | CSTOPB | PARENB), tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL | CRTSCTS), tcflag_t(CREAD | CLOCAL));
    EXPECT_EQ(t.c_iflag, 0u);
    EXPECT_EQ(t.c_oflag, 0u);
    EXPECT_EQ(t.c_lflag, 0u);
    // Reads never wait: the device is non-blocking, and VMIN 1 lets a read
    // of 0 bytes mean the end of the device rather than an empty line.
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_TRUE(fcntl(u.fd(), F_GETFL) & O_NONBLOCK);
  }
}

TEST_F(SerialDevice, BytesMoveUnchangedOnePerRegisterAccess) {
  Pty pty;
  point_at(pty.slave);
  VirtualUart u(0);
  program_port(u, 0);
  // Bytes a cooked line would translate, swallow or echo.
  const Bytes bytes = {0xFE, 0x0D, 0x0A, 0x11, 0x13, 0x03, 0x1A, 0x7F, 0x00, 0xFF, 0xFD};
  pty.send(bytes);
  pollfd p{u.fd(), POLLIN, 0};
  ASSERT_GT(poll(&p, 1, WAIT_MS), 0);
  ASSERT_TRUE(u.read(uart::LSR, 0) & uart::LSR_DATA_READY);
  EXPECT_EQ(u.read(uart::RBR, 0), 0xFE);
  EXPECT_TRUE(u.read(uart::LSR, 0) & uart::LSR_DATA_READY) << "one read took more than one byte";
  Bytes rest = poll_bytes(u, bytes.size() - 1, 0);
  EXPECT_EQ(rest, Bytes(bytes.begin() + 1, bytes.end()));
  EXPECT_FALSE(u.read(uart::LSR, 0) & uart::LSR_DATA_READY);

  send_bytes(u, bytes, 0);
  EXPECT_EQ(pty.receive(bytes.size()), bytes);
}

TEST_F(SerialDevice, NoByteIsLostWhenManyArriveBetweenPolls) {
  Pty pty;
  point_at(pty.slave);
  VirtualUart u(0);
  program_port(u, 0);
  Bytes burst(3000);
  for (size_t i = 0; i < burst.size(); ++i) burst[i] = static_cast<uint8_t>(i * 7 % 251);
  pty.send(burst);
  EXPECT_EQ(poll_bytes(u, burst.size(), 0), burst);
}

TEST_F(SerialDevice, ASecondUserOfTheDeviceIsRefused) {
  Pty pty;
  point_at(pty.slave);
  VirtualUart first(0), second(0);
  program_port(first, 0);
  program_port(second, 0);
  ASSERT_GE(first.fd(), 0);
  EXPECT_LT(second.fd(), 0);
  EXPECT_EQ(notice_of(second), "COM1 " + link_ + ": in use by another program");
  pty.send({0x42});
  EXPECT_EQ(poll_bytes(first, 1, 0), Bytes{0x42});
}

// A child process named `name` that has `path` open (and flock'ed when
// `lock`) until it is destroyed, as a terminal program would.
class Holder {
 public:
  Holder(const char* name, const std::string& path, bool lock) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(hold_) != 0) ADD_FAILURE() << "pipe";
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(hold_[1]);
      prctl(PR_SET_NAME, name);
      int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      char ok = fd >= 0 && (!lock || flock(fd, LOCK_EX | LOCK_NB) == 0) ? 'y' : 'n';
      (void)!write(ready[1], &ok, 1);
      char c;
      (void)!read(hold_[0], &c, 1);  // until the test is done with it
      _exit(0);
    }
    close(ready[1]);
    close(hold_[0]);
    char ok = 0;
    if (read(ready[0], &ok, 1) != 1 || ok != 'y') ADD_FAILURE() << name << " could not take " << path;
    close(ready[0]);
  }
  ~Holder() {
    close(hold_[1]);
    waitpid(pid_, nullptr, 0);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  std::string named(const char* name) const {
    return std::string(name) + " (pid " + std::to_string(pid_) + ")";
  }

 private:
  pid_t pid_ = -1;
  int hold_[2] = {-1, -1};
};

// Another program holds the device: the notice names it and its process,
// found through /proc, so that the operator knows which to end.
TEST_F(SerialDevice, AHolderSeenInProcIsNamedWithItsPid) {
  Pty pty;
  point_at(pty.slave);
  Holder minicom("minicom", pty.slave, true);
  VirtualUart u(0);
  program_port(u, 0);
  EXPECT_LT(u.fd(), 0);
  EXPECT_TRUE(names(notice_of(u), link_, "in use by " + minicom.named("minicom")));
}

// Who holds it: the process with the lock, even where another has the
// device open too (a pseudo-terminal's maker keeps its end); without a lock,
// one that has it open; nobody, and nothing is named.
TEST(DeviceHolder, TheLockFirstThenAnOpenerThenNone) {
  Pty pty;
  char out[64];
  EXPECT_FALSE(device_holder(pty.slave.c_str(), out, sizeof out)) << out;
  {
    Holder opener("opener", pty.slave, false);
    ASSERT_TRUE(device_holder(pty.slave.c_str(), out, sizeof out));
    EXPECT_EQ(std::string(out), opener.named("opener"));
    Holder locker("locker", pty.slave, true);
    ASSERT_TRUE(device_holder(pty.slave.c_str(), out, sizeof out));
    EXPECT_EQ(std::string(out), locker.named("locker"));
  }
  EXPECT_FALSE(device_holder(pty.slave.c_str(), out, sizeof out)) << out;
  EXPECT_FALSE(device_holder("/nonexistent/ttyUSB9", out, sizeof out));
}

TEST_F(SerialDevice, UnusableDeviceReadsIdleAndDropsWrites) {
  struct Case {
    const char* what;
    bool make_file;
    const char* cause;
  };
  for (Case c : {Case{"missing", false, NOT_FOUND.c_str()}, Case{"plain file", true, NOT_SERIAL.c_str()}}) {
    std::string file = dir_ + "/file";
    if (c.make_file) close(open(file.c_str(), O_CREAT | O_WRONLY, 0600));
    point_at(file);
    VirtualUart u(0);
    program_port(u, 0);
    EXPECT_TRUE(names(notice_of(u), link_, c.cause)) << c.what;
    EXPECT_EQ(u.read(uart::LSR, 0), uart::LSR_THR_EMPTY | uart::LSR_TX_IDLE) << c.what;
    u.write(uart::THR, 0xFE, 0);
    EXPECT_EQ(u.read(uart::LSR, 0), uart::LSR_THR_EMPTY | uart::LSR_TX_IDLE) << c.what;
    unlink(file.c_str());
  }
}

TEST_F(SerialDevice, MissingDeviceIsTriedAgainEverySecondUntilItAppears) {
  VirtualUart u(0);
  program_port(u, 10000);
  EXPECT_TRUE(names(notice_of(u), link_, NOT_FOUND));

  Pty pty;
  point_at(pty.slave);  // plugged in
  u.read(uart::LSR, 10999);
  EXPECT_LT(u.fd(), 0) << "tried again before a second had passed";
  EXPECT_NE(u.notice(), nullptr);

  u.read(uart::LSR, 11000);
  ASSERT_GE(u.fd(), 0);
  EXPECT_EQ(u.notice(), nullptr);
  termios t;
  ASSERT_EQ(tcgetattr(u.fd(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), speed_t(B9600)) << "the programmed line applies to the late device";
  EXPECT_EQ(t.c_lflag, 0u);
  pty.send({0xFE, 0xFD});
  EXPECT_EQ(poll_bytes(u, 2, 11000), (Bytes{0xFE, 0xFD}));
}

TEST_F(SerialDevice, DeviceThatGoesAwayIsClosedWithANoticeAndFoundAgain) {
  VirtualUart u(0);
  {
    Pty first;
    point_at(first.slave);
    program_port(u, 0);
    ASSERT_GE(u.fd(), 0);
    first.send({0x55});
    EXPECT_EQ(poll_bytes(u, 1, 0), Bytes{0x55});
    first.hang_up();
    EXPECT_FALSE(u.read(uart::LSR, 5) & uart::LSR_DATA_READY);
    EXPECT_LT(u.fd(), 0);
    EXPECT_EQ(notice_of(u), "COM1 " + link_ + ": device gone");
  }
  // Still missing a second later: the notice keeps saying what happened.
  u.read(uart::LSR, 1005);
  EXPECT_LT(u.fd(), 0);
  EXPECT_EQ(notice_of(u), "COM1 " + link_ + ": device gone");

  Pty second;
  point_at(second.slave);
  u.read(uart::LSR, 2004);
  EXPECT_LT(u.fd(), 0);
  u.read(uart::LSR, 2005);
  ASSERT_GE(u.fd(), 0);
  EXPECT_EQ(u.notice(), nullptr);
  send_bytes(u, {0xFE, 0xFE}, 2005);
  EXPECT_EQ(second.receive(2), (Bytes{0xFE, 0xFE}));
}

// Through the PC's port addresses: COM3 at 0x3E8, nothing elsewhere.
TEST_F(SerialDevice, PortAddressesReachTheirComDevice) {
  serial_reset();
  Pty pty;
  setenv("QUORVIX_COM3", pty.slave.c_str(), 1);
  const int base = 0x3E8;
  outportb(base + 3, 0x83);
  outportb(base + 0, 0x0C);
  outportb(base + 1, 0x00);
  outportb(base + 3, 0x03);
  outportb(base + 1, 0x00);
  outportb(base + 4, 0x00);
  unsetenv("QUORVIX_COM3");
  EXPECT_EQ(inportb(base + 3), 0x03);
  EXPECT_EQ(inportb(0x80), 0xFF);

  pty.send({0xE0});
  Bytes got;
  // Turns of the exchange loop; the receive check of each waits up to 0.5 ms.
  for (int i = 0; i < 4000 && got.empty(); ++i) {
    bioskey(1);
    inportb(base + 5);
    if (inportb(base + 5) & uart::LSR_DATA_READY) got.push_back(inportb(base));
  }
  EXPECT_EQ(got, Bytes{0xE0});
  ASSERT_TRUE(inportb(base + 5) & uart::LSR_THR_EMPTY);
  outportb(base, 0x80);
  bioskey(1);  // a turn that sends nothing sends the request
  inportb(base + 5);
  inportb(base + 5);
  EXPECT_EQ(pty.receive(1), Bytes{0x80});
  serial_reset();
}

// The device is readable for poll() once the bytes the exchange waits for
// are in, not at every byte: one wake-up per reply.
TEST_F(SerialDevice, TheDeviceIsReadableOnceTheExpectedBytesAreIn) {
  Pty pty;
  point_at(pty.slave);
  VirtualUart u(0);
  program_port(u, 0);
  ASSERT_GE(u.fd(), 0);
  u.expect(6);
  pty.send({0xFE, 0xFE, 0xE0});
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
  int in = 0;
  while (in < 3 && std::chrono::steady_clock::now() < deadline) ASSERT_EQ(ioctl(u.fd(), FIONREAD, &in), 0);
  ASSERT_EQ(in, 3);
  pollfd p{u.fd(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0) << "readable with half a reply";
  pty.send({0x80, 0xFB, 0xFD});
  EXPECT_EQ(poll(&p, 1, WAIT_MS), 1);
  EXPECT_EQ(poll_bytes(u, 6, 0), (Bytes{0xFE, 0xFE, 0xE0, 0x80, 0xFB, 0xFD}));

  u.expect(6);
  pty.send({0xFE});
  pty.hang_up();
  EXPECT_EQ(poll(&p, 1, WAIT_MS), 1) << "a hang-up wakes the wait whatever it waits for";
}

// Waits until the device holds `n` unread bytes.
::testing::AssertionResult device_holds(const VirtualUart& u, int n) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
  int in = 0;
  while (in < n && std::chrono::steady_clock::now() < deadline)
    if (ioctl(u.fd(), FIONREAD, &in) != 0) return ::testing::AssertionFailure() << "FIONREAD: " << errno;
  if (in == n) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << in << " bytes in the device, not " << n;
}

// Before a request: what the UART holds beyond the reply it delivered, and
// what came into the device after its last read, once a character's time
// (1.04 ms at 9600 baud) has passed, go unread. They count as taken, and
// what is sent afterwards comes through.
TEST_F(SerialDevice, WhatWaitsUnreadIsDroppedBeforeARequest) {
  Pty pty;
  point_at(pty.slave);
  VirtualUart u(0);
  program_port(u, 0);
  ASSERT_GE(u.fd(), 0);
  EXPECT_EQ(u.discard_input(0), 0u) << "nothing came";

  const Bytes ack = {0xFE, 0xFE, 0xE0, 0x80, 0xFB, 0xFD};
  Bytes twice = ack;
  twice.insert(twice.end(), ack.begin(), ack.end());
  pty.send(twice);
  ASSERT_TRUE(device_holds(u, 12));
  EXPECT_EQ(poll_bytes(u, ack.size(), 0), ack);
  pty.send({0x11, 0x22, 0x33});
  ASSERT_TRUE(device_holds(u, 3));
  usleep(3000);
  EXPECT_EQ(u.discard_input(0), ack.size() + 3);
  EXPECT_EQ(u.bytes_taken(), 15u);
  EXPECT_EQ(u.discard_input(0), 0u);

  pty.send({0x44});
  EXPECT_EQ(poll_bytes(u, 1, 0), Bytes{0x44});
  EXPECT_EQ(u.bytes_taken(), 16u);
}

// Through the port addresses, turn by turn as the exchange loop runs: the
// request leaves whole when a turn sends nothing, and the wait is for the
// reply's first part with its preamble, then for the count alone.
TEST_F(SerialDevice, ARequestLeavesInOneWriteAndTheWaitIsForWholeParts) {
  serial_reset();
  Pty pty;
  setenv("QUORVIX_COM2", pty.slave.c_str(), 1);
  const int base = 0x2F8;
  outportb(base + 3, 0x83);
  outportb(base + 0, 0x0C);
  outportb(base + 1, 0x00);
  outportb(base + 3, 0x03);
  unsetenv("QUORVIX_COM2");
  auto turn = [&](const uint8_t* send) {
    bioskey(1);
    EXPECT_TRUE(inportb(base + 5) & uart::LSR_THR_EMPTY);
    if (send) outportb(base, *send);
    if (inportb(base + 5) & uart::LSR_DATA_READY) return inportb(base);
    return uint8_t{0};
  };
  const Bytes request = {0xFE, 0xFE, 0x80, 0xE0, 0x7F, 0x05, 0xFD};
  serial_expect(4, 2);
  for (const uint8_t& b : request) turn(&b);
  pollfd p{pty.master, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0) << "a byte left before the request was whole";
  turn(nullptr);
  EXPECT_EQ(pty.receive(request.size()), request);
  termios t;
  ASSERT_EQ(tcgetattr(pty.master, &t), 0);
  EXPECT_EQ(t.c_cc[VMIN], 6);

  const Bytes first = {0xFE, 0xFE, 0xE0, 0x80, 0x7F, 0x05};
  pty.send(first);
  Bytes got;
  for (int i = 0; i < 100 && got.size() < first.size(); ++i)
    if (uint8_t b = turn(nullptr)) got.push_back(b);
  EXPECT_EQ(got, first);
  serial_expect(3, 2);
  turn(nullptr);
  ASSERT_EQ(tcgetattr(pty.master, &t), 0);
  EXPECT_EQ(t.c_cc[VMIN], 3) << "part of the reply is in: no preamble to come";
  serial_reset();
}

TEST_F(SerialDevice, ClosingLeavesTheDeviceFreeForTheNextUser) {
  Pty pty;
  point_at(pty.slave);
  {
    VirtualUart u(0);
    program_port(u, 0);
    ASSERT_GE(u.fd(), 0);
    int excl = 0;
    ASSERT_EQ(ioctl(u.fd(), TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 1) << "in use, the device is the program's alone";
  }
  int fd = open(pty.slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0) << "after the program: " << std::strerror(errno);
  int excl = 1;
  EXPECT_EQ(ioctl(fd, TIOCGEXCL, &excl), 0);
  EXPECT_EQ(excl, 0) << "the next user would be refused";
  close(fd);
}

TEST_F(SerialDevice, TheProgramsOwnTerminalIsRefused) {
  Pty pty;
  point_at(pty.slave);
  int saved = dup(0);
  int slave = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  dup2(slave, 0);  // the program's standard input
  close(slave);
  VirtualUart u(0);
  program_port(u, 0);
  dup2(saved, 0);
  close(saved);
  EXPECT_LT(u.fd(), 0);
  EXPECT_TRUE(names(notice_of(u), link_, OWN_TERMINAL));
  u.read(uart::LSR, 1000);
  EXPECT_GE(u.fd(), 0) << "another terminal by then: " << notice_of(u);
}

// A pseudo-terminal number given again to a login: the terminal is that
// session's, and the program writes nothing to it and leaves its settings
// alone. Once no session has it, it is a line like any other.
TEST_F(SerialDevice, AnotherSessionsTerminalIsRefusedUntouched) {
  session_terminal::SessionTerminal login;
  point_at(login.path());
  termios before = login.settings();
  VirtualUart u(0);
  program_port(u, 0);
  send_bytes(u, {0xFE, 0xFE, 0x80, 0xE0, 0x7F, 0x09, 0xFD}, 0);
  EXPECT_LT(u.fd(), 0);
  EXPECT_EQ(notice_of(u), "COM1 " + link_ + ": the terminal of a login or a shell");
  u.read(uart::LSR, 1000);  // tried again a second later: still refused
  EXPECT_LT(u.fd(), 0);
  EXPECT_EQ(login.written(), "") << "nothing reaches the login's screen";
  EXPECT_TRUE(session_terminal::same_settings(login.settings(), before))
      << "the login's line settings are its own";

  login.end_session();
  u.read(uart::LSR, 2000);
  EXPECT_GE(u.fd(), 0) << "no one's terminal now: " << notice_of(u);
}

// The far end of a pseudo-terminal made canonical sends end of file: the
// read gives 0 bytes, which is a hang-up, and the device is opened again.
TEST_F(SerialDevice, EndOfTheDeviceIsAHangUp) {
  Pty pty;
  point_at(pty.slave);
  VirtualUart u(0);
  program_port(u, 0);
  ASSERT_GE(u.fd(), 0);
  termios t;
  ASSERT_EQ(tcgetattr(pty.master, &t), 0);
  t.c_lflag |= ICANON;
  t.c_cc[VEOF] = 0x04;  // ^D
  ASSERT_EQ(tcsetattr(pty.master, TCSANOW, &t), 0);
  pty.send({0x04});
  pollfd p{u.fd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, WAIT_MS), 1);
  EXPECT_FALSE(u.read(uart::LSR, 5) & uart::LSR_DATA_READY);
  EXPECT_LT(u.fd(), 0);
  EXPECT_EQ(notice_of(u), "COM1 " + link_ + ": device gone");
  u.read(uart::LSR, 1005);
  ASSERT_GE(u.fd(), 0);
  EXPECT_EQ(u.notice(), nullptr);
  ASSERT_EQ(tcgetattr(u.fd(), &t), 0);
  EXPECT_EQ(t.c_lflag, 0u) << "opened again with the program's settings";
}

// `stty -F DEVICE sane` by another program: once the line has heard
// nothing for a second, the settings are read back and applied again.
TEST_F(SerialDevice, LineSettingsChangedElsewhereAreAppliedAgainAfterASilentSecond) {
  Pty pty;
  point_at(pty.slave);
  VirtualUart u(0);
  program_port(u, 0);
  ASSERT_GE(u.fd(), 0);
  pty.send({0x55});
  ASSERT_EQ(poll_bytes(u, 1, 500), Bytes{0x55});  // heard at 500 ms

  termios sane;
  ASSERT_EQ(tcgetattr(pty.master, &sane), 0);
  sane.c_iflag |= ICRNL | IXON;
  sane.c_oflag |= OPOST | ONLCR;
  sane.c_lflag |= ICANON | ECHO | ISIG;
  ASSERT_EQ(tcsetattr(pty.master, TCSANOW, &sane), 0);
  termios t;
  u.read(uart::LSR, 1499);
  ASSERT_EQ(tcgetattr(pty.master, &t), 0);
  EXPECT_TRUE(t.c_lflag & ICANON) << "looked at before a silent second";

  u.read(uart::LSR, 1500);
  ASSERT_EQ(tcgetattr(pty.master, &t), 0);
  EXPECT_EQ(t.c_iflag, 0u);
  EXPECT_EQ(t.c_oflag, 0u);
  EXPECT_EQ(t.c_lflag, 0u);
  pty.send({0x0D, 0x03});
  EXPECT_EQ(poll_bytes(u, 2, 1500), (Bytes{0x0D, 0x03}));
  send_bytes(u, {0x0A}, 1500);
  EXPECT_EQ(pty.receive(1), Bytes{0x0A});
}

TEST_F(SerialDevice, LongPathsWorkAndTooLongOnesAreRefused) {
  Pty pty;
  // Directories of 200-character names down to a path of 1000 bytes.
  std::vector<std::string> dirs;
  std::string path = dir_;
  while (path.size() < 1000) {
    path += "/" + std::string(200, 'd');
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    dirs.push_back(path);
  }
  std::string device = path + "/com1";
  ASSERT_EQ(symlink(pty.slave.c_str(), device.c_str()), 0);
  setenv("QUORVIX_COM1", device.c_str(), 1);
  {
    VirtualUart u(0);
    program_port(u, 0);
    EXPECT_GE(u.fd(), 0) << notice_of(u);
  }
  // The longest path there can be is looked for; one byte more is not.
  struct Case {
    size_t length;
    const char* cause;
  };
  for (Case c : {Case{PATH_MAX - 1, ": not found - plug it in, or see quorvix --list-ports"},
                 Case{PATH_MAX, ": path too long"}, Case{3 * PATH_MAX, ": path too long"}}) {
    std::string name;
    while (name.size() < c.length) name += "/" + std::string(200, 'x');
    name.resize(c.length);
    setenv("QUORVIX_COM1", name.c_str(), 1);
    VirtualUart u(0);
    program_port(u, 0);
    EXPECT_LT(u.fd(), 0);
    std::string n = notice_of(u);
    EXPECT_EQ(n.rfind("COM1 ...", 0), 0u) << c.length << ": " << n;
    EXPECT_EQ(n.substr(n.size() - std::strlen(c.cause)), c.cause) << c.length << ": " << n;
  }
  unlink(device.c_str());
  for (auto d = dirs.rbegin(); d != dirs.rend(); ++d) rmdir(d->c_str());
}

}  // namespace
}  // namespace qvx::real
