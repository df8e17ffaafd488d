// The channel view: what its rows show of the lists, its keys (marks,
// saving, scanning, tuning, switching lists), the scanned channel
// highlighted as the scan moves, and a save that fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channels/channels.h"
#include "control/control.h"
#include "link/keys.h"
#include "platform/platform.h"
#include "state/channel_tag.h"
#include "tests/unit/panel_support.h"
#include "tests/unit/scan_support.h"

namespace qvx {
namespace {

using test::ch;
using test::CHIRP_HEADER;
using test::chirp_row;

constexpr uint16_t KEY_F2_BIOS = key::F1 + 0x100;  // the scan code after F1's
constexpr char FIRST[] = "/lists/first.csv";
constexpr char SECOND[] = "/lists/second.csv";

// The rows of the first list, as the file has them.
const std::vector<std::string> FIRST_ROWS = {
    chirp_row({{"Location", "1"}, {"Name", "Simplex"}, {"Frequency", "146.520000"}}),
    chirp_row({{"Location", "2"},
               {"Name", "Club"},
               {"Frequency", "146.550000"},
               {"Tone", "TSQL"},
               {"cToneFreq", "100.0"},
               {"Skip", "P"}}),
    chirp_row({{"Location", "3"},
               {"Name", "Dcs rpt"},
               {"Frequency", "146.580000"},
               {"Tone", "DTCS"},
               {"DtcsCode", "023"}}),
    chirp_row({{"Location", "5"}, {"Name", "Weather"}, {"Frequency", "162.550000"}, {"Skip", "S"}}),
    chirp_row({{"Location", "6"}, {"Name", "Tower"}, {"Frequency", "119.100000"}, {"Mode", "AM"}}),
};

std::string list_text(const std::vector<std::string>& rows) {
  std::string t = CHIRP_HEADER + "\r\n";
  for (const std::string& r : rows) t += r + "\r\n";
  return t;
}

// Columns 1 to 80 of a row, the blanks at its end left off.
std::string shown(int row) {
  std::string r = fake::row_text(row);
  return r.substr(0, r.find_last_not_of(' ') + 1);
}

class ChannelView : public testing::Test {
 protected:
  ChannelView() {
    channels::channels_reset();
    fake::put_file(FIRST, list_text(FIRST_ROWS));
    fake::put_file(SECOND, list_text({chirp_row({{"Location", "40"}, {"Name", "Other"}})}));
    channels::ChannelsOptions o;
    o.lists[0] = FIRST;
    o.lists[1] = SECOND;
    o.list_count = 2;
    char why[64];
    EXPECT_TRUE(channels::channels_prepare(
        o, [](const char* l) { ADD_FAILURE() << l; }, why, sizeof why));
    channels::channels_keys();
    channels::channels_start(o);
  }
  ~ChannelView() override { channels::channels_reset(); }
  test::Reset reset_;
  test::PanelReceiver rx;
};

TEST_F(ChannelView, TheRowsShowTheListsChannelsAndTheirMarks) {
  std::vector<std::string> rows;
  int cursor_bg = -1, other_bg = -1;
  std::string hints;
  test::type_keys({ch('c'), 0}, [&](int pass) {
    if (pass != 2) return;
    for (int r = 1; r <= 8; ++r) rows.push_back(shown(r));
    cursor_bg = screen_bg(10, 3);
    other_bg = screen_bg(10, 4);
    hints = fake::row_text(24, 5, 19);
  });
  EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_EXIT);
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[0], " List 1 of 2: /lists/first.csv (5 channels, 0 refused)");
  EXPECT_EQ(rows[1], "     Ch  Name               Frequency  Mode Tone   L P   Hits  Heard (UTC)");
  EXPECT_EQ(rows[2], "      1  Simplex             146.5200  FM                   0  -");
  EXPECT_EQ(rows[3], "      2  Club                146.5500  FM   100.0    P      0  -");
  EXPECT_EQ(rows[4], "      3  Dcs rpt             146.5800  FM   D023            0  -");
  EXPECT_EQ(rows[5], "      5  Weather             162.5500  FM          L        0  -");
  EXPECT_EQ(rows[6], "      6  Tower               119.1000  AM                   0  -");
  EXPECT_EQ(rows[7], "");
  EXPECT_EQ(cursor_bg, CYAN) << "the cursor on the first channel";
  EXPECT_EQ(other_bg, BLACK);
  EXPECT_EQ(hints, "Enter tune  S s");
}

