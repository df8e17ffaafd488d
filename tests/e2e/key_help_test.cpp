// The key list on the panel: ? and F1 show it over the panel, the
// receiver is polled meanwhile, and the next key brings the panel back as
// it was without doing anything else.
#include <gtest/gtest.h>

#include "tests/support/colours.h"
#include "tests/support/frame_checks.h"
#include "tests/support/quorvix.h"
#include "tests/support/screen_checks.h"
#include "tests/support/simulator.h"

namespace e2e {
namespace {

// Every key of the README's Keys section, as the list names it.
const Cells kList[] = {
    {6, 4, "F", YELLOW, BLUE},
    {6, 5, "N  W  A", YELLOW, BLUE},
    {6, 6, "T", YELLOW, BLUE},
    {6, 7, "/", YELLOW, BLUE},
    {6, 8, "S", YELLOW, BLUE},
    {6, 9, "D", YELLOW, BLUE},
    {6, 10, "R  L", YELLOW, BLUE},
    {6, 11, "Left  Right", YELLOW, BLUE},
    {6, 12, "Up  Down", YELLOW, BLUE},
    {6, 13, "PgUp  PgDn", YELLOW, BLUE},
    {6, 14, "M", YELLOW, BLUE},
    {6, 15, "O", YELLOW, BLUE},
    {6, 16, "<  >", YELLOW, BLUE},
    {6, 17, "K", YELLOW, BLUE},
    {6, 18, "B", YELLOW, BLUE},
    {6, 19, "H", YELLOW, BLUE},
    {6, 20, "C", YELLOW, BLUE},
    {6, 21, "?  F1", YELLOW, BLUE},
    {6, 22, "Ctrl-X", YELLOW, BLUE},
    {20, 4, "change frequency", WHITE, BLUE},
    {20, 13, "selected level +10 / -10", WHITE, BLUE},
};

::testing::AssertionResult list_shown(Terminal& t) {
  for (const Cells& c : kList) {
    auto r = shows(t, {c});
    if (!r) return r;
  }
  return ::testing::AssertionSuccess();
}

// The screen but the status line's spinner and clock, which move.
std::vector<std::string> still_rows(Terminal& t) {
  std::vector<std::string> rows;
  for (int r = 1; r <= 25; ++r)
    if (r != 24) rows.push_back(t.row(r));
  rows.push_back(t.text(4, 24, 60));
  return rows;
}

class KeyHelp : public ::testing::TestWithParam<const char*> {};

TEST_P(KeyHelp, ListOverThePanelUntilTheNextKeyThenThePanelWhole) {
  Simulator sim;
  auto t = start_program({{"QUORVIX_COM1", sim.pty()}});
  ASSERT_TRUE(reach_panel(*t));
  ASSERT_TRUE(t->wait_for([&] { return t->text_is(29, 13, "Narrow FM"); })) << t->dump();
  const std::vector<std::string> before = still_rows(*t);

  t->send(GetParam());
  ASSERT_TRUE(list_shown(*t));
  // It covers the panel whole: from the hints' row to the DTMF row,
  // between the frame's sides, nothing of the panel shows at its edges.
  for (int row = 5; row <= 22; ++row)
    for (int col = 2; col <= 78; ++col)
      ASSERT_EQ(t->bg(col, row), BLUE) << col << "," << row << "\n" << t->dump();
  ASSERT_TRUE(sim.wait_requests(20)) << "the receiver is polled under the list";
  EXPECT_TRUE(list_shown(*t)) << "the refresh does not show through";

  t->send("w");  // closes the list, and is no wide FM
  ASSERT_TRUE(t->wait_for([&] { return still_rows(*t) == before; })) << t->dump();
  EXPECT_TRUE(frame_whole(*t));
  ASSERT_TRUE(sim.wait_requests(10));
  for (const std::string& r : sim.requests()) EXPECT_EQ(r.find("80 E0 06 06"), std::string::npos) << r;
  t->send("w");
  EXPECT_TRUE(shows(*t, {{29, 13, "Wide FM  ", WHITE}})) << "keys act again";
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyHelp, ::testing::Values("?", "\x1bOP"),
                         [](const auto& info) { return info.index == 0 ? "QuestionMark" : "F1"; });

}  // namespace
}  // namespace e2e
