// What the notice line says while the program searches on a port that
// opened, after the port and its device: that nothing answers, that bytes
// come but no frame (a wrong speed, a noisy cable), or that some other
// device answered; and that it goes once the receiver answers.
#include <gtest/gtest.h>

#include "tests/support/colours.h"
#include "tests/support/quorvix.h"
#include "tests/support/screen_checks.h"
#include "tests/support/simulator.h"

namespace e2e {
namespace {

std::string padded(const std::string& text) { return text + std::string(75 - text.size(), ' '); }

// Every notice of the search begins with the port searched on and its device.
std::string on(const std::string& device, const std::string& text) { return "COM1 " + device + ": " + text; }
const char SILENT[] = "no reply from the receiver (9600 8N1, address 80)";

// Columns 3 to 77 of row 11, the notice line, show `text` in yellow.
::testing::AssertionResult notice_is(Terminal& t, const std::string& text) {
  if (t.wait_for([&] { return t.text(3, 11, 75) == padded(text) && t.fg(3, 11) == YELLOW; }))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "wanted \"" << text << "\"\n" << t.dump();
}

class SearchMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    t = start_program({{"QUORVIX_COM1", peer.path()}});
    ASSERT_TRUE(to_search(*t)) << t->dump();
    ASSERT_TRUE(peer.wait_count(kIdentityQuery, 1));
  }
  SerialPeer peer;
  std::unique_ptr<Terminal> t;
};

TEST_F(SearchMessages, SilentLineSaysNoReplyWithTheLineSettings) {
  EXPECT_TRUE(notice_is(*t, on(peer.path(), SILENT)));
  EXPECT_TRUE(t->text_is(24, 12, kBanner)) << "the search goes on";
}

// Bytes at a wrong speed: none of them makes a frame; every one is counted,
// and the likely causes are named.
TEST_F(SearchMessages, BytesWithoutAFrameAreCounted) {
  peer.write(bytes({0x11, 0x22, 0x33, 0x44, 0x55}));
  EXPECT_TRUE(notice_is(*t, on(peer.path(), "5 bytes heard, no frame - wrong speed or a noisy cable?")));
  peer.write(bytes({0x80, 0x7F, 0x00, 0xE0, 0x01, 0x02, 0x03}));
  EXPECT_TRUE(notice_is(*t, on(peer.path(), "12 bytes heard, no frame - wrong speed or a noisy cable?")));
}

// Another device on the port gives a complete reply with its own identity.
// It stays named while the line is silent again, not turned into a count.
TEST_F(SearchMessages, AnotherDeviceIsNamedByItsIdentity) {
  peer.write(bytes({0xFE, 0xFE, 0xE0, 0x80, 0x7F, 0x09, 'A', 'B', 0x01, 0x12, 0x00, 0xFD}));
  const std::string stranger = on(peer.path(), "answered as 41 42 01 \"AB.\", not as a Quorvix receiver");
  EXPECT_TRUE(notice_is(*t, stranger));
  size_t seen = peer.occurrences(kIdentityQuery);
  ASSERT_TRUE(peer.wait_count(kIdentityQuery, seen + 3)) << "the search goes on";
  EXPECT_TRUE(notice_is(*t, stranger));
}

// The receiver answers after a silence: the notice goes with the banner.
TEST(SearchMessagesReceiver, NoticeGoesWhenTheReceiverAnswers) {
  Simulator sim({"--silent"});
  auto t = start_program({{"QUORVIX_COM1", sim.pty()}});
  ASSERT_TRUE(to_search(*t)) << t->dump();
  ASSERT_TRUE(notice_is(*t, on(sim.pty(), SILENT)));
  ASSERT_EQ(sim.command("silent off"), "ok");
  ASSERT_TRUE(panel_shown(*t)) << t->dump();
  EXPECT_TRUE(t->wait_for([&] { return t->text(3, 11, 75) == std::string(75, ' '); })) << t->dump();
}

}  // namespace
}  // namespace e2e
