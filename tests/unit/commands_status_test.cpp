// Status flags, signal strength and the volume and squelch levels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "link/link.h"
#include "tests/unit/support.h"

namespace qvx {
namespace {

using test::Bytes;
using test::reply_frame;

// Feeds made-up replies to the status, signal strength and level operations and checks the globals
// they leave. Status frames carry four status bytes in native form and three in emulation form,
// and FLAGS ties a flag's global to its byte and bit; the parameter names here use the same byte
// numbers. The tests put a known value in a global before the call, which shows whether a reply
// was decoded or left it alone. Readings refused or invalid four times must keep the earlier
// value, and level writes outside 0 to 99 must send nothing.
Bytes native_status(uint8_t s4, uint8_t s5, uint8_t s6, uint8_t s7) {
  return reply_frame({0x7F, 0x05, s4, s5, s6, s7});
}
// Byte 7 is missing, so the reply is one shorter (8 instead of 9) and cannot select a decoder.
Bytes emulation_status(uint8_t s4, uint8_t s5, uint8_t s6) { return reply_frame({0x7F, 0x05, s4, s5, s6}); }

struct Flag {
  const char* name;
  int* global;
  // Byte number from 4 to 6; the tests subtract 4 to find the byte in their own arrays.
  int index;
  // Also the value stored when the bit is set: a flag holds the masked bit, so squelch_status
  // becomes 16 and not 1.
  uint8_t mask;
  // When false, an emulation reply leaves the global untouched, even if the bit is set in it.
  bool in_emulation;
};
const Flag FLAGS[] = {
    {"volume_squelch_control_status", &volume_squelch_control_status, 4, 0x01, false},
    {"dtmf_pending", &dtmf_pending, 4, 0x02, true},
    {"dtmf_overrun", &dtmf_overrun, 4, 0x04, true},
    {"squelch_status", &squelch_status, 4, 0x10, true},
    {"ctcss_active", &ctcss_active, 4, 0x20, true},
    {"nrz_active", &nrz_active, 4, 0x40, true},
    {"tape_control", &tape_control, 5, 0x01, true},
    {"speaker_control", &speaker_control, 5, 0x02, true},
    {"search_window", &search_window, 5, 0x04, true},
    {"audio_status", &audio_status, 5, 0x10, true},
    {"search_mode", &search_mode, 5, 0x20, false},
    {"scan_mode", &scan_mode, 5, 0x40, false},
    {"frequency_received", &frequency_received, 6, 0x01, false},
    {"mode_received", &mode_received, 6, 0x02, false},
    {"pipeline_received", &pipeline_received, 6, 0x04, false},
};

// One bit set at a time: it lands in its own flag and nowhere else. The
// ignored bits 3 and 7 are set alongside and must change nothing.
TEST(CommandsStatus, BitMapNative) {
  for (const Flag& bit : FLAGS) {
    SCOPED_TRACE(bit.name);
    test::ResetLine line;
    // No single bit gives 99, so a flag that the decoder fails to write is noticed.
    for (const Flag& f : FLAGS) *f.global = 99;
    // 0x88 is bits 3 and 7; the last two bytes have bits 3 to 7 set. For squelch_status the first
    // byte becomes 0x88 | 0x10 = 0x98, which must give 16 there and 0 in the other flags.
    uint8_t s[4] = {0x88, 0x88, 0xF8, 0xF8};
    s[bit.index - 4] |= bit.mask;
    line.rx.then(native_status(s[0], s[1], s[2], s[3]));
    EXPECT_EQ(Read_status(), 0);
    EXPECT_EQ(expected, 9);
    // The row is recognised by its address, so both loops must go over FLAGS by reference; with
    // copies no row would match.
    for (const Flag& f : FLAGS) EXPECT_EQ(*f.global, &f == &bit ? bit.mask : 0) << f.name;
  }
}

TEST(CommandsStatus, BitMapEmulation) {
  for (const Flag& bit : FLAGS) {
    SCOPED_TRACE(bit.name);
    test::ResetLine line;
    device = DEVICE_EMULATION;
    // Starts at LTR so that a decoder choice wrongly read as 0 would show as a change to DCS.
    nrz_mode = NRZ_LTR;
    for (const Flag& f : FLAGS) *f.global = 99;
    uint8_t s[3] = {0x00, 0x00, 0xFF};  // the third byte is received, not read
    if (bit.index < 6) s[bit.index - 4] |= bit.mask;
    line.rx.then(emulation_status(s[0], s[1], s[2]));
    EXPECT_EQ(Read_status(), 0);
    EXPECT_EQ(expected, 8);
    for (const Flag& f : FLAGS) {
      // Flags known only in native form keep the 99. That includes search_mode and scan_mode,
      // whose bits lie in a byte that is decoded here for its other flags.
      int want = !f.in_emulation ? 99 : (&f == &bit ? bit.mask : 0);
      EXPECT_EQ(*f.global, want) << f.name;
    }
    EXPECT_EQ(nrz_mode, NRZ_LTR);
  }
}

TEST(CommandsStatus, ExampleReply) {
  test::ResetLine line;
  // 0x11 is 0x10 + 0x01, squelch and volume control; 0x62 is 0x40 + 0x20 + 0x02, scan, search and
  // speaker. The 0x01 in byte 7 selects LTR.
  line.rx.then(native_status(0x11, 0x62, 0x00, 0x01));
  EXPECT_EQ(Read_status(), 0);
  EXPECT_EQ(squelch_status, 16);
  EXPECT_EQ(dtmf_pending, 0);
  EXPECT_EQ(volume_squelch_control_status, 1);
  EXPECT_EQ(speaker_control, 2);
  EXPECT_EQ(audio_status, 0);
  EXPECT_EQ(scan_mode, 64);
  EXPECT_EQ(search_mode, 32);
  EXPECT_EQ(nrz_mode, NRZ_LTR);
}

TEST(CommandsStatus, DecoderSelection) {
  struct Case {
    uint8_t byte7;
    int from;
    int to;
  };
  // Only the low three bits count: 0 selects DCS and 1 selects LTR, so 0xF9 acts as 0x01. With the
  // other values tried the mode stays as it was, which is why 0x03 and 0x05 are run from both
  // modes.
  const Case cases[] = {
      {0x00, NRZ_LTR, NRZ_DCS}, {0x01, NRZ_DCS, NRZ_LTR}, {0xF8, NRZ_LTR, NRZ_DCS}, {0xF9, NRZ_DCS, NRZ_LTR},
      {0x03, NRZ_DCS, NRZ_DCS}, {0x03, NRZ_LTR, NRZ_LTR}, {0x05, NRZ_DCS, NRZ_DCS}, {0x05, NRZ_LTR, NRZ_LTR},
      {0x02, NRZ_LTR, NRZ_LTR}, {0x04, NRZ_DCS, NRZ_DCS}, {0x07, NRZ_LTR, NRZ_LTR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.byte7) << " from " << c.from);
    test::ResetLine line;
    nrz_mode = c.from;
    line.rx.then(native_status(0, 0, 0, c.byte7));
    EXPECT_EQ(Read_status(), 0);
    EXPECT_EQ(nrz_mode, c.to);
  }
}

TEST(CommandsStatus, RefusedStatusDecodesNothing) {
  test::ResetLine line;
  // As many refusals as there are attempts, so no status frame ever arrives.
  for (int i = 0; i < 4; ++i) line.rx.then(test::nak());
  squelch_status = 16;
  EXPECT_EQ(Read_status(), RC_RETRIES_EXHAUSTED);
  EXPECT_EQ(squelch_status, 16);
}

// Invalid readings are tried four times and never taken: the text keeps
// the reading before them ("47" here).
TEST(CommandsStatus, SignalStrength) {
  struct Case {
    uint8_t b4, b5;
    int result;
    const char* text;
  };
  // The low nibble of the first byte is the hundreds digit and its high nibble is ignored, so F1
  // 20 reads "120". Hundreds of 2 or a nibble above 9 make the reading invalid. Below 100 two
  // digits are written, as in "05".
  const Case cases[] = {
      {0x00, 0x85, RC_FRAME_OK, "85"},          {0x01, 0x20, RC_FRAME_OK, "120"},
      {0x00, 0x05, RC_FRAME_OK, "05"},          {0xF1, 0x20, RC_FRAME_OK, "120"},
      {0x01, 0x99, RC_FRAME_OK, "199"},         {0x02, 0x00, RC_RETRIES_EXHAUSTED, "47"},
      {0x00, 0xA5, RC_RETRIES_EXHAUSTED, "47"}, {0x01, 0x2B, RC_RETRIES_EXHAUSTED, "47"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::hex({c.b4, c.b5}));
    test::ResetLine line;
    std::strcpy(signal, "47");
    // Each retry gets the same bytes, so an invalid reading uses up all four attempts.
    line.rx.otherwise([&](const Bytes&) { return reply_frame({0x15, 0x02, c.b4, c.b5}); });
    EXPECT_EQ(Read_signal_strength(), c.result);
    EXPECT_EQ(test::text(signal), c.text);
    EXPECT_EQ(line.rx.requests().size(), c.result == RC_FRAME_OK ? 1u : 4u);
  }
}

// A level byte with a nibble above 9 is no level: it is tried again, and
// after four such replies the text still holds the level read before
// ("31"), never the digits of the invalid byte ("9;" for 9B).
TEST(CommandsStatus, LevelReadings) {
  struct Case {
    int (*read)();
    uint8_t sub;
    // Points at the global text the read fills, so it can be preset and checked without knowing
    // which level it is.
    char* text;
    uint8_t level;
    int result;
    const char* shown;
    size_t exchanges;
  };
  // Both nibbles are tested: 7A and 9B fail on the low one, F0 on the high one. 99 is the largest
  // level that passes.
  const Case cases[] = {
      {Read_volume_setting, 0x14, volume_setting, 0x42, RC_FRAME_OK, "42", 1},
      {Read_volume_setting, 0x14, volume_setting, 0x05, RC_FRAME_OK, "05", 1},
      {Read_volume_setting, 0x14, volume_setting, 0x7A, RC_RETRIES_EXHAUSTED, "31", 4},
      {Read_volume_setting, 0x14, volume_setting, 0xF0, RC_RETRIES_EXHAUSTED, "31", 4},
      {Read_squelch_setting, 0x16, squelch_setting, 0x99, RC_FRAME_OK, "99", 1},
      {Read_squelch_setting, 0x16, squelch_setting, 0x00, RC_FRAME_OK, "00", 1},
      {Read_squelch_setting, 0x16, squelch_setting, 0x3C, RC_RETRIES_EXHAUSTED, "31", 4},
      {Read_squelch_setting, 0x16, squelch_setting, 0x9B, RC_RETRIES_EXHAUSTED, "31", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.sub) << " " << int(c.level));
    test::ResetLine line;
    std::strcpy(c.text, "31");
    line.rx.otherwise([&](const Bytes&) { return reply_frame({0x7F, c.sub, c.level}); });
    EXPECT_EQ(c.read(), c.result);
    EXPECT_EQ(test::text(c.text), c.shown);
    EXPECT_EQ(line.rx.requests().size(), c.exchanges);
  }
  // The other text is not touched.
  EXPECT_EQ(test::text(volume_setting), "");
}

