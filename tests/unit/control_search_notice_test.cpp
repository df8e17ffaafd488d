// What the notice line says after each search attempt, from what the line
// brought: nothing, bytes without a frame, a refusal, a stranger's
// identity, or the receiver (which takes the notice away).
#include <gtest/gtest.h>

#include <string>

#include "commands/commands.h"
#include "control/control.h"
#include "link/link.h"
#include "link/notice_line.h"
#include "platform/fake/fake.h"
#include "tests/unit/support.h"

namespace qvx {
namespace {

using fake::Bytes;

// The port searched on and its device, as every notice of the search
// begins (the fake face's COM1 is /dev/ttyS0).
std::string on_com1(const std::string& text) { return "COM1 /dev/ttyS0: " + text; }
const std::string SILENT = on_com1("no reply from the receiver (9600 8N1, address 80)");
std::string heard(int n) {
  return on_com1(std::to_string(n) + " bytes heard, no frame - wrong speed or a noisy cable?");
}

class SearchNotice : public test::ResetLine {
 public:
  SearchNotice() {
    device = 0;
    fake::set_poll_us(1000);
  }
  std::string attempt() {
    search_for_product();
    return notice_text(search_notices());
  }
};

TEST(SearchNoticeTest, SaysWhatTheLineBrought) {
  struct Case {
    const char* name;
    Bytes reply;  // empty: silence
    std::string notice;
  };
  const Case cases[] = {
      {"silence", {}, SILENT},
      {"bytes at a wrong speed", {0x11, 0x22, 0x33}, heard(3)},
      {"the echo of the query", {0xFE, 0xFE, 0x80, 0xE0, 0x7F, 0x09, 0xFD}, heard(7)},
      {"a refusal", test::nak(), on_com1("the identity query was refused (FA)")},
      {"another device", test::identity_reply("AB\x07"),
       on_com1("answered as 41 42 07 \"AB.\", not as a Quorvix receiver")},
      {"the receiver", test::identity_reply("QVX"), ""},
      {"its emulation", test::identity_reply("418"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SearchNotice s;
    notice_set(search_notices(), "left over");
    search_started();
    EXPECT_STREQ(notice_text(search_notices()), "") << "a pass begins without a notice";
    s.rx.then(c.reply);
    EXPECT_EQ(s.attempt(), c.notice);
  }
}

// A device that cannot be opened or went away sends nothing: the line
// claims no silence of the receiver while it cannot be used, neither at
// the end of the attempt nor at its start (the platform opens it again
// within an attempt), and counts afresh once it is back.
TEST(SearchNoticeTest, SaysNothingWhileTheDeviceCannotBeUsed) {
  SearchNotice s;
  search_started();
  s.rx.then(test::identity_reply("XYZ"));
  EXPECT_EQ(s.attempt(), on_com1("answered as 58 59 5A \"XYZ\", not as a Quorvix receiver"));
  fake::set_device_notice("COM1 /dev/ttyUSB0: device gone");
  s.rx.then_silence();
  EXPECT_EQ(s.attempt(), "");
  s.rx.then({0x01, 0x02});
  fake::on_poll([] { fake::set_device_notice(nullptr); });  // back during the attempt
  EXPECT_EQ(s.attempt(), "");
  fake::on_poll(nullptr);
  s.rx.then_silence();
  EXPECT_EQ(s.attempt(), SILENT);
  s.rx.then({0x03});
  EXPECT_EQ(s.attempt(), heard(1));
  fake::set_device_notice("COM1 /dev/ttyUSB0: in use by another program");
  s.rx.then_silence();
  EXPECT_EQ(s.attempt(), "");
}

TEST(SearchNoticeTest, CountsFromThePassStartAndKeepsAStrangerNamed) {
  SearchNotice s;
  s.rx.then({0x01, 0x02});
  s.rx.then({0x03});
  search_started();
  EXPECT_EQ(s.attempt(), heard(2));
  EXPECT_EQ(s.attempt(), heard(3));
  search_started();
  s.rx.then_silence();
  EXPECT_EQ(s.attempt(), SILENT);
  s.rx.then(test::identity_reply("XYZ"));
  s.rx.then_silence();
  EXPECT_EQ(s.attempt(), on_com1("answered as 58 59 5A \"XYZ\", not as a Quorvix receiver"));
  EXPECT_EQ(s.attempt(), on_com1("answered as 58 59 5A \"XYZ\", not as a Quorvix receiver"));
}

// The port in use is named with its device: COM3's here, whose long path
// is shortened from the left so that the notice fits the line whole.
TEST(SearchNoticeTest, NamesThePortInUseAndItsDeviceWithinTheLine) {
  SearchNotice s;
  const std::string device =
      "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A600" + std::string(40, 'x') + "-port0";
  set_com_device(3, device.c_str());
  base = COM3;
  search_started();
  s.rx.then_silence();
  const std::string text = s.attempt();
  const std::string tail = ": no reply from the receiver (9600 8N1, address 80)";
  EXPECT_EQ(text.size(), 75u) << text;
  EXPECT_EQ(text.rfind("COM3 ...", 0), 0u) << text;
  ASSERT_GT(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
  const std::string shown = text.substr(8, text.size() - 8 - tail.size());
  EXPECT_EQ(device.substr(device.size() - shown.size()), shown) << "the path's end: " << text;
}

}  // namespace
}  // namespace qvx
