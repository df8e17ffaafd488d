// Keys typed faster than the panel takes them: the key queue holds one key
// and the keyboard's buffer the rest, so a paste, brisk typing and a burst
// of arrow keys all reach the receiver whole and in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/colours.h"
#include "tests/support/quorvix.h"
#include "tests/support/screen_checks.h"
#include "tests/support/simulator.h"

namespace e2e {
namespace {

class Keys : public ::testing::Test {
 protected:
  void SetUp() override {
    sim = std::make_unique<Simulator>();
    t = start_program({{"QUORVIX_COM1", sim->pty()}});
    ASSERT_TRUE(reach_panel(*t));
  }
  void TearDown() override {
    if (HasFailure() && sim) std::cerr << "requests:\n" << requests_text();
  }

  // Waits for a request (as the trace writes it, "80 E0 05 ...") among
  // those the program sent.
  bool sent(const std::string& frame) {
    return sim->wait_trace([&](const std::string&) { return sim->find_request(frame) != SIZE_MAX; });
  }
  std::string requests_text() {
    std::string all;
    for (const std::string& r : sim->requests()) all += r + "\n";
    return all;
  }
  // Keys a person types: each `gap` after the last, whatever the screen
  // shows. A key is a character or a terminal's sequence for it.
  void type(const std::vector<std::string>& keys, milliseconds gap) {
    for (const std::string& k : keys) {
      t->send(k);
      t->wait_for([] { return false; }, gap);
    }
  }

  std::unique_ptr<Simulator> sim;
  std::unique_ptr<Terminal> t;
};

TEST_F(Keys, APastedFrequencyIsTunedWhole) {
  t->send("f");
  ASSERT_TRUE(shows(*t, {{8, 13, "_            ", WHITE}}));
  t->send("146.5250\r");  // one write, as a terminal delivers a paste
  EXPECT_TRUE(shows(*t, {{8, 13, " 146.5250 MHz", WHITE}}));
  EXPECT_TRUE(sent("80 E0 05 00 50 52 46 01")) << "146.525 MHz written";
}

// The step keys tune from the frequency shown, and the step appears under
// it once used: 146.52 up 5 kHz, then down on the 10 kHz grid.
TEST_F(Keys, StepKeysTuneByTheStepShownUnderTheFrequency) {
  EXPECT_TRUE(shows(*t, {{8, 14, "             "}})) << "no step shown before one is used";
  t->send(">");
  EXPECT_TRUE(sent("80 E0 05 00 50 52 46 01")) << "146.525 MHz written";
  EXPECT_TRUE(shows(*t, {{8, 13, " 146.5250 MHz", WHITE}, {8, 14, "Step 5 kHz", LIGHT_CYAN}}));
  t->send("k");
  EXPECT_TRUE(shows(*t, {{8, 14, "Step 10 kHz", LIGHT_CYAN}}));
  t->send(",");
  EXPECT_TRUE(sent("80 E0 05 00 00 52 46 01")) << "146.52 MHz written";
  EXPECT_TRUE(shows(*t, {{8, 13, " 146.5200 MHz", WHITE}}));
}

TEST_F(Keys, TypingAtThirtyMillisecondsLosesNoKey) {
  type({"f", "1", "6", "2", ".", "5", "5", "\r"}, milliseconds(30));
  EXPECT_TRUE(shows(*t, {{8, 13, " 162.5500 MHz", WHITE}}));
  EXPECT_TRUE(sent("80 E0 05 00 00 55 62 01")) << "162.55 MHz written";
}

// Under remote control the volume starts at 25: twenty Up presses at 30 a
// second, then a burst of ten Down presses in one write, step it press by
// press.
TEST_F(Keys, ArrowKeysAreTakenPressByPress) {
  t->send("r");
  ASSERT_TRUE(sent("80 E0 7F 15 25"));
  type(std::vector<std::string>(20, "\x1b[A"), milliseconds(33));
  EXPECT_TRUE(shows(*t, {{26, 16, "45", WHITE}}));
  std::string burst;
  for (int i = 0; i < 10; ++i) burst += "\x1b[B";
  t->send(burst);
  EXPECT_TRUE(shows(*t, {{26, 16, "35", WHITE}}));
  EXPECT_TRUE(sent("80 E0 7F 15 35"));
  std::vector<int> steps;
  for (const std::string& r : sim->requests())
    if (r.rfind("80 E0 7F 15 ", 0) == 0) steps.push_back(std::stoi(r.substr(12, 2)));
  std::vector<int> want;
  for (int v = 25; v <= 45; ++v) want.push_back(v);
  for (int v = 44; v >= 35; --v) want.push_back(v);
  EXPECT_EQ(steps, want);
}

}  // namespace
}  // namespace e2e
