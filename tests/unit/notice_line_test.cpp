// The notice line: the sources the parts register, shown most urgent first
// whatever order they registered in, at the place the screen gives, and
// which of them the program run headless echoes.
#include "link/notice_line.h"

#include <gtest/gtest.h>

#include <string>

#include "activity/activity_log.h"
#include "control/control.h"
#include "platform/fake/fake.h"
#include "rigctl/server.h"
#include "screen/notice_place.h"
#include "tests/unit/support.h"

namespace qvx {
namespace {

class NoticeLine : public ::testing::Test, public test::Reset {
 protected:
  NoticeLine() {
    notice_reset();
    notice_place(NOTICE_ROW, NOTICE_FIRST_COL, NOTICE_WIDTH);
  }
  ~NoticeLine() override { notice_reset(); }
  static std::string shown() {
    notice_update();
    const fake::Overlay& o = fake::overlay();
    EXPECT_TRUE(o.text.empty() || (o.row == 11 && o.col == 3 && o.width == 75)) << o.row << "," << o.col;
    return o.text;
  }
};

TEST_F(NoticeLine, TheMostUrgentMessageIsShown) {
  // Set from the least urgent up: each new one covers the one before.
  notice_set(search_notices(), "no reply from the receiver");
  EXPECT_EQ(shown(), "no reply from the receiver");
  notice_set(rigctl::server_notices(), "rigctld: a client turned away");
  EXPECT_EQ(shown(), "rigctld: a client turned away");
  notice_set(activity_log_notices(), "Activity log: disk full; 1 record lost");
  EXPECT_EQ(shown(), "Activity log: disk full; 1 record lost");
  notice_set(activity_alert_notices(), "Alert: 146.5200 MHz FM");
  EXPECT_EQ(shown(), "Alert: 146.5200 MHz FM");
  fake::set_device_notice("COM1 /dev/ttyUSB0: device gone");
  EXPECT_EQ(shown(), "COM1 /dev/ttyUSB0: device gone");
  // Taken away from the most urgent down, the next one shows again.
  fake::set_device_notice(nullptr);
  EXPECT_EQ(shown(), "Alert: 146.5200 MHz FM");
  notice_set(activity_alert_notices(), nullptr);
  notice_set(activity_log_notices(), "");
  EXPECT_EQ(shown(), "rigctld: a client turned away");
  notice_set(rigctl::server_notices(), nullptr);
  EXPECT_EQ(shown(), "no reply from the receiver");
  notice_set(search_notices(), nullptr);
  EXPECT_EQ(shown(), "");
}

TEST_F(NoticeLine, AMessageLongerThanTheLineIsKeptWholeAndShownToItsWidth) {
  const std::string text =
      "rigctld: client [2001:db8:85a3::8a2e:370:7334]:54321 dropped: it does not read its answers";
  ASSERT_GT(text.size(), 75u);
  notice_set(rigctl::server_notices(), text.c_str());
  EXPECT_EQ(std::string(notice_text(rigctl::server_notices())), text);
  EXPECT_EQ(shown(), text.substr(0, 75));
}

// The server says its messages on standard error itself.
TEST_F(NoticeLine, EverySourceButTheServersIsEchoedHeadless) {
  EXPECT_TRUE(notice_echoed(NOTICE_DEVICE));
  EXPECT_TRUE(notice_echoed(activity_alert_notices()));
  EXPECT_TRUE(notice_echoed(activity_log_notices()));
  EXPECT_TRUE(notice_echoed(search_notices()));
  EXPECT_FALSE(notice_echoed(rigctl::server_notices()));
  EXPECT_LE(notice_source_count(), MAX_NOTICE_SOURCES);
}

}  // namespace
}  // namespace qvx
