// The identity query, the mode switch, the accessory probe and the access
// code setting.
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

// The name is matched exactly, upper case included; an unknown one leaves the device as it was.
// The version is taken whatever the name, one character per nibble and without a range test: 0x24
// gives "2.4", 0x3A gives "3.:".
TEST(CommandsIdentity, GetId) {
  struct Case {
    const char* name;
    uint8_t version;
    int device_before;
    int device_after;
    const char* firmver;
  };
  const Case cases[] = {
      {"QVX", 0x24, 0, DEVICE_NATIVE, "2.4"},
      {"418", 0x13, 0, DEVICE_EMULATION, "1.3"},
      {"418", 0x24, DEVICE_NATIVE, DEVICE_EMULATION, "2.4"},
      {"ABC", 0x24, 0, 0, "2.4"},
      {"qvx", 0x24, DEVICE_EMULATION, DEVICE_EMULATION, "2.4"},
      {"QVX", 0x3A, 0, DEVICE_NATIVE, "3.:"},
      {"QVX", 0xF0, 0, DEVICE_NATIVE, "?.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ResetLine line;
    device = c.device_before;
    line.rx.then(test::identity_reply(c.name, c.version));
    EXPECT_EQ(get_id(), RC_FRAME_OK);
    EXPECT_EQ(line.rx.request_hex(), std::vector<std::string>{"80 E0 7F 09"});
    // Ten bytes without the preamble: two addresses, 7F 09, three for the name, two more and FD.
    EXPECT_EQ(expected, 10);
    // Only the three name bytes are compared, so the test does not rely on a terminator after
    // them.
    EXPECT_EQ(std::memcmp(id, c.name, 3), 0);
    EXPECT_EQ(device, c.device_after);
    EXPECT_EQ(test::text(firmver), c.firmver);
  }
}

TEST(CommandsIdentity, GetIdIsOneExchangeWithoutAccounting) {
  test::ResetLine line;
  // Values that a counted exchange would change: a time-out would raise the count and a good reply
  // would clear it.
  count = 2;
  previous = RC_TIMEOUT;
  device = 0;
  EXPECT_EQ(get_id(), RC_TIMEOUT);
  EXPECT_EQ(line.rx.requests().size(), 1u);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(previous, RC_TIMEOUT);
  EXPECT_EQ(device, 0);

  count = LINK_LOST;  // the search queries even while the link counts as lost
  line.rx.then(test::identity_reply("QVX", 0x24));
  EXPECT_EQ(get_id(), RC_FRAME_OK);
  EXPECT_EQ(device, DEVICE_NATIVE);
}

// A refusal is no identification, although an earlier frame's identity
// bytes still stand in the response; the attempt lasts its whole window,
// so the search keeps its pace.
TEST(CommandsIdentity, GetIdTakesNoRefusalForAnIdentity) {
  // The first query leaves the identity 418 in the response. The device and the version are then
  // wiped, so that decoding those old bytes after the refusal would show up in either of them.
  test::ResetLine line;
  device = 0;
  line.rx.then(test::identity_reply("418", 0x13));
  line.rx.then(test::nak());
  EXPECT_EQ(get_id(), RC_FRAME_OK);
  device = 0;
  std::memset(firmver, 0, sizeof firmver);
  int64_t start = fake::now_us();
  EXPECT_NE(get_id(), RC_FRAME_OK);
  EXPECT_EQ(device, 0);
  EXPECT_EQ(test::text(firmver), "");
  // The fake clock must have moved by more than 0.2 s although the refusal came in before that.
  EXPECT_GT(fake::now_us() - start, 200'000);
  EXPECT_EQ(line.rx.requests().size(), 2u);
}

// Unlike get_id, this read repeats after a time-out and counts its failures, and the good reply
// sets the count back to 0. The version 0x99 in the reply would read "9.9" if it were taken.
TEST(CommandsIdentity, ReadIdLeavesTheFirmwareVersion) {
  test::ResetLine line;
  std::strcpy(firmver, "2.4");
  line.rx.then_silence(2);
  line.rx.then(test::identity_reply("418", 0x99));
  EXPECT_EQ(read_id(), RC_FRAME_OK);
  EXPECT_EQ(device, DEVICE_EMULATION);
  EXPECT_EQ(test::text(firmver), "2.4");
  EXPECT_EQ(line.rx.requests().size(), 3u);
  EXPECT_EQ(count, 0);
}

// With nothing scripted each request times out until the count reaches LINK_LOST; the device known
// before stays.
TEST(CommandsIdentity, ReadIdLostLink) {
  test::ResetLine line;
  EXPECT_EQ(read_id(), RC_TIMEOUT);
  EXPECT_EQ(count, LINK_LOST);
  EXPECT_EQ(device, DEVICE_NATIVE);
}

// The direction byte comes from the device known before the switch: 01 when native, 00 when
// emulating. What counts afterwards is the identity read back, not the mode asked for, so a
// receiver that acknowledges and still reports QVX stays native.
TEST(CommandsModeSwitch, SwitchAndReadTheIdentityBack) {
  struct Case {
    const char* what;
    int from;
    const char* direction;
    const char* reported;
    int to;
  };
  const Case cases[] = {
      {"native to emulation", DEVICE_NATIVE, "01", "418", DEVICE_EMULATION},
      {"emulation to native", DEVICE_EMULATION, "00", "QVX", DEVICE_NATIVE},
      {"still native", DEVICE_NATIVE, "01", "QVX", DEVICE_NATIVE},
      {"neither identity", DEVICE_EMULATION, "00", "XYZ", DEVICE_EMULATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ResetLine line;
    device = c.from;
    line.rx.then(test::nak());
    line.rx.then(test::ack());
    line.rx.then(test::identity_reply(c.reported, 0x24));
    EXPECT_EQ(Switch_Quorvix_mode(), RC_FRAME_OK);
    EXPECT_EQ(device, c.to);
    std::string sw = std::string("80 E0 7F D2 4B 54 34 31 38 ") + c.direction;
    // The refused switch is sent again unchanged, and the identity is asked for only after the
    // acknowledgement.
    EXPECT_EQ(line.rx.request_hex(), (std::vector<std::string>{sw, sw, "80 E0 7F 09"}));
  }
}

// An acknowledgement alone does not change the device: if the identity cannot be read back, it
// stays native. The sum 1 + 5 is one answered exchange and then five time-outs in a row, which
// make the link count as lost.
TEST(CommandsModeSwitch, Outcomes) {
  struct Case {
    const char* what;
    std::vector<Bytes> replies;  // then silence
    int result;
    size_t exchanges;
  };
  const Bytes fa = test::nak();
  const Case cases[] = {
      {"refused four times", {fa, fa, fa, fa, test::ack()}, RC_RETRIES_EXHAUSTED, 4},
      {"unexpected reply", {reply_frame({0x7F})}, RC_REJECTED, 1},
      {"link lost on the switch", {fa}, RC_TIMEOUT, 1 + 5},
      {"link lost reading the identity back", {test::ack()}, RC_TIMEOUT, 1 + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ResetLine line;
    for (const Bytes& r : c.replies) line.rx.then(r);
    EXPECT_EQ(Switch_Quorvix_mode(), c.result);
    EXPECT_EQ(line.rx.requests().size(), c.exchanges);
    EXPECT_EQ(device, DEVICE_NATIVE);
  }
}

// Keeps the access code of the program as it was around a test.
struct SavedAccessCode {
  // The access code is a global that other tests send, so it has to be put back; the destructor
  // does so even when an ASSERT leaves the test early.
  SavedAccessCode() { std::memcpy(saved, access_code, sizeof saved); }
  ~SavedAccessCode() { std::memcpy(access_code, saved, sizeof saved); }
  uint8_t saved[ACCESS_CODE_LENGTH];
};

// Exactly ten hex digits in either case, with no blanks or prefix. Bytes up to FC pass; FD, FE and
// FF are refused because they have a meaning in the framing. A refused text leaves the code in use
// untouched.
TEST(CommandsModeSwitch, AccessCodeSetting) {
  struct Case {
    const char* text;
    bool ok;
    const char* code;  // the code afterwards
    const char* why;
  };
  const Case cases[] = {
      {nullptr, true, "4B 54 34 31 38", nullptr},
      {"0102030405", true, "01 02 03 04 05", nullptr},
      {"a1B2c3D4fc", true, "A1 B2 C3 D4 FC", nullptr},
      {"", true, "4B 54 34 31 38", nullptr},  // set but empty: the factory code, as unset
      {"010203040", false, "4B 54 34 31 38", "must be ten hex digits"},
      {"01020304050", false, "4B 54 34 31 38", "must be ten hex digits"},
      {"0102030g05", false, "4B 54 34 31 38", "must be ten hex digits"},
      {"01 02 03 04 05", false, "4B 54 34 31 38", "must be ten hex digits"},
      {" 0102030405", false, "4B 54 34 31 38", "must be ten hex digits"},
      {"0x01020304", false, "4B 54 34 31 38", "must be ten hex digits"},
      {"01020304FD", false, "4B 54 34 31 38", "byte FD would break the framing"},
      {"fe02030405", false, "4B 54 34 31 38", "byte FE would break the framing"},
      {"0102FF0405", false, "4B 54 34 31 38", "byte FF would break the framing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(unset)");
    // Inside the loop, so each case starts from the code the program had and not from the one the
    // last case set.
    SavedAccessCode keep;
    // Null beforehand, so the test can tell that an accepted text gives no reason.
    const char* why = nullptr;
    EXPECT_EQ(set_access_code(c.text, &why), c.ok);
    EXPECT_EQ(test::hex(Bytes(access_code, access_code + ACCESS_CODE_LENGTH)), c.code);
    if (c.why) {
      EXPECT_STREQ(why, c.why);
    } else {
      EXPECT_EQ(why, nullptr);
    }
  }
}

TEST(CommandsModeSwitch, SendsTheConfiguredAccessCode) {
  SavedAccessCode keep;
  test::ResetLine line;
  ASSERT_TRUE(set_access_code("00a1b2c3d4", nullptr));
  line.rx.then(test::ack());
  line.rx.then(test::identity_reply("418", 0x24));
  EXPECT_EQ(Switch_Quorvix_mode(), RC_FRAME_OK);
  // The code's first byte is 00, which shows that the code is sent by its length and not as a text
  // ending at zero.
  EXPECT_EQ(line.rx.request_hex()[0], "80 E0 7F D2 00 A1 B2 C3 D4 01");
  EXPECT_FALSE(set_access_code("zz", nullptr));  // no reason wanted: still refused
}

// The probe goes to address 90, and any framed answer proves that something is there, even a
// refusal. The outcome is therefore RC_ACK for identity data as well.
TEST(CommandsTallymeter, Probe) {
  struct Case {
    const char* what;
    Bytes reply;
    int result;
  };
  const Case cases[] = {
      {"answers", {0xFE, 0xFE, 0xE0, 0x90, 0x7F, 0x09, 0x54, 0x4D, 0x31, 0x10, 0x00, 0xFD}, RC_ACK},
      {"refuses: still there", {0xFE, 0xFE, 0xE0, 0x90, 0xFA, 0xFD}, RC_ACK},
      {"absent", {}, RC_TIMEOUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ResetLine line;
    // An empty reply acts as silence, which is how the absent accessory is played.
    line.rx.then(c.reply);
    count = 3;
    previous = RC_TIMEOUT;
    EXPECT_EQ(Check_for_tallymeter(), c.result);
    EXPECT_EQ(line.rx.request_hex(), std::vector<std::string>{"90 E0 7F 09"});
    EXPECT_EQ(expected, 10);
    // An absent accessory must not bring the receiver's link closer to being lost, so the preset
    // count and previous result stay. Nor may an answer from the accessory change the device.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(previous, RC_TIMEOUT);
    EXPECT_EQ(device, DEVICE_NATIVE);
  }
}

}  // namespace
}  // namespace qvx
