// The simulator's band model on its pseudo-terminal, driven with raw
// frames as the program would send them: what the receiver reports follows
// the tuned frequency, the mode and the decoder, lags a tune by the settle
// time, and answers stations added and keyed on the control input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "tests/support/scratch.h"
#include "tests/support/serial_peer.h"
#include "tests/support/sim_checks.h"
#include "tests/support/simulator.h"

namespace e2e {
namespace {

// The program's end of the simulator's line, raw at 9600 8N1.
class Line {
 public:
  explicit Line(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {
    termios t{};
    if (fd_ >= 0 && tcgetattr(fd_, &t) == 0) {
      cfmakeraw(&t);
      cfsetspeed(&t, B9600);
      tcsetattr(fd_, TCSANOW, &t);
    }
  }
  ~Line() {
    if (fd_ >= 0) close(fd_);
  }
  bool is_open() const { return fd_ >= 0; }

  // Sends `bodies` as request frames to the receiver in one write (a
  // second reaches it while the first reply is still under way) and returns
  // the reply bodies, one per request; "" for a reply that did not come.
  std::vector<std::string> send(const std::vector<std::string>& bodies) {
    std::string out;
    for (const auto& b : bodies) out += bytes({0xFE, 0xFE, 0x80, 0xE0}) + b + bytes({0xFD});
    if (write(fd_, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return {};
    std::vector<std::string> replies;
    const auto deadline = Clock::now() + kTimeout;
    const std::string head = bytes({0xFE, 0xFE, 0xE0, 0x80});
    while (replies.size() < bodies.size() && Clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      poll(&p, 1, 50);
      char buf[256];
      for (ssize_t n; (n = read(fd_, buf, sizeof buf)) > 0;) in_.append(buf, static_cast<size_t>(n));
      for (size_t end; (end = in_.find('\xFD')) != std::string::npos;) {
        size_t start = in_.rfind(head, end);
        if (start != std::string::npos) replies.push_back(in_.substr(start + 4, end - start - 4));
        in_.erase(0, end + 1);
      }
    }
    replies.resize(bodies.size());
    return replies;
  }
  std::string one(const std::string& body) { return send({body})[0]; }

 private:
  int fd_;
  std::string in_;
};

// Request bodies.
std::string tune(std::initializer_list<int> five_bcd) { return bytes({0x05}) + bytes(five_bcd); }
const std::string ACCEPT = bytes({0xFB});
const std::string STATUS = bytes({0x7F, 0x05});
const std::string SIGNAL = bytes({0x15, 0x02});
const std::string READ_CTCSS = bytes({0x7F, 0x06});
const std::string READ_DCS = bytes({0x7F, 0x07});
const std::string READ_DTMF = bytes({0x7F, 0x08});
const std::string READ_LTR = bytes({0x7F, 0x12});

// Frequencies, five packed-decimal bytes, the lowest digits first.
const std::string MHZ_162_55 = tune({0x00, 0x00, 0x55, 0x62, 0x01});
const std::string MHZ_162_555 = tune({0x00, 0x50, 0x55, 0x62, 0x01});
const std::string MHZ_162_575 = tune({0x00, 0x50, 0x57, 0x62, 0x01});
const std::string MHZ_98_1 = tune({0x00, 0x00, 0x10, 0x98, 0x00});
const std::string MHZ_146_52 = tune({0x00, 0x00, 0x52, 0x46, 0x01});
const std::string MHZ_146_58 = tune({0x00, 0x00, 0x58, 0x46, 0x01});
const std::string MHZ_146_61 = tune({0x00, 0x00, 0x61, 0x46, 0x01});
const std::string MHZ_856_2375 = tune({0x00, 0x75, 0x23, 0x56, 0x08});

// The status bits of what is heard: squelch 10, CTCSS 20, NRZ 40, DTMF
// waiting 02 in the first byte; audio 10 in the second.
struct Heard {
  int first;
  int audio;
};
::testing::AssertionResult status_is(const std::string& reply, Heard expected) {
  if (reply.size() != 6 || reply.compare(0, 2, STATUS) != 0)
    return ::testing::AssertionFailure() << "status reply " << hex(reply);
  const int first = static_cast<unsigned char>(reply[2]) & 0x72;
  const int audio = static_cast<unsigned char>(reply[3]) & 0x10;
  if (first == expected.first && audio == expected.audio) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "status " << hex(reply);
}

constexpr int SQUELCH = 0x10, CTCSS = 0x20, NRZ = 0x40, DTMF_WAITING = 0x02, AUDIO = 0x10;

TEST(SimulatorBand, TheReadingsFollowTheTunedFrequencyModeAndDecoder) {
  Simulator sim({"--scenario", "band"});
  Line line(sim.pty());
  ASSERT_TRUE(line.is_open()) << sim.pty();
  // Each status after a tune's reply comes after the 5 ms settle time:
  // the tune's reply and the status request take longer on the line.
  ASSERT_EQ(hex(line.one(MHZ_162_55)), hex(ACCEPT));
  EXPECT_TRUE(status_is(line.one(STATUS), {SQUELCH, AUDIO})) << "the weather carrier, always there";
  EXPECT_EQ(hex(line.one(SIGNAL)), hex(SIGNAL + bytes({0x00, 0x68})));
  ASSERT_EQ(hex(line.one(MHZ_162_555)), hex(ACCEPT));
  EXPECT_TRUE(status_is(line.one(STATUS), {0, 0})) << "5 kHz off";
  EXPECT_EQ(hex(line.one(SIGNAL)), hex(SIGNAL + bytes({0x00, 0x80}))) << "its leak, 12 dB down";

  ASSERT_EQ(hex(line.one(MHZ_98_1)), hex(ACCEPT));
  EXPECT_TRUE(status_is(line.one(STATUS), {SQUELCH, AUDIO})) << "the broadcast station in narrow FM";
  ASSERT_EQ(hex(line.one(bytes({0x06, 0x02}))), hex(ACCEPT));
  EXPECT_TRUE(status_is(line.one(STATUS), {SQUELCH, 0})) << "in AM: a carrier without audio";
  ASSERT_EQ(hex(line.one(bytes({0x06, 0x05}))), hex(ACCEPT));

  ASSERT_TRUE(sim_commands(sim, {"key 146.58 on"}));
  ASSERT_EQ(hex(line.one(MHZ_146_58)), hex(ACCEPT));
  EXPECT_TRUE(status_is(line.one(STATUS), {SQUELCH | NRZ, AUDIO}));
  EXPECT_EQ(hex(line.one(READ_DCS)), hex(READ_DCS + bytes({0x00, 0x23})));
  ASSERT_TRUE(sim_commands(sim, {"key 146.58 off"}));
  EXPECT_TRUE(status_is(line.one(STATUS), {0, 0}));
  EXPECT_EQ(hex(line.one(SIGNAL)), hex(SIGNAL + bytes({0x01, 0x20}))) << "the noise floor";

  // Keyed down and up: a key-up, and with it the station's DTMF digits.
  ASSERT_TRUE(sim_commands(sim, {"key 146.61 off"}));
  ASSERT_EQ(hex(line.one(MHZ_146_61)), hex(ACCEPT));
  ASSERT_TRUE(sim_commands(sim, {"key 146.61 on"}));
  EXPECT_TRUE(status_is(line.one(STATUS), {SQUELCH | CTCSS | DTMF_WAITING, AUDIO}));
  EXPECT_EQ(hex(line.one(READ_CTCSS)), hex(READ_CTCSS + bytes({0x08, 0x85})));
  for (int code : {0x01, 0x02, 0x03, 0x04, 0x99})  // 1234, then none
    EXPECT_EQ(hex(line.one(READ_DTMF)), hex(READ_DTMF + bytes({code})));

  ASSERT_EQ(hex(line.one(bytes({0x7F, 0x11, 0x01}))), hex(ACCEPT));  // the NRZ decoder on LTR
  ASSERT_TRUE(sim_commands(sim, {"key 856.2375 on"}));
  ASSERT_EQ(hex(line.one(MHZ_856_2375)), hex(ACCEPT));
  EXPECT_TRUE(status_is(line.one(STATUS), {SQUELCH | NRZ, AUDIO}));
  EXPECT_EQ(hex(line.one(READ_LTR)), hex(READ_LTR + bytes({0x01, 0x01, 0x01, 0x00, 0x23, 0x03})));

  EXPECT_NE(sim.trace().find("[856.2375 MHz: NFM -72 dBm LTR, on the air]"), std::string::npos)
      << "the trace names what is heard\n"
      << sim.trace_tail(6);
}

// A tune and a status in one write: the status reaches the receiver while
// the tune's reply goes out, 7 ms after the tune on the line, whatever the
// machine's load.
TEST(SimulatorBand, RightAfterATuneTheSquelchIsStillTheLastChannels) {
  Simulator sim({"--scenario", "band", "--settle", "500"});
  Line line(sim.pty());
  ASSERT_TRUE(line.is_open()) << sim.pty();
  ASSERT_EQ(hex(line.one(MHZ_162_55)), hex(ACCEPT));
  std::this_thread::sleep_for(milliseconds(600));
  EXPECT_TRUE(status_is(line.one(STATUS), {SQUELCH, AUDIO}));

  auto replies = line.send({MHZ_162_575, STATUS, SIGNAL});
  EXPECT_EQ(hex(replies[0]), hex(ACCEPT));
  EXPECT_TRUE(status_is(replies[1], {SQUELCH, AUDIO})) << "the weather channel's squelch, not yet settled";
  EXPECT_EQ(hex(replies[2]), hex(SIGNAL + bytes({0x00, 0x68})));
  std::this_thread::sleep_for(milliseconds(600));
  EXPECT_TRUE(status_is(line.one(STATUS), {0, 0}));
  EXPECT_EQ(hex(line.one(SIGNAL)), hex(SIGNAL + bytes({0x01, 0x20}))) << "25 kHz from the carrier: nothing";
}

TEST(SimulatorBand, AStationsFileAndStationsAddedWhileRunning) {
  scratch::Dir dir("sim-stations");
  const std::string path = dir.path + "/stations";
  std::ofstream(path) << "# one station, on the frequency the receiver starts on\n146.52 -57 tone=100\n";
  Simulator sim({"--stations", path});
  Line line(sim.pty());
  ASSERT_TRUE(line.is_open()) << sim.pty();
  EXPECT_TRUE(status_is(line.one(STATUS), {SQUELCH | CTCSS, AUDIO}));
  EXPECT_EQ(hex(line.one(SIGNAL)), hex(SIGNAL + bytes({0x00, 0x57})));
  EXPECT_EQ(sim.command("station list"), "stations 1: 146.52 -57 mode=NFM tone=100.0 (on)");

  ASSERT_TRUE(sim_commands(sim, {"station add 146.58 -66 dcs=411 silent"}));
  ASSERT_EQ(hex(line.one(MHZ_146_58)), hex(ACCEPT));
  EXPECT_TRUE(status_is(line.one(STATUS), {0, 0})) << "silent until keyed";
  ASSERT_TRUE(sim_commands(sim, {"key 146.58 on"}));
  EXPECT_TRUE(status_is(line.one(STATUS), {SQUELCH | NRZ, AUDIO}));
  EXPECT_EQ(hex(line.one(READ_DCS)), hex(READ_DCS + bytes({0x04, 0x11})));
  ASSERT_EQ(hex(line.one(MHZ_146_52)), hex(ACCEPT));
  EXPECT_TRUE(status_is(line.one(STATUS), {SQUELCH | CTCSS, AUDIO}));
}

}  // namespace
}  // namespace e2e
