// The one-key queue between the keyboard and the program: keys it cannot
// hold yet wait in the keyboard's buffer.
#include <gtest/gtest.h>

#include <string>

#include "link/link.h"
#include "platform/fake/fake.h"
#include "tests/unit/support.h"

namespace qvx {
namespace {

TEST(LinkKeyQueue, KeyCodes) {
  struct Case {
    const char* what;
    uint16_t key;  // character | scan << 8
    int code;
  };
  const Case cases[] = {
      {"letter", 0x1177, 'w'},
      {"Ctrl-X keeps its character", 0x2D18, 24},
      {"Enter", 0x1C0D, 13},
      {"character E0 is a character", 0x48E0, 0xE0},
      {"Up", 0x4800, 199},
      {"Left", 0x4B00, 202},
      {"Right", 0x4D00, 204},
      {"Down", 0x5000, 207},
      {"scan code with character FF", 0x48FF, 199},
      {"F1", 0x3B00, (0x3B + 127) % 256},
      {"high scan code wraps", 0x8500, (0x85 + 127) % 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::reset_all();
    fake::push_key(c.key);
    scan_kb();
    EXPECT_EQ(fake::keys_waiting(), 0);
    EXPECT_EQ(read_kb(), c.code);
    EXPECT_EQ(read_kb(), 0);
  }
}

TEST(LinkKeyQueue, AltZeroReadsAsAnEmptyQueue) {
  test::reset_all();
  fake::push_key(0x8100);
  scan_kb();
  EXPECT_EQ(read_kb(), 0);
  EXPECT_EQ(read_kb(), 0);
}

TEST(LinkKeyQueue, HoldsOneUnreadKeyAndLeavesTheOthersInTheKeyboard) {
  test::reset_all();
  EXPECT_EQ(read_kb(), 0);
  scan_kb();  // no key waiting
  EXPECT_EQ(read_kb(), 0);

  fake::push_char('a');
  fake::push_char('b');
  fake::push_char('c');
  scan_kb();
  scan_kb();  // 'a' still unread: 'b' stays in the keyboard
  EXPECT_EQ(fake::keys_waiting(), 2);
  EXPECT_EQ(read_kb(), 'a');
  EXPECT_EQ(read_kb(), 0);
  scan_kb();
  scan_kb();
  EXPECT_EQ(read_kb(), 'b');
  scan_kb();
  EXPECT_EQ(read_kb(), 'c');
  EXPECT_EQ(fake::keys_waiting(), 0);
}

TEST(LinkKeyQueue, WrapsAroundTheBuffer) {
  test::reset_all();
  for (int i = 0; i < 600; ++i) {
    fake::push_char(static_cast<char>('a' + i % 26));
    scan_kb();
    ASSERT_EQ(read_kb(), 'a' + i % 26) << i;
  }
  EXPECT_EQ(kbhp, 600 % 256);
  EXPECT_EQ(kbtp, kbhp);
}

// A paste lands in the keyboard within one exchange; every exchange after
// it brings the next key, one per read, none lost.
TEST(LinkKeyQueue, KeysTypedDuringExchangesArriveOnePerRead) {
  test::reset_all();
  const std::string paste = "146.5250";
  for (char c : paste) fake::push_char(c);
  command[0] = END_MARKER;
  expected = 4;
  std::string got;
  for (size_t i = 0; i < paste.size() + 2; ++i) {
    EXPECT_EQ(comm_loop(), RC_TIMEOUT);
    if (int k = read_kb()) got += static_cast<char>(k);
    EXPECT_EQ(read_kb(), 0) << "more than one key per read";
  }
  EXPECT_EQ(got, paste);
}

}  // namespace
}  // namespace qvx
