// The trace's lines as the link makes them, on the fake line: a request and
// its reply decoded, a window without a reply, an echo passed over, the
// search's notice once when it changes, a network answer of several lines
// as one trace line each.
#include "trace/trace.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "control/control.h"
#include "control/services.h"
#include "link/notice_line.h"
#include "platform/fake/fake.h"
#include "tests/unit/support.h"

namespace qvx {
namespace {

class LineTrace : public ::testing::Test, public test::ResetLine {
 protected:
  LineTrace() {
    trace_reset();
    const char* why = nullptr;
    EXPECT_TRUE(trace_start("/tmp/line.trace", false, &why));
  }
  ~LineTrace() override { trace_reset(); }
  // The lines after the heading, each without its time stamp, which must
  // be seconds to the microsecond.
  static std::vector<std::string> lines() {
    static const std::regex stamped(R"(\d+\.\d{6} (.*))");
    std::vector<std::string> out;
    const std::vector<std::string>& all = fake::trace_lines();
    EXPECT_FALSE(all.empty());
    for (size_t i = 1; i < all.size(); ++i) {
      std::smatch m;
      if (std::regex_match(all[i], m, stamped))
        out.push_back(m[1]);
      else
        ADD_FAILURE() << "no time stamp: " << all[i];
    }
    return out;
  }
};

// The columns as written: the mark, the frame's hex padded to its column,
// its words.
std::string frame_line(const char* mark, const std::string& hex, const std::string& words) {
  std::string padded = hex;
  padded.resize(35, ' ');
  return std::string(mark) + " " + padded + " " + words;
}

TEST_F(LineTrace, ARequestAndItsReplyDecoded) {
  EXPECT_EQ(fake::trace_lines().at(0).rfind("# quorvix ", 0), 0u);
  rx.then(test::reply_frame({0x03, 0x00, 0x00, 0x52, 0x46, 0x01}));
  ASSERT_EQ(Read_frequency(), RC_FRAME_OK);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         frame_line("->", "80 E0 03", "read frequency"),
                         frame_line("<-", "E0 80 03 00 00 52 46 01", "frequency 146.520000 MHz"),
                     }));
}

TEST_F(LineTrace, AWindowWithoutAReplyAndAnEchoPassedOver) {
  rx.then_silence();
  // The request's own echo, then the reply.
  rx.then(test::concat({{0xFE, 0xFE, 0x80, 0xE0, 0x7F, 0x14, 0xFD}, test::reply_frame({0x7F, 0x14, 0x25})}));
  ASSERT_EQ(Read_volume_setting(), RC_FRAME_OK);
  std::vector<std::string> t = lines();
  ASSERT_EQ(t.size(), 5u) << ::testing::PrintToString(t);
  EXPECT_EQ(t[0], frame_line("->", "80 E0 7F 14", "read volume"));
  EXPECT_EQ(t[1], "~~ no reply within the exchange's window, 0 bytes heard");
  EXPECT_EQ(t[2], frame_line("->", "80 E0 7F 14", "read volume"));
  EXPECT_EQ(t[3], frame_line("..", "80 E0 7F 14", "read volume"));
  EXPECT_EQ(t[4], frame_line("<-", "E0 80 7F 14 25", "volume 25"));
}

TEST_F(LineTrace, TheSearchsNoticeOnceWhenItChanges) {
  notice_set(search_notices(), "COM1 /dev/ttyS0: no reply from the receiver (9600 8N1, address 80)");
  rx.then(test::ack());
  rx.then(test::ack());
  ASSERT_EQ(Enable_NFM_mode(), RC_ACK);
  ASSERT_EQ(Enable_WFM_mode(), RC_ACK);
  std::vector<std::string> t = lines();
  ASSERT_EQ(t.size(), 5u) << ::testing::PrintToString(t);
  EXPECT_EQ(t[0], "~~ COM1 /dev/ttyS0: no reply from the receiver (9600 8N1, address 80)");
  EXPECT_EQ(t[1], frame_line("->", "80 E0 06 05", "set mode narrow FM"));
  EXPECT_EQ(t[2], frame_line("<-", "E0 80 FB", "accepted (FB)"));
  EXPECT_EQ(t[3], frame_line("->", "80 E0 06 06", "set mode wide FM"));
  EXPECT_EQ(t[4], frame_line("<-", "E0 80 FB", "accepted (FB)"));
}

TEST_F(LineTrace, ANetworkAnswerOfSeveralLinesIsATraceLineEach) {
  services_net_line("127.0.0.1:40312", true, "+f", 2);
  const std::string answer = "get_freq:\nFrequency: 146520000\nRPRT 0\n";
  services_net_line("127.0.0.1:40312", false, answer.c_str(), static_cast<int>(answer.size()));
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "net< 127.0.0.1:40312 +f",
                         "net> 127.0.0.1:40312 get_freq:",
                         "net> 127.0.0.1:40312 Frequency: 146520000",
                         "net> 127.0.0.1:40312 RPRT 0",
                     }));
}

}  // namespace
}  // namespace qvx
