// The signalling decoders: CTCSS, DCS, LTR texts and the DTMF digit codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/commands.h"
#include "link/link.h"
#include "tests/unit/support.h"

namespace qvx {
namespace {

using test::Bytes;
using test::reply_frame;

struct TextCase {
  // The reply bytes at indices 4 and 5, counted from the first address byte: two addresses, the
  // command and its subcommand come before them.
  uint8_t b4, b5;
  int result;
  const char* text;
};

// Every request gets the same data reply, so an invalid one is seen four times.
void always(test::ScriptedReceiver& rx, const Bytes& reply) {
  // The handler holds its own copy, because callers pass a temporary that is gone once this
  // function returns.
  rx.otherwise([reply](const Bytes&) { return reply; });
}

// Four nibbles give hundreds, tens, units and tenths, each as '0' plus its value, so 0x0A shows as
// ':' and 0x0F as '?'. A leading zero is dropped only once the digits have passed: 06 70 becomes
// "67.0" and 00 00 becomes "00.0", but the failing 0A 00 keeps all its places as "0:0.0".
TEST(CommandsDecoders, Ctcss) {
  const TextCase cases[] = {
      {0x06, 0x70, RC_FRAME_OK, "67.0"},           {0x12, 0x35, RC_FRAME_OK, "123.5"},
      {0x10, 0x0F, RC_FRAME_OK, "100.?"},  // the tenths digit is not tested
      {0x00, 0x00, RC_FRAME_OK, "00.0"},           {0x0A, 0x00, RC_RETRIES_EXHAUSTED, "0:0.0"},
      {0x25, 0xB0, RC_RETRIES_EXHAUSTED, "25;.0"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(test::hex({c.b4, c.b5}));
    test::ResetLine line;
    always(line.rx, reply_frame({0x7F, 0x06, c.b4, c.b5}));
    EXPECT_EQ(Read_CTCSS(), c.result);
    EXPECT_EQ(test::text(ctcss), c.text);
    // A valid reply ends the read at once; an invalid one uses up all four attempts.
    EXPECT_EQ(line.rx.requests().size(), c.result == RC_FRAME_OK ? 1u : 4u);
  }
}

// Three digits: the low nibble of byte 4, then both nibbles of byte 5. The text is written before
// it is tested, so a failed read leaves its bad characters behind, such as "<23" for 0C 23.
TEST(CommandsDecoders, Dcs) {
  const TextCase cases[] = {
      {0x00, 0x23, RC_FRAME_OK, "023"},
      {0xF0, 0x23, RC_FRAME_OK, "023"},  // the high nibble of 4 is ignored
      {0x07, 0x54, RC_FRAME_OK, "754"},
      {0x00, 0x2A, RC_RETRIES_EXHAUSTED, "02:"},
      {0x0C, 0x23, RC_RETRIES_EXHAUSTED, "<23"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(test::hex({c.b4, c.b5}));
    test::ResetLine line;
    always(line.rx, reply_frame({0x7F, 0x07, c.b4, c.b5}));
    EXPECT_EQ(Read_DCS(), c.result);
    EXPECT_EQ(test::text(dcs), c.text);
  }
}

TEST(CommandsDecoders, Ltr) {
  struct Case {
    Bytes data;  // reply indices 4 to 9
    int result;
    const char* area;
    const char* go_to;
    const char* home;
    const char* id;
    const char* free;
  };
  // The area is the low nibble of index 4, and the id is the low nibble of index 7 followed by
  // both nibbles of index 8: F1 00 gives "100". The other three texts take a full byte each.
  const Case cases[] = {
      {{0x03, 0x12, 0x05, 0x00, 0x23, 0x11}, RC_FRAME_OK, "3", "12", "05", "023", "11"},
      {{0xF9, 0x00, 0x99, 0xF1, 0x00, 0x20}, RC_FRAME_OK, "9", "00", "99", "100", "20"},
      // Each text is filled before any is tested; one bad nibble anywhere fails.
      {{0x0A, 0x12, 0x05, 0x00, 0x23, 0x11}, RC_RETRIES_EXHAUSTED, ":", "12", "05", "023", "11"},
      {{0x03, 0x12, 0x05, 0x00, 0x23, 0x1F}, RC_RETRIES_EXHAUSTED, "3", "12", "05", "023", "1?"},
      {{0x03, 0x12, 0xB5, 0x00, 0x23, 0x11}, RC_RETRIES_EXHAUSTED, "3", "12", ";5", "023", "11"},
      {{0x03, 0x12, 0x05, 0x0D, 0x23, 0x11}, RC_RETRIES_EXHAUSTED, "3", "12", "05", "=23", "11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::hex(c.data));
    test::ResetLine line;
    Bytes body = {0x7F, 0x12};
    for (uint8_t b : c.data) body.push_back(b);
    always(line.rx, reply_frame(body));
    EXPECT_EQ(Read_LTR_data(), c.result);
    EXPECT_EQ(test::text(ltr_area), c.area);
    EXPECT_EQ(test::text(ltr_goto), c.go_to);
    EXPECT_EQ(test::text(ltr_home), c.home);
    EXPECT_EQ(test::text(ltr_id), c.id);
    EXPECT_EQ(test::text(ltr_free), c.free);
  }
}

// Codes 0x00 to 0x09 are the digits and 0x10 to 0x15 are A to D, '*' and '#'; the gap from 0x0A to
// 0x0F is not part of the range. 0x99 is a valid answer meaning no digit, so it is not asked for
// again.
TEST(CommandsDecoders, DtmfCodes) {
  struct Case {
    uint8_t code;
    int result;
    char digit;  // starting from 'x'
  };
  const Case cases[] = {
      {0x99, RC_NO_DIGIT, 'x'}, {0x00, RC_FRAME_OK, '0'}, {0x07, RC_FRAME_OK, '7'}, {0x09, RC_FRAME_OK, '9'},
      {0x10, RC_FRAME_OK, 'A'}, {0x12, RC_FRAME_OK, 'C'}, {0x13, RC_FRAME_OK, 'D'}, {0x14, RC_FRAME_OK, '*'},
      {0x15, RC_FRAME_OK, '#'}, {0x0A, RC_REJECTED, 'x'}, {0x16, RC_REJECTED, 'x'}, {0x19, RC_REJECTED, 'x'},
      {0x20, RC_REJECTED, 'x'}, {0x1A, RC_REJECTED, 'x'}, {0x98, RC_REJECTED, 'x'}, {0xFF, RC_REJECTED, 'x'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.code));
    test::ResetLine line;
    // A character no code stands for, so any write to the digit shows. It must survive every
    // result but RC_FRAME_OK.
    dtmf_digit = 'x';
    always(line.rx, reply_frame({0x7F, 0x08, c.code}));
    EXPECT_EQ(Read_DTMF_digit(), c.result);
    EXPECT_EQ(dtmf_digit, c.digit);
    // An unlisted code is retried like invalid data, but running out on it gives RC_REJECTED.
    EXPECT_EQ(line.rx.requests().size(), c.result == RC_REJECTED ? 4u : 1u);
    EXPECT_EQ(line.rx.request_hex()[0], "80 E0 7F 08");
    // The reply length without the preamble: two addresses, 7F, 08, the code and FD.
    EXPECT_EQ(expected, 6);
  }
}

// Refusals and unlisted codes share the four attempts, and the last attempt decides the result: a
// refusal gives RC_RETRIES_EXHAUSTED, an unlisted code RC_REJECTED. The digit 5 queued behind four
// failures shows that no fifth attempt is made.
TEST(CommandsDecoders, DtmfRunningOut) {
  const Bytes five = reply_frame({0x7F, 0x08, 0x05});
  const Bytes unlisted = reply_frame({0x7F, 0x08, 0x16});
  const Bytes fa = test::nak();
  struct Case {
    const char* what;
    std::vector<Bytes> replies;  // then silence
    int result;
    char digit;
  };
  const Case cases[] = {
      {"three refusals, then a digit", {fa, fa, fa, five}, RC_FRAME_OK, '5'},
      {"three unlisted codes, then a refusal",
       {unlisted, unlisted, unlisted, fa, five},
       RC_RETRIES_EXHAUSTED,
       'x'},
      {"three refusals, then an unlisted code", {fa, fa, fa, unlisted, five}, RC_REJECTED, 'x'},
      {"four refusals", {fa, fa, fa, fa, five}, RC_RETRIES_EXHAUSTED, 'x'},
      {"link lost after an unlisted code", {unlisted}, RC_TIMEOUT, 'x'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ResetLine line;
    dtmf_digit = 'x';
    for (const Bytes& r : c.replies) line.rx.then(r);
    EXPECT_EQ(Read_DTMF_digit(), c.result);
    EXPECT_EQ(dtmf_digit, c.digit);
  }
}

}  // namespace
}  // namespace qvx
