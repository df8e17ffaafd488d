// The views beside the panel: a part's key opens its view, which then has
// the screen and the keys while the receiver is polled as before; Escape,
// ? and Ctrl-X act as every view has them; the panel comes back whole; and
// the rows a part adds to the panel's key table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "control/control.h"
#include "control/panel_keys.h"
#include "control/views.h"
#include "link/link.h"
#include "platform/platform.h"
#include "screen/console_text.h"
#include "tests/unit/panel_support.h"

namespace qvx {
namespace {

using test::ch;
using test::text_at;

// A view that writes down what the mechanism asked of it, and draws its
// name on row 1 and the number of its partial draws on row 2.
struct Recorder {
  int opened = 0, whole = 0, partial = 0, closed = 0;
  std::vector<int> keys;
  int answer = VIEW_KEPT;  // what its key hook returns
};
Recorder* rec;

constexpr ViewKey RECORDER_KEYS[] = {{"Up  Down", "move"}, {"Enter", "take this one"}};

View recorder_view() {
  View v;
  v.opened = [] { ++rec->opened; };
  v.draw = [](bool whole) {
    if (whole) {
      ++rec->whole;
      put_text(1, 1, YELLOW, "RECORDER VIEW");
      textbackground(BLUE);  // the mechanism puts the background back to black
      return;
    }
    char n[16];
    std::snprintf(n, sizeof n, "%d", ++rec->partial);
    put_text(1, 2, WHITE, n);
  };
  v.key = [](int code) {
    rec->keys.push_back(code);
    return rec->answer;
  };
  v.closed = [] { ++rec->closed; };
  v.keys = RECORDER_KEYS;
  v.key_count = 2;
  v.title = "Recorder view";
  v.notice_row = 22;
  return v;
}

ViewId recorder_id = -1;
int open_recorder(int) { return view_open(recorder_id); }

class Views : public testing::Test {
 protected:
  Views() {
    rec = &r;
    recorder_id = add_view(recorder_view());
    add_panel_key_row({{{'Q', "Q", open_recorder, 0}}, "the recorder view", "recorder view"});
  }
  test::Reset reset_;  // before the receiver attaches to the line
  test::PanelReceiver rx;
  Recorder r;
};

bool sent(const test::PanelReceiver& rx, const std::string& request) {
  for (const std::string& s : rx.sent())
    if (s == request) return true;
  return false;
}

// Keys typed after passes; the screen looked at after the pass named.
TEST_F(Views, AViewHasTheScreenAndTheKeysWhileThePollingGoesOnUntilEscape) {
  std::string under_view_mode, under_view_row1, panel_after, overlay_in_view;
  int overlay_row_in_view = 0, polls_in_view = 0, status_reads_at_open = 0;
  NoticeSource source = notice_source(50);
  test::type_keys({ch('q'), ch('w'), 0, 0, ch('\x1b'), 0, ch('w')}, [&](int pass) {
    if (pass == 2) {
      status_reads_at_open = static_cast<int>(rx.sent().size());
      notice_set(source, "a notice");
    }
    if (pass == 5) {
      under_view_mode = text_at(29, 13, 9);
      under_view_row1 = text_at(1, 1, 13);
      overlay_row_in_view = fake::overlay().row;
      overlay_in_view = fake::overlay().text;
      polls_in_view = static_cast<int>(rx.sent().size()) - status_reads_at_open;
    }
    if (pass == 7) panel_after = text_at(3, 5, 8) + "|" + text_at(29, 13, 9);
  });
  EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_EXIT);

  EXPECT_EQ(r.opened, 1);
  EXPECT_EQ(under_view_row1, "RECORDER VIEW");
  EXPECT_EQ(under_view_mode, "         ") << "the panel's refresh does not draw under the view";
  EXPECT_GE(r.partial, 3) << "drawn after each pass";
  EXPECT_GT(polls_in_view, 8) << "the receiver is polled while the view is shown";
  EXPECT_EQ(r.keys, std::vector<int>{'w'}) << "the view has the keys; Escape is not its";
  EXPECT_EQ(overlay_row_in_view, 22) << "the notice line on the view's row";
  EXPECT_EQ(overlay_in_view, "a notice");
  EXPECT_EQ(r.closed, 1);
  EXPECT_EQ(panel_after, "Controls|Narrow FM") << "the panel drawn whole again";
  EXPECT_EQ(fake::overlay().row, 11) << "the notice line back on the panel";
  const std::vector<std::string> requests = rx.sent();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "06 06"), 1)
      << "the W typed in the view switched nothing; the one after it on the panel did";
}

