// The terminal keyboard decoded into BIOS key values.
#include "platform/real/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvx::real {
namespace {

using Keys = std::vector<uint16_t>;

// Feeds terminal bytes to a KeyDecoder and compares the 16-bit keys it queues, scan code in the
// high byte and character in the low one: `a` is 0x1E61. Bytes go in through feed, expire settles
// a sequence whose wait is over, and pop empties the queue. The time is an argument throughout, so
// waits are tested without sleeping. One table covers the byte sequences; the later tests drive
// the decoder step by step for timing, split input and a full queue.
Keys drain(KeyDecoder& d) {
  Keys keys;
  uint16_t k;
  while (d.pop(k)) keys.push_back(k);
  return keys;
}

void feed(KeyDecoder& d, const std::string& bytes, int64_t now_ms) {
  // Where char is signed, 0xC3 would be negative; the cast hands the decoder the plain byte value.
  for (char c : bytes) d.feed(static_cast<uint8_t>(c), now_ms);
}

// All bytes at once, then long enough for any pending sequence to end.
Keys decode(const std::string& bytes, bool utf8 = true) {
  KeyDecoder d;
  d.set_utf8(utf8);
  feed(d, bytes, 0);
  d.expire(1000);
  return drain(d);
}

// For n from 1 to 12. F1 to F10 have consecutive scan codes and no character: F(1) is 0x3B00,
// F(10) is 0x4400. F11 and F12 lie outside that run, hence the constants.
constexpr uint16_t F(int n) {
  return n <= 10 ? static_cast<uint16_t>((0x3A + n) << 8) : n == 11 ? key::F11 : key::F12;
}

struct Case {
  const char* what;
  std::string bytes;
  Keys keys;
};

// A hex escape takes in every hex digit after it, so Escape followed by `1` is written as two
// literals. In the broken UTF-8 row the euro sign has no place in code page 437, 0x80 is a stray
// continuation byte, and 0xC3 lacks its second byte; the `z` that interrupts it must still come
// out, as 0x2C7A.
const Case CASES[] = {
    {"letters with their scan codes", "aZ", {0x1E61, 0x2C5A}},
    {"digits and punctuation", "1-/ ", {0x0231, 0x0C2D, 0x352F, 0x3920}},
    {"Enter as CR and as LF", "\r\n", {key::ENTER, key::ENTER}},
    {"Backspace as BS and DEL", "\x08\x7f", {key::BACKSPACE, key::BACKSPACE}},
    {"Tab", "\t", {key::TAB}},
    {"Ctrl-X, Ctrl-S, Ctrl-Q", "\x18\x13\x11", {0x2D18, 0x1F13, 0x1011}},
    {"arrows, CSI", "\x1b[A\x1b[B\x1b[C\x1b[D", {key::UP, key::DOWN, key::RIGHT, key::LEFT}},
    {"arrows, SS3", "\x1bOA\x1bOB\x1bOC\x1bOD", {key::UP, key::DOWN, key::RIGHT, key::LEFT}},
    {"modified arrows are the plain keys", "\x1b[1;5A\x1b[1;2D\x1bO5C", {key::UP, key::LEFT, key::RIGHT}},
    {"Home and End in every form",
     "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
     {key::HOME, key::END, key::HOME, key::END, key::HOME, key::END, key::HOME, key::END}},
    {"Insert and Delete, plain and modified",
     "\x1b[2~\x1b[3~\x1b[3;5~",
     {key::INSERT, key::DELETE, key::DELETE}},
    {"PgUp and PgDn carry 133 and 136", "\x1b[5~\x1b[6~\x1b[5;3~", {0x4985, 0x5188, 0x4985}},
    {"F1-F4, SS3 and modified CSI", "\x1bOP\x1bOS\x1b[1;2Q", {F(1), F(4), F(2)}},
    {"F1-F12, VT220",
     "\x1b[11~\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
     {F(1), F(5), F(6), F(10), F(11), F(12)}},
    {"F1-F5, Linux console", "\x1b[[A\x1b[[E", {F(1), F(5)}},
    {"UTF-8 letters as code page 437", "\xc3\xa0\xc3\xaa\xc3\xbc", {0x0085, 0x0088, 0x0081}},
    {"unmappable and broken UTF-8 dropped", "\xe2\x82\xac\x80\xc3z\xf8", {0x2C7A}},
    {"Escape before a sequence", "\x1b\x1b[A", {key::ESCAPE, key::UP}},
    {"Alt with a letter or a digit",
     "\x1bx\x1b"
     "1",
     {0x2D00, 0x7800}},
    {"unknown complete sequences swallowed",
     "\x1b[99~\x1b[?1;2c\x1b[200~x\x1b[1;5Xy\x1bOzw",
     {0x2D78, 0x1579, 0x1177}},
    {"overlong sequence swallowed", "\x1b[" + std::string(200, '7') + "~k", {0x256B}},
    {"a control byte ends a sequence and counts", "\x1b[1\x01", {0x1E01}},
    {"sequence left unfinished is dropped", "\x1b[1;", {}},
};

TEST(KeyDecoder, DecodesTerminalBytesIntoBiosKeys) {
  for (const Case& c : CASES) EXPECT_EQ(decode(c.bytes), c.keys) << c.what;
}

TEST(KeyDecoder, Latin1TerminalsGiveTheSameCodes) {
  // The Latin-1 bytes for the letters that UTF-8 sends as C3 A0 and C3 AA.
  EXPECT_EQ(decode("\xe0\xea", false), (Keys{0x0085, 0x0088}));
}

TEST(KeyDecoder, LoneEscapeWaitsForTheEscapeDelay) {
  struct Timing {
    int delay_ms;
    int64_t pressed, early, due;
  };
  // `due` is `pressed` plus the delay, 100 + 25 = 125, and `early` is one millisecond less: the
  // Escape must come out exactly at the deadline, not before.
  for (Timing t : {Timing{25, 100, 124, 125}, Timing{200, 5000, 5199, 5200}}) {
    KeyDecoder d;
    d.set_escape_delay_ms(t.delay_ms);
    d.feed(0x1b, t.pressed);
    EXPECT_TRUE(d.in_sequence());
    EXPECT_EQ(d.deadline_ms(), t.due);
    d.expire(t.early);
    EXPECT_EQ(drain(d), Keys{}) << "delay " << t.delay_ms;
    d.expire(t.due);
    EXPECT_EQ(drain(d), Keys{key::ESCAPE}) << "delay " << t.delay_ms;
  }
}

TEST(KeyDecoder, SequenceSplitWithinTheDelayStillDecodes) {
  KeyDecoder d;
  d.feed(0x1b, 0);
  d.expire(20);
  feed(d, "[1;5", 20);
  // 40 ms after the Escape but only 20 after the last bytes. The next test shows that 25 ms of
  // silence ends a sequence, so the wait has to restart with each byte for this one to survive.
  d.expire(40);
  feed(d, "A", 40);
  EXPECT_EQ(drain(d), Keys{key::UP});
}

TEST(KeyDecoder, StalledSequenceIsDroppedAndInputGoesOn) {
  KeyDecoder d;
  feed(d, "\x1b[5", 0);
  // The whole prefix goes: neither the Escape nor the `[` and `5` may turn up as keys, so only the
  // later `q` is drained.
  d.expire(25);
  EXPECT_FALSE(d.in_sequence());
  feed(d, "q", 30);
  EXPECT_EQ(drain(d), Keys{0x1071});
}

TEST(KeyDecoder, QueueIsBoundedAndPeekLeavesTheKey) {
  KeyDecoder d;
  // More keys than the queue holds; the surplus is discarded, and the drain below finds exactly
  // QUEUE_SIZE.
  feed(d, std::string(100, 'a'), 0);
  EXPECT_EQ(d.room(), 0);
  uint16_t k = 0;
  ASSERT_TRUE(d.peek(k));
  EXPECT_EQ(k, 0x1E61);
  EXPECT_EQ(drain(d).size(), static_cast<size_t>(KeyDecoder::QUEUE_SIZE));
  EXPECT_FALSE(d.peek(k));
}

// Fed no more than room() bytes at a time, the decoder loses no key: an
// Escape pending when the queue is nearly full must not cost the key that
// ends it.
TEST(KeyDecoder, FeedingUpToRoomLosesNoKeyBehindAPendingEscape) {
  KeyDecoder d;
  // The last four bytes make three keys: Escape joins the `a` into Alt-A, but before a carriage
  // return it stays a key of its own. That one byte therefore releases two keys at once.
  std::string input = std::string(KeyDecoder::QUEUE_SIZE - 2, 'a') +
                      "\x1b"
                      "a"
                      "\x1b"
                      "\r";
  size_t fed = 0;
  while (fed < input.size() && d.room() > 0) d.feed(static_cast<uint8_t>(input[fed++]), 0);
  // Emptying the queue here makes room for the remaining bytes, which are fed without asking
  // room().
  Keys keys = drain(d);
  while (fed < input.size()) d.feed(static_cast<uint8_t>(input[fed++]), 0);
  d.expire(1000);
  for (uint16_t k : drain(d)) keys.push_back(k);
  // Stops the test before `size() - 2` could wrap around on a shorter result.
  ASSERT_GE(keys.size(), 2u);
  // The a's, Alt-A (Escape then a), Escape, Enter.
  EXPECT_EQ(keys.size(), static_cast<size_t>(KeyDecoder::QUEUE_SIZE - 2 + 3));
  EXPECT_EQ(keys[keys.size() - 2], key::ESCAPE);
  EXPECT_EQ(keys.back(), 0x1C0D) << "Enter after the Escape";
}

}  // namespace
}  // namespace qvx::real