// L for the run, X for good, P: only X and P are saved, each into its own
// row's Skip field, the rest of the file as it was.
TEST_F(ChannelView, MarksAndASaveOfThem) {
  std::string before_save, file_before_save, after_save, notice;
  test::type_keys({ch('c'), key::DOWN, ch('l'), key::DOWN, ch('x'), key::DOWN, ch('p'), 0, KEY_F2_BIOS, 0, 0},
                  [&](int pass) {
                    if (pass == 8) {
                      before_save = shown(22);
                      file_before_save = fake::file_text(FIRST);
                    }
                    if (pass == 11) {
                      after_save = shown(22);
                      notice = fake::overlay().text;
                    }
                  });
  EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_EXIT);
  EXPECT_NE(before_save.find("marks not saved (F2)"), std::string::npos) << before_save;
  EXPECT_EQ(file_before_save, list_text(FIRST_ROWS)) << "nothing written before a save";
  std::vector<std::string> want = FIRST_ROWS;
  want[2] = chirp_row({{"Location", "3"},
                       {"Name", "Dcs rpt"},
                       {"Frequency", "146.580000"},
                       {"Tone", "DTCS"},
                       {"DtcsCode", "023"},
                       {"Skip", "S"}});
  want[3] = chirp_row({{"Location", "5"}, {"Name", "Weather"}, {"Frequency", "162.550000"}, {"Skip", "P"}});
  EXPECT_EQ(fake::file_text(FIRST), list_text(want)) << "the lockout of the run is not saved";
  EXPECT_EQ(notice, "Saved: 2 marks");
  EXPECT_EQ(after_save.find("not saved"), std::string::npos) << after_save;
}

// A save that cannot be written: a notice with the reason, the file as it
// was, the marks kept for another save.
TEST_F(ChannelView, ASaveThatFailsLeavesTheFileAndSaysWhy) {
  std::string notice, status;
  test::type_keys({ch('c'), ch('x'), 0, KEY_F2_BIOS, 0, 0}, [&](int pass) {
    if (pass == 3) fake::fail_writes("Read-only file system");
    if (pass == 6) {  // F2 acted in pass 5, and pass 6 drew what it left
      notice = fake::overlay().text;
      status = shown(22);
      fake::fail_writes(nullptr);
    }
  });
  EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_EXIT);
  EXPECT_EQ(fake::file_text(FIRST), list_text(FIRST_ROWS));
  EXPECT_NE(notice.find("/lists/first.csv"), std::string::npos) << notice;
  EXPECT_NE(notice.find("Read-only file system"), std::string::npos) << notice;
  EXPECT_NE(status.find("marks not saved (F2)"), std::string::npos) << status;
}

// S scans this list: the channel being scanned is highlighted as it moves
// (the cursor's row aside); S again stops it.
TEST_F(ChannelView, TheScannedChannelIsHighlightedAsTheScanMoves) {
  std::vector<int> highlighted;  // the row in blue after each pass
  int passes_scanning = 0;
  std::vector<uint16_t> keys = {ch('c'), ch('s')};
  for (int i = 0; i < 8; ++i) keys.push_back(0);
  keys.push_back(ch('s'));
  keys.push_back(0);
  keys.push_back(0);
  test::type_keys(keys, [&](int pass) {
    int blue = 0;
    for (int r = 3; r <= 8; ++r)
      if (screen_bg(10, r) == BLUE) blue = r;
    highlighted.push_back(blue);
    if (pass > 4 && pass < 11 && blue) ++passes_scanning;
  });
  EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_EXIT);
  // Channels 2, 3 and 6 (not the locked out 5; 1 is the cursor's row).
  std::vector<int> seen;
  for (int r : highlighted)
    if (r && (seen.empty() || seen.back() != r)) seen.push_back(r);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 3), (std::vector<int>{4, 5, 7}));
  EXPECT_GE(passes_scanning, 4);
  EXPECT_EQ(highlighted.back(), 0) << "stopped: nothing highlighted";
}

// Enter tunes the channel under the cursor, its mode first; back on the
// panel, the scan line names it.
TEST_F(ChannelView, EnterTunesTheChannelAndThePanelNamesIt) {
  std::string panel_line;
  test::type_keys({ch('c'), key::END, ch('\r'), ch('\x1b'), 0, 0}, [&](int pass) {
    if (pass == 6) panel_line = test::text_at(3, 20, 30);
  });
  EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_EXIT);
  std::vector<std::string> sent = rx.sent();
  auto am = std::find(sent.begin(), sent.end(), "06 02");
  ASSERT_NE(am, sent.end());
  ASSERT_NE(am + 1, sent.end());
  EXPECT_EQ(*(am + 1), "05 00 00 10 19 01") << "119.1 MHz after the mode";
  EXPECT_EQ(panel_line, "Channel   Ch 6  Tower" + std::string(9, ' '));
}

TEST_F(ChannelView, TabGoesToTheNextListAndBack) {
  std::string second, back;
  test::type_keys({ch('c'), ch('\t'), 0, key::BACK_TAB, 0}, [&](int pass) {
    if (pass == 3) second = shown(1) + "|" + shown(3);
    if (pass == 5) back = shown(1);
  });
  EXPECT_EQ(Quorvix_direct_frequency_entry(), RC_EXIT);
  EXPECT_EQ(
      second,
      " List 2 of 2: /lists/second.csv (1 channels, 0 refused)|     40  Other               146.5200  FM  "
      "                 0  -");
  EXPECT_EQ(back, " List 1 of 2: /lists/first.csv (5 channels, 0 refused)");
  EXPECT_EQ(channels::current_bank(), 0);
}

}  // namespace
}  // namespace qvx