TEST_F(Views, QuestionMarkListsTheViewsKeysAndTheNextKeyOnlyClosesTheList) {
  std::string list_title, list_rows, background;
  int partial_under_list = 0, whole_after = 0;
  test::type_keys({ch('q'), ch('?'), 0, 0, ch('x'), ch('x')}, [&](int pass) {
    if (pass == 3) partial_under_list = r.partial;
    if (pass == 5) {
      list_title = test::text(fake::row_text(5).c_str()).substr(5, 13);
      for (int row = 6; row <= 10; ++row) list_rows += fake::row_text(row).substr(5, 30) + "|";
      background = std::to_string(screen_bg(6, 6));
      EXPECT_EQ(r.partial, partial_under_list) << "not drawn under its key list";
    }
    if (pass == 6) whole_after = r.whole;
  });
  EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_EXIT);
  EXPECT_EQ(list_title, "Recorder view");
  EXPECT_EQ(list_rows,
            "Up  Down      move            |"
            "Enter         take this one   |"
            "?  F1         this list       |"
            "Escape        back to the pane|"
            "Ctrl-X        leave the progra|");
  EXPECT_EQ(background, std::to_string(BLUE));
  EXPECT_EQ(whole_after, 2) << "the view drawn whole when the list goes";
  EXPECT_EQ(r.keys, std::vector<int>{'x'}) << "the first x only closed the list";
  EXPECT_EQ(screen_bg(70, 24), BLACK) << "the view's drawing ends with the background black";
}

// Ctrl-X leaves the program from the view and from its key list; the view
// is closed on the way out.
TEST_F(Views, CtrlXLeavesFromTheViewAndFromItsKeyList) {
  for (bool with_list : {false, true}) {
    SCOPED_TRACE(with_list ? "key list" : "view");
    test::reset_all();
    test::PanelReceiver line;
    Recorder each;
    rec = &each;
    recorder_id = add_view(recorder_view());
    add_panel_key_row({{{'Q', "Q", open_recorder, 0}}, "the recorder view", "recorder view"});
    std::vector<uint16_t> keys = {ch('q')};
    if (with_list) keys.push_back(ch('?'));
    test::type_keys(keys);
    EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_EXIT);
    EXPECT_TRUE(each.keys.empty());
    EXPECT_EQ(each.closed, 1);
    EXPECT_FALSE(view_shown());
  }
}

TEST_F(Views, TheViewsKeyHookClosesItOrLosesTheLink) {
  r.answer = VIEW_CLOSE;
  std::string panel;
  test::type_keys({ch('q'), ch('k'), 0}, [&](int pass) {
    if (pass == 3) panel = text_at(3, 5, 8);
  });
  EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_EXIT);
  EXPECT_EQ(panel, "Controls");
  EXPECT_EQ(r.closed, 1);

  // A key that loses the link ends the control phase; the view goes with it.
  test::reset_all();
  test::PanelReceiver line;
  Recorder lost;
  rec = &lost;
  lost.answer = RC_TIMEOUT;
  recorder_id = add_view(recorder_view());
  add_panel_key_row({{{'Q', "Q", open_recorder, 0}}, "the recorder view", "recorder view"});
  NoticeSource source = notice_source(50);
  notice_set(source, "a notice");
  test::type_keys({ch('q'), ch('k')});
  EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_TIMEOUT);
  EXPECT_EQ(lost.closed, 1);
  EXPECT_FALSE(view_shown());
  EXPECT_EQ(text_at(1, 1, 13), std::string(1, '\xC9') + std::string(12, '\xCD')) << "the frame is back";
  notice_update();
  EXPECT_EQ(fake::overlay().row, 11);
}