// Invalid replies followed by a valid one: the valid level is taken, and
// no network client reading the text while the retries run sees the
// invalid digits.
TEST(CommandsStatus, InvalidLevelNeverShowsWhileItIsRetried) {
  test::ResetLine line;
  std::strcpy(squelch_setting, "10");
  line.rx.then(reply_frame({0x7F, 0x16, 0x9B}));
  line.rx.then(reply_frame({0x7F, 0x16, 0x1C}));
  line.rx.then(reply_frame({0x7F, 0x16, 0x12}));
  std::vector<std::string> seen;
  // Runs while the read waits for its reply, and notes the text only when it differs from the last
  // one noted.
  fake::on_poll([&] {
    if (seen.empty() || seen.back() != squelch_setting) seen.push_back(squelch_setting);
  });
  EXPECT_EQ(Read_squelch_setting(), RC_FRAME_OK);
  // The hook refers to the local list, so it has to be removed before the test returns.
  fake::on_poll(nullptr);
  EXPECT_EQ(test::text(squelch_setting), "12");
  // A single entry means the text stayed at "10" through both invalid replies, 9B and 1C; the
  // valid "12" appears only after the last poll.
  EXPECT_EQ(seen, (std::vector<std::string>{"10"}));
  EXPECT_EQ(line.rx.requests().size(), 3u);
}

