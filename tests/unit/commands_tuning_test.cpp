// Tuning: band and raster limits, the frequency on the wire, the frequency
// reply turned into a number and a text, memory, mode and the cellular probe.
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

// Puts the five frequency bytes at reply indices 3 to 7, right behind the command byte.
Bytes frequency_reply(const Bytes& five) {
  Bytes body = {0x03};
  for (uint8_t b : five) body.push_back(b);
  return reply_frame(body);
}

// The memory reply has a two-byte prefix, so its frequency bytes sit one place later than in a
// frequency reply, at indices 4 to 8.
Bytes memory_reply(const Bytes& five) {
  Bytes body = {0x7F, 0x19};
  for (uint8_t b : five) body.push_back(b);
  for (uint8_t b : {0x11, 0x22, 0x33}) body.push_back(b);  // not read
  return reply_frame(body);
}

// Two bands are accepted, 25 to 520 MHz and 760 to 1300 MHz, with all four limits included. A
// frequency inside a band must also lie on the raster: 146.5125 MHz passes, 146.512 MHz does not.
TEST(CommandsTuning, WriteFrequencyBandsAndRaster) {
  struct Case {
    int32_t hertz;
    const char* sent;  // frequency bytes, nullptr: rejected without an exchange
  };
  // The wire order is two BCD digits per byte, lowest pair first. 146'520'000 Hz is 01 46 52 00 00
  // when written with ten digits, so it is sent as 00 00 52 46 01.
  const Case cases[] = {
      {25'000'000, "00 00 00 25 00"},
      {520'000'000, "00 00 00 20 05"},
      {760'000'000, "00 00 00 60 07"},
      {1'300'000'000, "00 00 00 00 13"},
      {146'520'000, "00 00 52 46 01"},
      {146'512'500, "00 25 51 46 01"},
      {870'000'000, "00 00 00 70 08"},
      {24'995'000, nullptr},
      {520'005'000, nullptr},
      {759'995'000, nullptr},
      {1'300'005'000, nullptr},
      {146'512'000, nullptr},
      {146'520'001, nullptr},
      {0, nullptr},
      {-25'000'000, nullptr},
      {INT32_MIN, nullptr},
      {INT32_MAX, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hertz);
    test::ResetLine line;
    line.rx.then(test::ack());
    int result = Write_frequency(c.hertz);
    if (c.sent) {
      EXPECT_EQ(result, RC_ACK);
      EXPECT_EQ(line.rx.request_hex(), std::vector<std::string>{std::string("80 E0 05 ") + c.sent});
    } else {
      EXPECT_EQ(result, RC_REJECTED);
      EXPECT_TRUE(fake::transmitted().empty());
    }
  }
}

TEST(CommandsTuning, FrequencyReplyToNumberAndText) {
  struct Case {
    const char* what;
    Bytes five;  // byte 0 (10 Hz, 1 Hz) first
    int32_t hertz;
    const char* text;
  };
  const Case cases[] = {
      {"2 m band", {0x00, 0x00, 0x52, 0x46, 0x01}, 146'520'000, " 146.5200 MHz"},
      {"tens and units of hertz count but do not show",
       {0x34, 0x12, 0x52, 0x46, 0x01},
       146'521'234,
       " 146.5212 MHz"},
      {"two blanks at most", {0x00, 0x00, 0x00, 0x25, 0x00}, 25'000'000, "  25.0000 MHz"},
      {"no blank", {0x00, 0x00, 0x00, 0x00, 0x13}, 1'300'000'000, "1300.0000 MHz"},
      {"a zero after a first digit stays", {0x00, 0x00, 0x00, 0x00, 0x10}, 1'000'000'000, "1000.0000 MHz"},
      {"below 10 MHz", {0x00, 0x00, 0x00, 0x05, 0x00}, 5'000'000, "  05.0000 MHz"},
      {"largest that fits", {0x47, 0x36, 0x48, 0x47, 0x21}, 2'147'483'647, "2147.4836 MHz"},
      {"one above saturates", {0x48, 0x36, 0x48, 0x47, 0x21}, 2'147'483'647, "2147.4836 MHz"},
      {"all nines saturate", {0x99, 0x99, 0x99, 0x99, 0x99}, 2'147'483'647, "9999.9999 MHz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ResetLine line;
    // The filler makes any character that the read fails to write stand out in the comparison
    // below.
    std::memset(frequency, 'x', sizeof frequency);
    line.rx.then(frequency_reply(c.five));
    EXPECT_EQ(Read_frequency(), RC_FRAME_OK);
    EXPECT_EQ(line.rx.request_hex(), std::vector<std::string>{"80 E0 03"});
    EXPECT_EQ(n_frequency, c.hertz);
    EXPECT_EQ(test::text(frequency), c.text);
  }
}

// A nibble above 9 anywhere in the five bytes is no digit: the reply is
// invalid and asked for again, never taken as a (truncated) frequency.
TEST(CommandsTuning, FrequencyReplyWithANibbleAboveNineIsRetried) {
  const Bytes bad[] = {
      {0x00, 0x1F, 0x52, 0x46, 0x01},  // F in the 100 Hz place
      {0xAB, 0x00, 0x52, 0x46, 0x01},  // the 10 Hz and 1 Hz byte
      {0x00, 0x00, 0x52, 0x46, 0xA1},  // the 1 GHz place
  };
  for (const Bytes& five : bad) {
    SCOPED_TRACE(test::hex(five));
    test::ResetLine line;
    // A start value that neither reply could produce, so the final number must come from the
    // second reply.
    n_frequency = 7;
    line.rx.then(frequency_reply(five));
    // The retry needs a valid answer; after the last scripted reply the line is silent and the
    // read would end in a timeout.
    line.rx.then(frequency_reply({0x00, 0x00, 0x52, 0x46, 0x01}));
    EXPECT_EQ(Read_frequency(), RC_FRAME_OK);
    EXPECT_EQ(line.rx.requests().size(), 2u);
    EXPECT_EQ(n_frequency, 146'520'000);
  }
}

// Refusals and invalid replies each have their own allowance of four, and one kind does not use up
// the other. Three of each, interleaved, therefore still leave room for a valid seventh reply.
TEST(CommandsTuning, FrequencyReadRefusalsAndInvalidDataCountApart) {
  struct Case {
    const char* what;
    std::vector<char> script;  // F refusal, I invalid, V valid
    int result;
    size_t exchanges;
  };
  const Case cases[] = {
      {"three of each, then valid", {'F', 'I', 'F', 'I', 'F', 'I', 'V'}, RC_FRAME_OK, 7},
      {"four refusals", {'F', 'I', 'F', 'F', 'F', 'V'}, RC_RETRIES_EXHAUSTED, 5},
      {"four invalid replies", {'I', 'F', 'I', 'F', 'I', 'F', 'I', 'V'}, RC_RETRIES_EXHAUSTED, 7},
  };
  const Bytes valid = {0x00, 0x00, 0x52, 0x46, 0x01};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ResetLine line;
    n_frequency = 7;
    std::strcpy(frequency, "before");
    for (char step : c.script) {
      if (step == 'F') line.rx.then(test::nak());
      // The A in 0x9A stands in the 1 MHz place, which makes this a well-formed reply with an
      // invalid digit.
      if (step == 'I') line.rx.then(frequency_reply({0x00, 0x00, 0x00, 0x9A, 0x01}));
      if (step == 'V') line.rx.then(frequency_reply(valid));
    }
    EXPECT_EQ(Read_frequency(), c.result);
    EXPECT_EQ(line.rx.requests().size(), c.exchanges);
    if (c.result == RC_FRAME_OK) {
      EXPECT_EQ(n_frequency, 146'520'000);
    } else {
      // A read that gives up leaves both the number and the text as they were, so the two keep
      // describing the same earlier frequency.
      EXPECT_EQ(n_frequency, 7);
      EXPECT_EQ(test::text(frequency), "before");
    }
  }
}

TEST(CommandsTuning, FrequencyReadInvalidOnEachTestedByte) {
  for (int at = 1; at <= 4; ++at) {  // frequency bytes 1 to 4, reply indices 4 to 7
    SCOPED_TRACE(at);
    test::ResetLine line;
    Bytes bad = {0x00, 0x00, 0x52, 0x46, 0x01};
    // Here the bad nibble is the upper one of the byte, at a different place in each round, so a
    // check that skips one byte would accept the first reply and show one request instead of two.
    bad[at] = 0xA0;
    line.rx.then(frequency_reply(bad));
    line.rx.then(frequency_reply({0x00, 0x00, 0x52, 0x46, 0x01}));
    EXPECT_EQ(Read_frequency(), RC_FRAME_OK);
    EXPECT_EQ(line.rx.requests().size(), 2u);
  }
}

TEST(CommandsTuning, FrequencyReadLostLink) {
  test::ResetLine line;
  line.rx.then(test::nak());
  line.rx.then(frequency_reply({0x00, 0x00, 0x00, 0x9A, 0x01}));
  n_frequency = 7;
  EXPECT_EQ(Read_frequency(), RC_TIMEOUT);
  // Two answered exchanges, then five silent attempts before the link counts as lost. The refusal
  // and the invalid reply before them do not shorten that count.
  EXPECT_EQ(line.rx.requests().size(), 2u + 5u);
  EXPECT_EQ(n_frequency, 7);
}

// Uses the same text rules as a frequency read but accepts the reply whatever its digits are. For
// 0xA1 the text shows the raw nibbles as ":1", while the number becomes 0. An empty channel is
// also 0 Hz and still returns RC_FRAME_OK.
TEST(CommandsTuning, MemoryChannel) {
  struct Case {
    const char* what;
    Bytes five;
    int32_t hertz;
    const char* text;
  };
  // No validity test on a memory reply: whatever it holds is shown.
  const Case cases[] = {
      {"empty channel", {0x00, 0x00, 0x00, 0x00, 0x00}, 0, "  00.0000 MHz"},
      {"5 MHz", {0x00, 0x00, 0x00, 0x05, 0x00}, 5'000'000, "  05.0000 MHz"},
      {"first nibble not a digit", {0x00, 0x00, 0x00, 0x00, 0xA1}, 0, ":100.0000 MHz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ResetLine line;
    // Starting from 7 proves that the 0 expected in two of the rows was written by the read and
    // was not simply left over.
    n_frequency = 7;
    line.rx.then(memory_reply(c.five));
    EXPECT_EQ(Read_memory(0), RC_FRAME_OK);
    EXPECT_EQ(n_frequency, c.hertz);
    EXPECT_EQ(test::text(frequency), c.text);
  }
}

// The channel is sent as one BCD byte, so channel 42 goes out as 0x42. Only 0 to 99 can be written
// that way; the rest is rejected without an exchange.
TEST(CommandsTuning, MemoryChannelByte) {
  struct Case {
    int channel;
    const char* request;  // nullptr: rejected, nothing sent
  };
  const Case cases[] = {{0, "80 E0 7F 19 00"}, {42, "80 E0 7F 19 42"}, {99, "80 E0 7F 19 99"},
                        {100, nullptr},        {-1, nullptr},          {-13, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    test::ResetLine line;
    line.rx.then(memory_reply({0x00, 0x00, 0x00, 0x05, 0x00}));
    int result = Read_memory(c.channel);
    if (c.request) {
      EXPECT_EQ(result, RC_FRAME_OK);
      EXPECT_EQ(line.rx.request_hex(), std::vector<std::string>{c.request});
    } else {
      EXPECT_EQ(result, RC_REJECTED);
      EXPECT_TRUE(fake::transmitted().empty());
    }
  }
}

// After four refusals the read gives up, and the number and text from before must both survive,
// since no channel contents arrived.
TEST(CommandsTuning, MemoryRefusalsLeaveTheFrequency) {
  test::ResetLine line;
  for (int i = 0; i < 4; ++i) line.rx.then(test::nak());
  n_frequency = 7;
  std::strcpy(frequency, "before");
  EXPECT_EQ(Read_memory(0), RC_RETRIES_EXHAUSTED);
  EXPECT_EQ(line.rx.requests().size(), 4u);
  EXPECT_EQ(n_frequency, 7);
  EXPECT_EQ(test::text(frequency), "before");
}

TEST(CommandsTuning, ModeReply) {
  struct Case {
    uint8_t byte;
    int result;
    int mode;
  };
  // 0x42 has the same low nibble as the AM code 0x02 and is still rejected, so the whole byte is
  // compared.
  const Case cases[] = {{0x02, RC_FRAME_OK, MODE_AM},  {0x05, RC_FRAME_OK, MODE_NFM},
                        {0x06, RC_FRAME_OK, MODE_WFM}, {0x03, RC_REJECTED, MODE_WFM},
                        {0x00, RC_REJECTED, MODE_WFM}, {0x42, RC_REJECTED, MODE_WFM}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte);
    test::ResetLine line;
    mode = MODE_WFM;
    line.rx.then(reply_frame({0x04, c.byte}));
    // A valid AM reply stands ready for a second request. An unknown mode must not ask for it: the
    // read returns RC_REJECTED after one exchange and leaves mode alone, unlike a frequency read,
    // which retries invalid data.
    line.rx.then(reply_frame({0x04, 0x02}));
    EXPECT_EQ(Read_mode(), c.result);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(line.rx.requests().size(), 1u);
  }
}

// The probe tries to tune to 870 MHz and draws its answer from the reaction. Acceptance gives 1;
// four refusals or an unexpected reply give 0, and both still return RC_FRAME_OK because the
// question was answered. Silence settles nothing, so the earlier value stays.
TEST(CommandsTuning, CellularProbe) {
  struct Case {
    const char* what;
    std::vector<Bytes> replies;  // then silence
    int result;
    int capable;  // starting from 5
    size_t exchanges;
  };
  const Case cases[] = {
      {"accepted", {test::ack()}, RC_FRAME_OK, 1, 1},
      {"refused four times", {test::nak(), test::nak(), test::nak(), test::nak()}, RC_FRAME_OK, 0, 4},
      {"unexpected reply", {reply_frame({0x00})}, RC_FRAME_OK, 0, 1},
      {"link lost", {}, RC_TIMEOUT, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ResetLine line;
    // 5 is neither of the two answers, so the lost link row can tell "not written" from "written
    // as 0".
    cellular_capable = 5;
    for (const Bytes& r : c.replies) line.rx.then(r);
    EXPECT_EQ(Check_cellular(), c.result);
    EXPECT_EQ(cellular_capable, c.capable);
    EXPECT_EQ(line.rx.requests().size(), c.exchanges);
    // 00 00 00 70 08 is 870'000'000 Hz, lowest digit pair first. Retries must repeat this same
    // frame.
    for (const std::string& request : line.rx.request_hex()) EXPECT_EQ(request, "80 E0 05 00 00 00 70 08");
  }
}

}  // namespace
}  // namespace qvx
