// The receiver model against the protocol: request in, reply out.
#include "sim/receiver.h"

#include <gtest/gtest.h>

#include <functional>

namespace qvx::sim {
namespace {

// Drives the receiver model with framed requests and an explicit time, then compares the framed
// replies and the state left behind. req and rep build the two directions of the wire format, and
// run plays a script whose later steps depend on the earlier ones. Other tests set pins, faults or
// a ReceiverConfig directly before they send anything. Three outcomes are kept apart: an answer
// with data or ACK, a NAK, and an empty result for a frame that gets no answer. Reading the status
// has an effect of its own, since it clears the received flags, so the place of a status_of call
// matters.
Bytes req(const Bytes& body, uint8_t dst = ADDR_RECEIVER) { return frame(dst, ADDR_CONTROLLER, body); }
// The addresses swap places against req: the controller is the destination and src names the unit
// that answers, so a reply from the accessory needs its address passed in.
Bytes rep(const Bytes& body, uint8_t src = ADDR_RECEIVER) { return frame(ADDR_CONTROLLER, src, body); }
const Bytes ACK = rep({ACCEPT});
const Bytes NAK = rep({REFUSE});

// Sends a real status request, so it clears the received flags and hands now to the model. A test
// that runs the clock must pass its own time instead of relying on the default 0.
Bytes status_of(Receiver& rx, double now = 0) {
  Bytes r = rx.handle(req({0x7F, 0x05}), now);
  // A bare ACK or NAK frame has six bytes (two preamble, two address, one code, END). It is
  // returned whole, so a refused status shows up in the caller's comparison and the slice below
  // stays in range.
  if (r.size() < 7) return r;
  // The six skipped bytes are FE FE, the two addresses and the echoed 7F 05. An 11-byte native
  // reply leaves four bytes, a 10-byte emulation reply three.
  return Bytes(r.begin() + 6, r.end() - 1);  // the status bytes only
}

// Both members hold complete frames as built by req and rep, not bare command bodies.
struct Exchange {
  const char* what;
  Bytes request;
  Bytes reply;
};

// Plays the steps on one receiver at time 0. EXPECT lets the script go on after a mismatch, so one
// wrong step can make later read-backs fail too; look at the first failure. Comparing hex strings
// keeps the failure output readable.
void run(Receiver& rx, const std::vector<Exchange>& script) {
  for (const auto& e : script) EXPECT_EQ(hex(rx.handle(e.request, 0)), hex(e.reply)) << e.what;
}

// Frequencies travel as five packed-decimal bytes, lowest digits first: 146.5125 MHz is 0146512500
// Hz, sent as 00 25 51 46 01. A memory reply carries those five bytes, then the channel, the mode
// and a closing zero, so channel 3 reads 98.1 MHz, 03, 06. The order of the steps counts, because
// the final store captures whatever the last set commands left.
TEST(Receiver, CommandsAndTheirReplies) {
  Receiver rx(ReceiverConfig{});
  run(rx, {
              {"identity, native", req({0x7F, 0x09}), rep({0x7F, 0x09, 'Q', 'V', 'X', 0x24, 0x00})},
              {"tune 146.52 MHz", req({0x05, 0x00, 0x00, 0x52, 0x46, 0x01}), ACK},
              {"frequency read back", req({0x03}), rep({0x03, 0x00, 0x00, 0x52, 0x46, 0x01})},
              {"tune 1300 MHz", req({0x05, 0x00, 0x00, 0x00, 0x00, 0x13}), ACK},
              {"1300 MHz read back", req({0x03}), rep({0x03, 0x00, 0x00, 0x00, 0x00, 0x13})},
              {"tune 146.5125 MHz", req({0x05, 0x00, 0x25, 0x51, 0x46, 0x01}), ACK},
              {"146.5125 MHz read back", req({0x03}), rep({0x03, 0x00, 0x25, 0x51, 0x46, 0x01})},
              {"mode starts narrow FM", req({0x04}), rep({0x04, 0x05})},
              {"wide FM", req({0x06, 0x06}), ACK},
              {"mode read back WFM", req({0x04}), rep({0x04, 0x06})},
              {"AM", req({0x06, 0x02}), ACK},
              {"mode read back AM", req({0x04}), rep({0x04, 0x02})},
              {"volume 07", req({0x7F, 0x15, 0x07}), ACK},
              {"volume read back", req({0x7F, 0x14}), rep({0x7F, 0x14, 0x07})},
              {"squelch 99", req({0x7F, 0x17, 0x99}), ACK},
              {"squelch read back", req({0x7F, 0x16}), rep({0x7F, 0x16, 0x99})},
              {"memory channel 0", req({0x7F, 0x19, 0x00}),
               rep({0x7F, 0x19, 0x00, 0x00, 0x52, 0x46, 0x01, 0x00, 0x05, 0x00})},
              {"memory channel 3 (wide FM)", req({0x7F, 0x19, 0x03}),
               rep({0x7F, 0x19, 0x00, 0x00, 0x10, 0x98, 0x00, 0x03, 0x06, 0x00})},
              {"memory channel 99, empty", req({0x7F, 0x19, 0x99}),
               rep({0x7F, 0x19, 0x00, 0x00, 0x00, 0x00, 0x00, 0x99, 0x00, 0x00})},
              {"no DTMF digit waiting", req({0x7F, 0x08}), rep({0x7F, 0x08, 0x99})},
              {"tape relay on", req({0x7F, 0x03}), ACK},
              {"store", req({0x7F, 0xD3}), ACK},
          });
  // ASSERT rather than EXPECT, since the lines below dereference the optional.
  ASSERT_TRUE(rx.stored().has_value());
  // The snapshot holds the last of the three tunings, the last mode and both levels. Levels are
  // plain integers here although the wire carries packed decimal: the byte 0x99 is stored as 99.
  EXPECT_EQ(rx.stored()->hz, 146'512'500u);
  EXPECT_EQ(rx.stored()->mode, Mode::AM);
  EXPECT_EQ(rx.stored()->volume, 7);
  EXPECT_EQ(rx.stored()->squelch, 99);
}

// The cases sit on both sides of each limit. 25, 520, 760 and 1300 MHz themselves are tunable and
// 5 kHz beyond is not; 146.5125 MHz lies on the raster and 146.512 MHz does not. The cellular
// blocks include their lower edge and exclude the upper one: 824 and 869 MHz need a capable unit,
// 849 and 894 MHz do not.
TEST(Receiver, BandsRasterAndCellular) {
  struct Case {
    uint64_t hz;
    bool plain;     // tuned by a unit without cellular coverage
    bool cellular;  // tuned by a cellular-capable unit
  } cases[] = {
      {25'000'000, true, true},      {24'995'000, false, false},
      {520'000'000, true, true},     {520'005'000, false, false},
      {760'000'000, true, true},     {759'995'000, false, false},
      {1'300'000'000, true, true},   {1'300'005'000, false, false},
      {146'512'500, true, true},     {146'512'000, false, false},
      {823'995'000, true, true},     {824'000'000, false, true},
      {848'995'000, false, true},    {849'000'000, true, true},
      {868'995'000, true, true},     {869'000'000, false, true},
      {870'000'000, false, true},    {893'987'500, false, true},
      {894'000'000, true, true},     {0, false, false},
      {9'999'999'990, false, false},
  };
  // Runs both kinds of unit for every frequency, checking the tunable function and the command
  // path against the same expectation so that the two cannot drift apart.
  for (const auto& c : cases) {
    for (bool capable : {false, true}) {
      bool expected = capable ? c.cellular : c.plain;
      EXPECT_EQ(tunable(c.hz, capable), expected) << c.hz << (capable ? " cellular" : "");
      ReceiverConfig config;
      config.cellular = capable;
      // A new receiver for each combination starts at 146.52 MHz, which is what a refused tuning
      // must leave in place.
      Receiver rx(config);
      Bytes set{0x05};
      // The last frequency in the table, 9'999'999'990 Hz, still fits the ten decimal digits of
      // the five bytes, so its refusal is about range and not about the encoding.
      for (uint8_t b : encode_frequency(c.hz)) set.push_back(b);
      EXPECT_EQ(rx.handle(req(set), 0), expected ? ACK : NAK) << c.hz;
      EXPECT_EQ(rx.frequency(), expected ? c.hz : 146'520'000u) << c.hz;
    }
  }
}

// All the bodies go to one receiver, so a partial change made by any of them would still show in
// the checks at the end. They cover wrong lengths, unlisted values, digits above 9 and unknown
// commands. Two of them carry the factory access code, one without a direction byte and one with a
// direction of 02.
TEST(Receiver, RefusesMalformedRequestsAndKeepsItsState) {
  const Bytes refused[] = {
      {},            // no command
      {0x42},        // unknown
      {0x03, 0x00},  // a read with data
      {0x04, 0x01},
      {0x05, 0x00, 0x00, 0x52, 0x46},        // four frequency bytes
      {0x05, 0x0A, 0x00, 0x52, 0x46, 0x01},  // not packed decimal
      {0x05, 0x00, 0x00, 0x5F, 0x46, 0x01},
      {0x05, 0x00, 0x00, 0x52, 0x46, 0x01, 0x00},  // six frequency bytes
      {0x06},
      {0x06, 0x03},  // unlisted mode
      {0x06, 0x05, 0x05},
      {0x15},
      {0x15, 0x01},
      {0x7F},
      {0x7F, 0x05, 0x00},
      {0x7F, 0x42},
      {0x7F, 0x11, 0x02},
      {0x7F, 0x13},
      {0x7F, 0x15, 0x0A},  // level not packed decimal
      {0x7F, 0x17, 0x05, 0x05},
      {0x7F, 0x18, 0x02},
      {0x7F, 0x19, 0xA0},  // channel not packed decimal
      {0x7F, 0x19},
      {0x7F, 0xD2, 0x4B, 0x54, 0x34, 0x31, 0x38},  // no direction byte
      {0x7F, 0xD2, 0x4B, 0x54, 0x34, 0x31, 0x38, 0x02},
      {0x7F, 0xD3, 0x00},
  };
  Receiver rx(ReceiverConfig{});
  // Taken before the first refused request, with no received flags set. The equal status
  // afterwards therefore also shows that a refused 05 or 06 does not count as a frequency or mode
  // received.
  const Bytes before = status_of(rx);
  for (const auto& body : refused) EXPECT_EQ(rx.handle(req(body), 0), NAK) << hex(body);
  EXPECT_EQ(status_of(rx), before);
  EXPECT_EQ(rx.frequency(), 146'520'000u);
  EXPECT_EQ(rx.mode(), Mode::NFM);
  EXPECT_EQ(rx.volume(), 25);
  // Guards the access command in particular: a matching code with an unlisted direction must not
  // switch the command set.
  EXPECT_FALSE(rx.emulation());
}

// Silence is not refusal. Frames from the wrong sender, for another address or without a preamble
// yield an empty result, where a malformed command from the controller would yield a NAK.
TEST(Receiver, AnswersOnlyTheControllerAtItsOwnAddress) {
  ReceiverConfig config;
  // With the accessory unplugged its address is treated like any foreign one; the default
  // configuration would answer there.
  config.tallymeter = false;
  Receiver rx(config);
  EXPECT_TRUE(rx.handle(frame(ADDR_RECEIVER, 0x90, {0x03}), 0).empty()) << "not from the controller";
  EXPECT_TRUE(rx.handle(frame(0x70, ADDR_CONTROLLER, {0x03}), 0).empty()) << "another address";
  EXPECT_TRUE(rx.handle(req({0x7F, 0x09}, ADDR_TALLYMETER), 0).empty()) << "no accessory plugged in";
  EXPECT_TRUE(rx.handle(rep({0x03, 0, 0, 0x52, 0x46, 0x01}), 0).empty()) << "a reply is no request";
  EXPECT_TRUE(rx.handle({0x80, 0xE0, 0x03, 0xFD}, 0).empty()) << "no preamble";
}

TEST(Receiver, TallymeterAnswersItsIdentityQuery) {
  Receiver rx(ReceiverConfig{});
  Bytes id = rx.handle(req({0x7F, 0x09}, ADDR_TALLYMETER), 0);
  // ASSERT, because the next lines build iterators six bytes into the reply.
  ASSERT_EQ(id.size(), 12u) << "10 bytes after the preamble";
  EXPECT_EQ(hex(Bytes(id.begin(), id.begin() + 6)), "FE FE E0 90 7F 09");
  EXPECT_EQ(id.back(), END);
  // A command the receiver itself answers is refused by the accessory, and the NAK carries the
  // accessory's address as its source.
  EXPECT_EQ(rx.handle(req({0x03}, ADDR_TALLYMETER), 0), rep({REFUSE}, ADDR_TALLYMETER));
  // Unplugging takes effect on a running receiver: the query answered above now gets silence.
  rx.set_tallymeter(false);
  EXPECT_TRUE(rx.handle(req({0x7F, 0x09}, ADDR_TALLYMETER), 0).empty());
}

// The commands are sent first and each must be acknowledged, then setup changes the receiver
// directly, and only then is the status read and compared with the bare status bytes.
struct StatusCase {
  const char* what;
  std::vector<Bytes> commands;
  std::function<void(Receiver&)> setup;
  Bytes status;
};

// Bits add up within a byte. In the first byte an open squelch gives 10, a CTCSS tone adds 20 and
// decoded DCS or LTR data adds 40, so squelch with a tone reads 30. In the second byte 02 is the
// speaker, 01 the tape relay, 10 modulation and 60 a running scan. The third byte holds the
// received flags, and the fourth shows 01 while the LTR decoder is selected.
TEST(Receiver, StatusBitsFollowTheState) {
  auto none = [](Receiver&) {};
  auto open = [](Receiver& rx) { rx.pins.squelch = true; };
  const StatusCase cases[] = {
      {"power-on: speaker on, DCS", {}, none, {0x00, 0x02, 0x00, 0x00}},
      {"computer control, squelch open, scan, LTR",
       {{0x7F, 0x13, 0x01}, {0x7F, 0x18, 0x01}, {0x7F, 0x11, 0x01}},
       open,
       {0x11, 0x62, 0x00, 0x01}},
      {"tape relay closed, speaker muted", {{0x7F, 0x03}, {0x7F, 0x0B}}, none, {0x00, 0x01, 0x00, 0x00}},
      {"relay open again", {{0x7F, 0x03}, {0x7F, 0x04}}, none, {0x00, 0x02, 0x00, 0x00}},
      {"front-panel control again", {{0x7F, 0x13, 0x01}, {0x7F, 0x13, 0x00}}, none, {0x00, 0x02, 0x00, 0x00}},
      {"CTCSS tone",
       {},
       [](Receiver& rx) {
         rx.pins.squelch = true;
         // Tones are held in tenths of a hertz, so 885 is 88.5 Hz.
         rx.pins.ctcss_tenths = 885;
       },
       {0x30, 0x02, 0x00, 0x00}},
      {"DCS code with the DCS decoder",
       {},
       [](Receiver& rx) {
         rx.pins.squelch = true;
         rx.pins.dcs_code = 23;
       },
       {0x50, 0x02, 0x00, 0x00}},
      {"DCS code is no NRZ data for the LTR decoder",
       {{0x7F, 0x11, 0x01}},
       [](Receiver& rx) {
         rx.pins.squelch = true;
         // The same pins as in the case before, but now the LTR decoder is selected, so the 40 bit
         // stays off and only the open squelch shows.
         rx.pins.dcs_code = 23;
       },
       {0x10, 0x02, 0x00, 0x01}},
      {"LTR data with the LTR decoder",
       {{0x7F, 0x11, 0x01}},
       [](Receiver& rx) {
         rx.pins.squelch = true;
         rx.pins.ltr = std::array<int, 5>{3, 12, 5, 23, 11};
       },
       {0x50, 0x02, 0x00, 0x01}},
      {"modulation",
       {},
       [](Receiver& rx) {
         rx.pins.squelch = true;
         rx.pins.audio = true;
       },
       {0x10, 0x12, 0x00, 0x00}},
      {"DTMF digit waiting", {}, [](Receiver& rx) { rx.hear_dtmf(5); }, {0x02, 0x02, 0x00, 0x00}},
      {"DTMF overrun",
       {},
       [](Receiver& rx) {
         // The <= feeds one digit more than the queue holds, which sets the overrun bit 04 on top
         // of the waiting bit 02.
         for (size_t i = 0; i <= Receiver::DTMF_QUEUE; ++i) rx.hear_dtmf(1);
       },
       {0x06, 0x02, 0x00, 0x00}},
      {"search window", {}, [](Receiver& rx) { rx.set_search_window(true); }, {0x00, 0x06, 0x00, 0x00}},
      {"frequency and mode received",
       {{0x05, 0x00, 0x00, 0x52, 0x46, 0x01}, {0x06, 0x05}},
       none,
       {0x00, 0x02, 0x03, 0x00}},
      {"pipelined request", {}, [](Receiver& rx) { rx.note_pipelined(); }, {0x00, 0x02, 0x04, 0x00}},
  };
  for (const auto& c : cases) {
    // A new receiver per case keeps flags, relay and decoder settings from leaking into the next
    // one.
    Receiver rx(ReceiverConfig{});
    for (const auto& cmd : c.commands) ASSERT_EQ(rx.handle(req(cmd), 0), ACK) << c.what << ": " << hex(cmd);
    c.setup(rx);
    EXPECT_EQ(hex(status_of(rx)), hex(c.status)) << c.what;
  }
}

// The first status reports the mode flag and clears it, so the second, with no command in between,
// shows zero.
TEST(Receiver, ReceivedFlagsReportOnlyWhatCameSinceTheLastStatus) {
  Receiver rx(ReceiverConfig{});
  rx.handle(req({0x06, 0x06}), 0);
  EXPECT_EQ(status_of(rx)[2], 0x02);
  EXPECT_EQ(status_of(rx)[2], 0x00);
}

// Readings go out as packed decimal, high digits first, unlike frequencies. Signal strength is set
// as a positive number and sent without its sign: 120 for -120 dBm becomes 01 20, and a 123.5 Hz
// tone, held as 1235, becomes 12 35.
TEST(Receiver, ReadingsOnTheWire) {
  struct Case {
    const char* what;
    std::function<void(Receiver&)> setup;
    Bytes request;
    Bytes reply;
  };
  // Wraps a setup so that it runs with the squelch open. The cases without it show the closed
  // readings: 01 20 for the signal and zeros for the tone.
  auto open = [](auto more) {
    // The setup is captured by value because the returned lambda outlives this call; a reference
    // to the parameter would dangle.
    return [more](Receiver& rx) {
      rx.pins.squelch = true;
      more(rx);
    };
  };
  const Case cases[] = {
      {"signal -85 dBm",
       open([](Receiver& rx) { rx.pins.signal = 85; }),
       {0x15, 0x02},
       {0x15, 0x02, 0x00, 0x85}},
      {"signal -120 dBm",
       open([](Receiver& rx) { rx.pins.signal = 120; }),
       {0x15, 0x02},
       {0x15, 0x02, 0x01, 0x20}},
      {"signal -5 dBm",
       open([](Receiver& rx) { rx.pins.signal = 5; }),
       {0x15, 0x02},
       {0x15, 0x02, 0x00, 0x05}},
      {"closed squelch: noise floor", [](Receiver&) {}, {0x15, 0x02}, {0x15, 0x02, 0x01, 0x20}},
      {"CTCSS 67.0 Hz",
       open([](Receiver& rx) { rx.pins.ctcss_tenths = 670; }),
       {0x7F, 0x06},
       {0x7F, 0x06, 0x06, 0x70}},
      {"CTCSS 88.5 Hz",
       open([](Receiver& rx) { rx.pins.ctcss_tenths = 885; }),
       {0x7F, 0x06},
       {0x7F, 0x06, 0x08, 0x85}},
      {"CTCSS 123.5 Hz",
       open([](Receiver& rx) { rx.pins.ctcss_tenths = 1235; }),
       {0x7F, 0x06},
       {0x7F, 0x06, 0x12, 0x35}},
      {"no tone", [](Receiver&) {}, {0x7F, 0x06}, {0x7F, 0x06, 0x00, 0x00}},
      {"DCS 023", open([](Receiver& rx) { rx.pins.dcs_code = 23; }), {0x7F, 0x07}, {0x7F, 0x07, 0x00, 0x23}},
      {"DCS 754", open([](Receiver& rx) { rx.pins.dcs_code = 754; }), {0x7F, 0x07}, {0x7F, 0x07, 0x07, 0x54}},
      {"LTR 3 12 05 023 11",
       open([](Receiver& rx) {
         // The five fields become six bytes, 03 12 05 00 23 11, because the fourth takes two.
         rx.pins.ltr = std::array<int, 5>{3, 12, 5, 23, 11};
       }),
       {0x7F, 0x12},
       {0x7F, 0x12, 0x03, 0x12, 0x05, 0x00, 0x23, 0x11}},
      {"LTR ID 254",
       open([](Receiver& rx) {
         // The fourth field can reach three digits, which is why it has two bytes: 254 goes out as
         // 02 54.
         rx.pins.ltr = std::array<int, 5>{9, 1, 20, 254, 7};
       }),
       {0x7F, 0x12},
       {0x7F, 0x12, 0x09, 0x01, 0x20, 0x02, 0x54, 0x07}},
      {"firmware stays in the identity",
       [](Receiver& rx) { rx.faults.identity = "XYZ"; },
       {0x7F, 0x09},
       {0x7F, 0x09, 'X', 'Y', 'Z', 0x24, 0x00}},
  };
  for (const auto& c : cases) {
    Receiver rx(ReceiverConfig{});
    c.setup(rx);
    EXPECT_EQ(hex(rx.handle(req(c.request), 0)), hex(rep(c.reply))) << c.what;
  }
}

// Codes are sent as packed decimal, so 12 leaves as 0x12. Code 0 is a real digit, which is why an
// empty queue answers 0x99, and goes on doing so when asked again.
TEST(Receiver, DtmfDigitsComeOutInOrderThenNone) {
  Receiver rx(ReceiverConfig{});
  for (uint8_t code : {7, 12, 14, 15, 0}) rx.hear_dtmf(code);
  for (uint8_t expected : {0x07, 0x12, 0x14, 0x15, 0x00, 0x99, 0x99})
    EXPECT_EQ(rx.handle(req({0x7F, 0x08}), 0), rep({0x7F, 0x08, expected}));
  // Masks the waiting bit 02 and the overrun bit 04 together.
  EXPECT_EQ(status_of(rx)[0] & 0x06, 0) << "nothing pending, no overrun";
}

// Three digits too many are heard. The queue keeps the oldest ones, so codes 0 up to DTMF_QUEUE -
// 1 come back in order and the last three are lost.
TEST(Receiver, DtmfOverrunDropsLateDigitsAndClearsWhenRead) {
  Receiver rx(ReceiverConfig{});
  for (size_t i = 0; i < Receiver::DTMF_QUEUE + 3; ++i) rx.hear_dtmf(static_cast<uint8_t>(i));
  // Reading the status takes no digit out of the queue; the loop below still gets the whole of it.
  EXPECT_EQ(status_of(rx)[0] & 0x06, 0x06);
  for (size_t i = 0; i < Receiver::DTMF_QUEUE; ++i)
    EXPECT_EQ(rx.handle(req({0x7F, 0x08}), 0), rep({0x7F, 0x08, to_bcd(static_cast<int>(i))}));
  EXPECT_EQ(rx.handle(req({0x7F, 0x08}), 0), rep({0x7F, 0x08, 0x99}));
  EXPECT_EQ(status_of(rx)[0] & 0x06, 0);
}

// The command carries five code bytes and a direction: 01 selects emulation, 00 native. The switch
// changes the identity text and the length of the status.
TEST(Receiver, AccessCodeSwitchesTheCommandSet) {
  const Bytes to_emulation{0x7F, 0xD2, 0x4B, 0x54, 0x34, 0x31, 0x38, 0x01};
  const Bytes to_native{0x7F, 0xD2, 0x4B, 0x54, 0x34, 0x31, 0x38, 0x00};
  // Differs from the right code in its last byte only, so a comparison that stops early would be
  // caught.
  const Bytes wrong_code{0x7F, 0xD2, 0x4B, 0x54, 0x34, 0x31, 0x39, 0x01};
  const Bytes identity_native = rep({0x7F, 0x09, 'Q', 'V', 'X', 0x24, 0x00});
  const Bytes identity_emulation = rep({0x7F, 0x09, '4', '1', '8', 0x24, 0x00});

  Receiver rx(ReceiverConfig{});
  // The setting also outlives the round trip: the byte is absent in emulation and reads 01 again
  // once the receiver is back in native mode.
  rx.handle(req({0x7F, 0x11, 0x01}), 0);  // LTR: the fourth status byte shows it
  run(rx, {
              {"wrong code refused", req(wrong_code), NAK},
              {"still native", req({0x7F, 0x09}), identity_native},
              {"native status: four bytes", req({0x7F, 0x05}), rep({0x7F, 0x05, 0x00, 0x02, 0x00, 0x01})},
              {"right code", req(to_emulation), ACK},
              {"emulation identity", req({0x7F, 0x09}), identity_emulation},
              {"emulation status: three bytes", req({0x7F, 0x05}), rep({0x7F, 0x05, 0x00, 0x02, 0x00})},
              {"to emulation again: no change", req(to_emulation), ACK},
              {"wrong code refused in emulation", req({0x7F, 0xD2, 0x4B, 0x54, 0x34, 0x31, 0x39, 0x00}), NAK},
              {"still emulation", req({0x7F, 0x09}), identity_emulation},
              {"back to native", req(to_native), ACK},
              {"native identity", req({0x7F, 0x09}), identity_native},
              {"native status again", req({0x7F, 0x05}), rep({0x7F, 0x05, 0x00, 0x02, 0x00, 0x01})},
          });
}

// Checks that the configured code replaces the factory one instead of being accepted beside it,
// then how the setting's text is parsed.
TEST(Receiver, AccessCodeComesFromTheSetting) {
  ReceiverConfig config;
  // The dereference relies on the text being valid: ten hex digits for five bytes.
  config.access_code = *parse_access_code("0102030405");
  Receiver rx(config);
  EXPECT_EQ(rx.handle(req({0x7F, 0xD2, 0x4B, 0x54, 0x34, 0x31, 0x38, 0x01}), 0), NAK) << "factory code";
  EXPECT_EQ(rx.handle(req({0x7F, 0xD2, 0x01, 0x02, 0x03, 0x04, 0x05, 0x01}), 0), ACK);
  EXPECT_TRUE(rx.emulation());

  // Either letter case is accepted, while nine digits, twelve digits or a non-hex character give
  // no code. FC is allowed as a byte, but FD, FE and FF are refused, tried here at the first,
  // third and last position; FE is also the preamble byte.
  struct Case {
    const char* text;
    std::optional<AccessCode> code;
  } cases[] = {
      {"4B54343138", DEFAULT_ACCESS_CODE},
      {"4b54343138", DEFAULT_ACCESS_CODE},
      {"00FC7F8001", AccessCode{0x00, 0xFC, 0x7F, 0x80, 0x01}},
      {"4B5434313", std::nullopt},
      {"4B5434313800", std::nullopt},
      {"4B54343G38", std::nullopt},
      {"FD54343138", std::nullopt},
      {"4B54FE3138", std::nullopt},
      {"4B543431FF", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_access_code(c.text), c.code) << c.text;
}

// Emulation chosen in the configuration needs no access command. The firmware byte follows the
// three identity characters in this mode as well.
TEST(Receiver, StartsInEmulationWhenAsked) {
  ReceiverConfig config;
  config.emulation = true;
  config.firmware = 0x31;
  Receiver rx(config);
  EXPECT_EQ(rx.handle(req({0x7F, 0x09}), 0), rep({0x7F, 0x09, '4', '1', '8', 0x31, 0x00}));
  EXPECT_EQ(status_of(rx).size(), 3u);
}

// An empty channel reads as zero frequency and mode 00, as channel 99 does in the default set-up.
TEST(Receiver, MemoryZeroCanBeEmpty) {
  ReceiverConfig config;
  config.memory_zero_empty = true;
  Receiver rx(config);
  EXPECT_EQ(rx.handle(req({0x7F, 0x19, 0x00}), 0), rep({0x7F, 0x19, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00}));
}

// A rule pairs a command prefix with a count. With 2 the first two matching requests are refused
// and the third is answered; -1 sets no limit, which the ten refusals below exercise.
TEST(Receiver, RefuseFaultCountsDownAndMatchesByPrefix) {
  Receiver rx(ReceiverConfig{});
  rx.faults.refusals = {{{0x7F, 0x05}, 2}, {{0x06}, -1}};
  EXPECT_EQ(rx.handle(req({0x7F, 0x05}), 0), NAK);
  EXPECT_EQ(rx.fault_note(), "refused by fault");
  EXPECT_EQ(rx.handle(req({0x7F, 0x05}), 0), NAK);
  EXPECT_EQ(rx.handle(req({0x7F, 0x05}), 0).size(), 11u) << "third status answered";
  // The note belongs to the latest request, so an answered one leaves it empty.
  EXPECT_EQ(rx.fault_note(), "");
  EXPECT_EQ(rx.handle(req({0x7F, 0x09}), 0).size(), 12u) << "7F 09 does not start with 7F 05";
  for (int i = 0; i < 10; ++i) EXPECT_EQ(rx.handle(req({0x06, 0x06}), 0), NAK);
  EXPECT_EQ(rx.mode(), Mode::NFM) << "a refused command changes nothing";
  EXPECT_EQ(rx.handle(req({0x06, 0x06}, ADDR_TALLYMETER), 0), rep({REFUSE}, ADDR_TALLYMETER))
      << "the accessory refuses it as always";
}

// The spoiled replies keep their length and command echo; just the data turns invalid. Volume 25
// reads 2A and the closed-squelch signal 01 20 reads 01 2A, since A is no decimal digit. The DTMF
// code 16 is proper packed decimal but not a listed code, so a reader that checks only the digits
// would let it through.
TEST(Receiver, InvalidFaultSpoilsWhatTheReadersCheck) {
  struct Case {
    Bytes request;
    Bytes reply;
  } cases[] = {
      {{0x03}, {0x03, 0x00, 0xA0, 0x52, 0x46, 0x01}},  // byte above 99 at reply index 4
      {{0x04}, {0x04, 0x03}},                          // unlisted mode
      {{0x15, 0x02}, {0x15, 0x02, 0x01, 0x2A}},
      {{0x7F, 0x14}, {0x7F, 0x14, 0x2A}},
      {{0x7F, 0x16}, {0x7F, 0x16, 0x1A}},
      {{0x7F, 0x06}, {0x7F, 0x06, 0x0A, 0x00}},
      {{0x7F, 0x07}, {0x7F, 0x07, 0x00, 0x0A}},
      {{0x7F, 0x08}, {0x7F, 0x08, 0x16}},  // unlisted DTMF code
      {{0x7F, 0x12}, {0x7F, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A}},
      {{0x7F, 0x19, 0x00}, {0x7F, 0x19, 0x00, 0xA0, 0x52, 0x46, 0x01, 0x00, 0x05, 0x00}},
      {{0x7F, 0x05}, {0x7F, 0x05, 0x00, 0x02, 0x00, 0x00}},     // status has nothing to spoil
      {{0x7F, 0x09}, {0x7F, 0x09, 'Q', 'V', 'X', 0x24, 0x00}},  // nor the identity
  };
  // One receiver serves all the cases, which works because the requests are reads and leave its
  // settings alone.
  Receiver rx(ReceiverConfig{});
  rx.faults.invalid = true;
  for (const auto& c : cases)
    EXPECT_EQ(hex(rx.handle(req(c.request), 0)), hex(rep(c.reply))) << hex(c.request);
}

// No digit is fed in by the test: the fault supplies them, counting up from 0. The status read
// between two digits does not use one up, or the sequence would skip.
TEST(Receiver, DtmfFloodKeepsADigitWaiting) {
  Receiver rx(ReceiverConfig{});
  rx.faults.dtmf_flood = true;
  for (uint8_t expected : {0x00, 0x01, 0x02, 0x03}) {
    EXPECT_EQ(status_of(rx)[0] & 0x02, 0x02);
    EXPECT_EQ(rx.handle(req({0x7F, 0x08}), 0), rep({0x7F, 0x08, expected}));
  }
}

// Time is passed in, so no real waiting happens. The scan clock starts with the command at 10.0,
// and each full dwell moves one channel on. With memory zero empty, the first stop is channel 1.
TEST(Receiver, ScanMovesThroughTheMemoryChannels) {
  ReceiverConfig config;
  config.memory_zero_empty = true;
  Receiver rx(config);
  ASSERT_EQ(rx.handle(req({0x7F, 0x18, 0x01}), 10.0), ACK);
  EXPECT_EQ(status_of(rx, 10.5)[1] & 0x60, 0x60) << "scan and search";
  EXPECT_EQ(rx.frequency(), 146'520'000u) << "the first dwell has not ended";
  for (int step = 1; step <= 3; ++step) {
    // Computed from the dwell constant, while the times 10.5, 13.0 and 13.2 around it are
    // literals. If SCAN_DWELL_S changes, check that these still fall before the first step and
    // during the stay on channel 3.
    rx.advance(10.0 + step * Receiver::SCAN_DWELL_S);
    EXPECT_EQ(rx.frequency(), rx.channel(step).hz) << step;
    EXPECT_EQ(rx.mode(), rx.channel(step).mode) << step;
  }
  EXPECT_EQ(rx.handle(req({0x04}), 13.0), rep({0x04, 0x06})) << "channel 3 is wide FM";
  ASSERT_EQ(rx.handle(req({0x7F, 0x18, 0x00}), 13.2), ACK);
  // Far enough ahead that a scan still running would have left channel 3.
  rx.advance(20);
  EXPECT_EQ(rx.frequency(), rx.channel(3).hz) << "stays where the scan stopped";
  EXPECT_EQ(status_of(rx, 20)[1] & 0x60, 0);
}

}  // namespace
}  // namespace qvx::sim