// A network client switches the speaker while the view is shown: the view
// keeps its cells, and the panel shows the switch once it is back.
TEST_F(Views, ASwitchWhileTheViewIsShownDrawsOnlyOnThePanel) {
  std::string before, under_view, on_panel;
  test::type_keys({ch('q'), 0, ch('\x1b'), 0}, [&](int pass) {
    if (pass == 1) before = text_at(65, 13, 5);
    if (pass == 2) switch_speaker(false);
    if (pass == 3) under_view = text_at(65, 13, 5);
    if (pass == 4) on_panel = text_at(65, 13, 5);
  });
  EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_EXIT);
  EXPECT_TRUE(sent(rx, "7F 0B")) << "the speaker was switched off";
  EXPECT_EQ(before, " On  ");
  EXPECT_EQ(under_view, "     ");
  EXPECT_EQ(on_panel, "Muted");
}

// ---- The rows the parts add to the panel's key table ----

int nothing(int) { return 0; }

TEST(PanelKeyRows, APartsRowComesBeforeTheKeyListsAndTheLeaveKeysRows) {
  test::reset_all();
  const int own = PANEL_KEY_ROWS;
  ASSERT_EQ(panel_key_row_count(), own);
  ASSERT_TRUE(add_panel_key_row({{{'Q', "Q", nothing, 0, '+'}}, "a part's view", "part view"}));
  ASSERT_EQ(panel_key_row_count(), own + 1);
  EXPECT_STREQ(panel_key_row(own - 2).keys[0].name, "Q");
  EXPECT_STREQ(panel_key_row(own - 1).keys[0].name, "?");
  EXPECT_STREQ(panel_key_row(own).keys[0].name, "Ctrl-X");
  EXPECT_STREQ(panel_key_row(0).keys[0].name, "F");

  ASSERT_NE(panel_key('+'), nullptr) << "the other code finds the key";
  EXPECT_STREQ(panel_key('+')->name, "Q");
  EXPECT_EQ(panel_key('Z'), nullptr);

  char text[2048];
  key_summary(text, sizeof text, 80);
  std::string summary = text;
  for (size_t at; (at = summary.find('\n')) != std::string::npos;) summary[at] = ' ';
  EXPECT_NE(summary.find("Q part view, ? or F1 the key list over the panel, Ctrl-X leave."),
            std::string::npos)
      << summary;

  // A code the table has already, as a key or as another code, is refused.
  EXPECT_FALSE(add_panel_key_row({{{'W', "W", nothing, 0}}, "taken", "taken"}));
  EXPECT_FALSE(add_panel_key_row({{{'J', "J", nothing, 0, 'Q'}}, "taken", "taken"}));
  EXPECT_FALSE(add_panel_key_row({{{'+', "+", nothing, 0}}, "taken", "taken"}));
  for (int i = 1; i < MAX_PART_KEY_ROWS; ++i)
    EXPECT_TRUE(add_panel_key_row({{{'0' + i, "digit", nothing, 0}}, "digit", "digit"}));
  EXPECT_FALSE(add_panel_key_row({{{'9', "9", nothing, 0}}, "one too many", "one too many"}));
  EXPECT_EQ(panel_key_row_count(), own + MAX_PART_KEY_ROWS);

  panel_keys_reset();
  EXPECT_EQ(panel_key_row_count(), own);
  EXPECT_EQ(panel_key('Q'), nullptr);
}

// The key list over the panel names a part's row with the panel's.
TEST_F(Views, TheKeyListOverThePanelNamesAPartsRow) {
  std::string rows;
  test::type_keys({ch('?'), 0}, [&](int pass) {
    if (pass == 2)
      for (int row = 1; row <= 25; ++row) rows += fake::row_text(row, 6, 40) + "\n";
  });
  EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_EXIT);
  EXPECT_NE(rows.find("Q             the recorder view"), std::string::npos) << rows;
  size_t q = rows.find("Q             the recorder view"), help = rows.find("?  F1");
  EXPECT_LT(q, help) << "before the key list's own row";
}

}  // namespace
}  // namespace qvx
