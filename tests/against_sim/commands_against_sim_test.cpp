// The program's own command set and control phase against the simulated
// receiver, in process: the fake serial line hands every request frame to
// the simulator's protocol model and queues its reply. Catches the two
// sides disagreeing about a frame that each side's own tests get right.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "commands/commands.h"
#include "control/control.h"
#include "link/link.h"
#include "platform/fake/fake.h"
#include "platform/platform.h"
#include "sim/receiver.h"
#include "tests/unit/support.h"

namespace qvx {
namespace {

class AgainstSim : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }

  void start(const sim::ReceiverConfig& config) {
    test::reset_all();
    test::receiver_found();  // as a search leaves it; these tests skip the search
    rx = std::make_unique<sim::Receiver>(config);
    fake::set_peer([this](const fake::Bytes& frame) {
      fake::Bytes reply = rx->handle(frame, static_cast<double>(fake::now_us()) / 1e6);
      if (!reply.empty()) fake::reply(reply);
    });
  }

  std::unique_ptr<sim::Receiver> rx;
};

TEST_F(AgainstSim, TuningIsReadBackAsNumberAndText) {
  ASSERT_EQ(Write_frequency(98100000), RC_ACK);
  ASSERT_EQ(Read_frequency(), RC_FRAME_OK);
  EXPECT_EQ(n_frequency, 98100000);
  EXPECT_STREQ(frequency, "  98.1000 MHz");
  EXPECT_EQ(Write_frequency(870000000), RC_RETRIES_EXHAUSTED) << "not a cellular unit";
  EXPECT_EQ(Check_cellular(), RC_FRAME_OK);
  EXPECT_EQ(cellular_capable, 0);
  ASSERT_EQ(Enable_AM_mode(), RC_ACK);
  ASSERT_EQ(Read_mode(), RC_FRAME_OK);
  EXPECT_EQ(mode, MODE_AM);
}

TEST_F(AgainstSim, LevelsRemoteControlAndDecoderShowInTheStatus) {
  ASSERT_EQ(Enable_remote_volume_squelch(), RC_ACK);
  ASSERT_EQ(Write_volume(7), RC_ACK);
  ASSERT_EQ(Write_squelch(99), RC_ACK);
  ASSERT_EQ(Enable_LTR_mode(), RC_ACK);
  ASSERT_EQ(Enable_tape_recorder(), RC_ACK);
  EXPECT_EQ(Read_status(), 0);
  EXPECT_NE(volume_squelch_control_status, 0);
  EXPECT_NE(tape_control, 0);
  EXPECT_EQ(nrz_mode, NRZ_LTR);
  ASSERT_EQ(Read_volume_setting(), RC_FRAME_OK);
  ASSERT_EQ(Read_squelch_setting(), RC_FRAME_OK);
  EXPECT_STREQ(volume_setting, "07");
  EXPECT_STREQ(squelch_setting, "99");
}

TEST_F(AgainstSim, ModeSwitchNeedsTheAccessCodeAndShortensTheStatus) {
  uint8_t right[ACCESS_CODE_LENGTH];
  std::memcpy(right, access_code, sizeof right);
  ASSERT_TRUE(set_access_code("0102030405", nullptr));
  EXPECT_EQ(Switch_Quorvix_mode(), RC_RETRIES_EXHAUSTED);
  EXPECT_EQ(device, DEVICE_NATIVE);

  std::memcpy(access_code, right, sizeof right);
  ASSERT_EQ(Switch_Quorvix_mode(), RC_FRAME_OK);
  EXPECT_EQ(device, DEVICE_EMULATION);
  EXPECT_EQ(Read_status(), 0) << "the 8-byte status of the emulation identity completes";
  EXPECT_EQ(count, 0);
  ASSERT_EQ(Switch_Quorvix_mode(), RC_FRAME_OK);
  EXPECT_EQ(device, DEVICE_NATIVE);
}

TEST_F(AgainstSim, DecodersAndDtmfWhileTheSquelchIsOpen) {
  rx->pins.squelch = true;
  rx->pins.ctcss_tenths = 885;
  rx->pins.dcs_code = 23;
  rx->hear_dtmf(12);
  EXPECT_EQ(Read_status(), 0);
  ASSERT_NE(squelch_status, 0);
  ASSERT_NE(ctcss_active, 0);
  ASSERT_NE(nrz_active, 0);
  ASSERT_NE(dtmf_pending, 0);
  ASSERT_EQ(Read_CTCSS(), RC_FRAME_OK);
  EXPECT_STREQ(ctcss, "88.5");
  ASSERT_EQ(Read_DCS(), RC_FRAME_OK);
  EXPECT_STREQ(dcs, "023");
  ASSERT_EQ(Read_DTMF_digit(), RC_FRAME_OK);
  EXPECT_EQ(dtmf_digit, 'C');
  EXPECT_EQ(Read_DTMF_digit(), RC_NO_DIGIT);
  EXPECT_EQ(Check_for_tallymeter(), RC_ACK);
}

// The whole program, title to Ctrl-X, against the simulated receiver: the
// receiver is found, the panel drawn and refreshed, W tunes wide FM.
TEST_F(AgainstSim, FoundDrawnControlledAndLeft) {
  device = 0;
  address = 0;
  previous = RC_FRAME_OK;
  fake::push_char('x');  // title
  fake::push_char('1');  // port dialog
  int polls = 0;
  std::string mode_shown, label_shown;
  fake::on_poll([&] {
    ++polls;
    if (polls == 20000) fake::push_char('W');
    if (polls == 59999) {
      mode_shown = test::text_at(29, 13, 7);
      label_shown = test::text_at(10, 12, 9);
    }
    if (polls == 60000) fake::push_char(KEY_CTRL_X);
  });
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(device, DEVICE_NATIVE);
  EXPECT_EQ(rx->mode(), sim::Mode::WFM);
  EXPECT_EQ(mode, MODE_WFM);
  EXPECT_EQ(mode_shown, "Wide FM");
  EXPECT_EQ(label_shown, "Frequency");
  EXPECT_TRUE(cursor_visible());
  EXPECT_EQ(screen_cell(1, 1).ch, ' ') << "the exit sequence clears the screen";
}

}  // namespace
}  // namespace qvx