TEST(CommandsStatus, LevelWrites) {
  struct Case {
    int (*write)(int);
    int value;
    const char* request;  // nullptr: rejected, nothing sent
  };
  // The level goes out as two decimal digits in one byte, 58 as 0x58 and not 0x3A, which leaves
  // room for 0 to 99 and nothing else.
  const Case cases[] = {
      {Write_volume, 7, "80 E0 7F 15 07"},   {Write_volume, 0, "80 E0 7F 15 00"},
      {Write_volume, 58, "80 E0 7F 15 58"},  {Write_volume, 100, nullptr},
      {Write_volume, -1, nullptr},           {Write_squelch, 99, "80 E0 7F 17 99"},
      {Write_squelch, 10, "80 E0 7F 17 10"}, {Write_squelch, 100, nullptr},
      {Write_squelch, -99, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    test::ResetLine line;
    // An acknowledgement is ready even for values that must be rejected, so a write that was sent
    // after all would return RC_ACK.
    line.rx.then(test::ack());
    int result = c.write(c.value);
    if (c.request) {
      EXPECT_EQ(result, RC_ACK);
      EXPECT_EQ(line.rx.request_hex(), std::vector<std::string>{c.request});
    } else {
      EXPECT_EQ(result, RC_REJECTED);
      EXPECT_TRUE(fake::transmitted().empty());
    }
  }
}

}  // namespace
}  // namespace qvx
