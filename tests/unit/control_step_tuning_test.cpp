// Step tuning: where a step lands on the band plan, the panel's step keys
// and the step shown under the frequency once it is used.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/control.h"
#include "control/step_tuning.h"
#include "link/keys.h"
#include "state/receiver.h"
#include "state/session.h"
#include "tests/unit/panel_support.h"

namespace qvx {
namespace {

using test::ch;
using test::text_at;

// Expected frequencies from the band plan: the tuning ranges 25-520 and
// 760-1300 MHz, the cellular bands 824-849 and 869-894 MHz (their ends
// 823.995, 849, 868.995 and 894 tune on every unit).
TEST(StepTuning, AStepLandsOnTheStepsGridAndPassesWhatTheReceiverDoesNotTune) {
  struct {
    int64_t from;
    int32_t step;
    int direction;
    bool cellular;
    int32_t to;  // 0: no step
  } cases[] = {
      {146'520'000, 5'000, +1, false, 146'525'000},
      {146'520'000, 5'000, -1, false, 146'515'000},
      {146'520'000, 12'500, +1, false, 146'525'000},  // 146.52 is off the 12.5 kHz grid: onto it
      {146'520'000, 12'500, -1, false, 146'512'500},
      {146'512'500, 25'000, +1, false, 146'525'000},
      {146'512'500, 5'000, -1, false, 146'510'000},
      {146'520'000, 100'000, +1, false, 146'600'000},
      {146'600'000, 100'000, -1, false, 146'500'000},
      {519'995'000, 5'000, +1, false, 520'000'000},
      {520'000'000, 5'000, +1, false, 760'000'000},  // over the gap between the ranges
      {760'000'000, 12'500, -1, false, 520'000'000},
      {1'300'000'000, 5'000, +1, false, 0},  // the end of the tuning range
      {25'000'000, 50'000, -1, false, 0},
      {823'995'000, 5'000, +1, false, 849'000'000},  // over the cellular band
      {823'995'000, 5'000, +1, true, 824'000'000},   // a unit with it tunes it
      {849'000'000, 5'000, -1, false, 823'995'000},
      {823'990'000, 12'500, +1, false, 849'000'000},
      {868'995'000, 10'000, +1, false, 894'000'000},
      {894'000'000, 25'000, -1, false, 868'975'000},
      {0, 5'000, +1, false, 0},  // no frequency read
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + (c.direction > 0 ? " up " : " down ") + std::to_string(c.step));
    EXPECT_EQ(stepped_frequency(c.from, c.step, c.direction, c.cellular), c.to);
  }
}

TEST(StepTuning, TheStepIsOneOfTheRastersValues) {
  test::reset_all();
  EXPECT_EQ(tuning_step, 5'000) << "5 kHz at the start";
  for (int32_t s : {5'000, 10'000, 12'500, 25'000, 50'000, 100'000}) EXPECT_TRUE(set_tuning_step(s)) << s;
  EXPECT_EQ(tuning_step, 100'000);
  for (int64_t s : {0, 1'000, 6'250, 15'000, 200'000, -5'000}) EXPECT_FALSE(set_tuning_step(s)) << s;
  EXPECT_EQ(tuning_step, 100'000) << "a refused step changes nothing";
}

// The frequency a 05 request writes, in MHz as the trace would read it.
std::vector<std::string> tunes(const std::vector<std::string>& sent) {
  std::vector<std::string> out;
  for (const std::string& s : sent)
    if (s.rfind("05 ", 0) == 0) out.push_back(s.substr(3));
  return out;
}

class StepKeys : public testing::Test {
 protected:
  test::Reset reset_;
  test::PanelReceiver rx;
};

// A key typed after pass N acts in pass N + 1's key step, and the panel
// shows what it did in the refresh of pass N + 2.
TEST_F(StepKeys, TheKeysStepFromTheFrequencyReadAndKChangesTheStep) {
  std::string before_use, after_k, after_step;
  test::type_keys({ch('>'), ch('.'), ch(','), ch('k'), ch('<'), ch('K'), ch('K'), ch('>'), 0, 0},
                  [&](int pass) {
                    if (pass == 1) before_use = text_at(8, 14, 13);
                    if (pass == 6) after_k = text_at(8, 14, 13);
                    if (pass == 10) after_step = text_at(8, 14, 13);
                  });
  EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_EXIT);
  EXPECT_EQ(tunes(rx.sent()), (std::vector<std::string>{
                                  "00 00 00 70 08",  // start-up: the cellular probe
                                  "00 00 52 46 01",  // and back to 146.52
                                  "00 50 52 46 01",  // > 146.525
                                  "00 00 53 46 01",  // . 146.53
                                  "00 50 52 46 01",  // , 146.525
                                  "00 00 52 46 01",  // K (10 kHz), < 146.52: onto the 10 kHz grid
                                  "00 50 52 46 01",  // K K (12.5, 25 kHz), > 146.525
                              }));
  EXPECT_EQ(before_use, std::string(13, ' ')) << "nothing shown before step tuning is used";
  EXPECT_EQ(after_k, "Step 10 kHz  ");
  EXPECT_EQ(after_step, "Step 25 kHz  ");
  EXPECT_EQ(screen_fg(8, 14), LIGHT_CYAN);
}

// While the receiver scans by itself, the step keys do nothing; the step
// keys' place goes to the frequency editor while it is open.
TEST_F(StepKeys, IgnoredWhileTheReceiverScansAndHiddenUnderTheEditor) {
  std::string under_editor, after_editor;
  test::type_keys({ch('k'), ch('f'), 0, ch('\x1b'), 0, 0}, [&](int pass) {
    if (pass == 4) under_editor = text_at(8, 14, 13);
    if (pass == 6) after_editor = text_at(8, 14, 13);
  });
  EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_EXIT);
  EXPECT_EQ(under_editor, std::string(13, ' '));
  EXPECT_EQ(after_editor, "Step 10 kHz  ");

  test::reset_all();
  test::PanelReceiver scanning_rx;
  scanning_rx.scanning = true;
  test::type_keys({ch('>'), ch('<'), ch('.')});
  EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_EXIT);
  EXPECT_EQ(tunes(scanning_rx.sent()).size(), 2u) << "only the start-up's tunes";
}

}  // namespace
}  // namespace qvx
