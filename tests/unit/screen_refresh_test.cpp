// The panel refresh: each value drawn from the shared receiver state, the
// greyed readings without data and the switch between DCS and LTR.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "control/control.h"
#include "platform/platform.h"
#include "screen/fields.h"
#include "screen/panel.h"
#include "state/receiver.h"
#include "tests/unit/screen_support.h"
#include "tests/unit/support.h"

namespace qvx::test {
namespace {

constexpr char ARROW = 24;

template <size_t N>
void set(char (&dst)[N], const char* s) {
  std::strncpy(dst, s, N - 1);
  dst[N - 1] = '\0';
}

// A native receiver in DCS mode, drawn as at the start of a control phase.
void panel() {
  reset_all();
  set(frequency, "0145.5000 MHz");
  set(volume_setting, "12");
  set(squelch_setting, "34");
  set(signal, "087");
  initialize_screen();
}

TEST(PanelRefresh, OpenEntryKeepsTheEditorsTextWhileTheRestUpdates) {
  panel();
  entry = 1;
  gotoxy(8, 13);
  cprintf("%s", "146.2_       ");
  mode = MODE_WFM;
  update_display();
  EXPECT_EQ(seen(8, 13, 13), "146.2_       ");
  EXPECT_EQ(seen(29, 13, 9), "Wide FM  ");
  entry = 0;
  update_display();
  EXPECT_TRUE(drawn(8, 13, "0145.5000 MHz", 15));
}

TEST(PanelRefresh, ModeTextsCoverEachOther) {
  struct {
    int before, now;
    const char* shown;
  } const cases[] = {
      {MODE_NFM, MODE_WFM, "Wide FM  "},
      {MODE_NFM, MODE_AM, "   AM    "},
      {MODE_AM, MODE_NFM, "Narrow FM"},
      {MODE_WFM, 0, "Wide FM  "},  // an unknown mode leaves the name shown
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(testing::Message() << t.before << " -> " << t.now);
    panel();
    mode = t.before;
    update_display();
    mode = t.now;
    update_display();
    EXPECT_EQ(seen(29, 13, 9), t.shown);
  }
}

TEST(PanelRefresh, TwoWayTextsLeaveNoRemnants) {
  panel();
  device = DEVICE_EMULATION;
  audio_status = 0x20;
  volume_squelch_control_status = 0x10;
  update_display();
  EXPECT_EQ(seen(15, 24, 7), "KT418  ");
  EXPECT_TRUE(drawn(65, 16, "Present", 15));
  EXPECT_TRUE(drawn(30, 16, "Remote", 15));
  device = DEVICE_NATIVE;
  audio_status = 0;
  volume_squelch_control_status = 0;
  update_display();
  EXPECT_TRUE(drawn(15, 24, "Quorvix", 15));
  EXPECT_EQ(seen(65, 16, 7), " None  ");
  EXPECT_EQ(seen(30, 16, 6), "Local ");
  device = 0;  // not identified: any identity but the native one is the KT418 set
  update_display();
  EXPECT_EQ(seen(15, 24, 7), "KT418  ");
}

TEST(PanelRefresh, LevelsAndTheArrowUnderTheSelectedOne) {
  struct {
    int remote, indicator;
    char at27, at38;
  } const cases[] = {
      {1, VOLUME_SELECTED, ARROW, ' '},
      {1, SQUELCH_SELECTED, ' ', ARROW},
      {0, VOLUME_SELECTED, ' ', ' '},
      {0, SQUELCH_SELECTED, ' ', ' '},
      {1, 0, 'x', 'x'},  // no level selected: the row is not touched
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(testing::Message() << t.remote << " " << t.indicator);
    panel();
    textcolor(3);
    gotoxy(27, 17);
    cprintf("%c", 'x');
    gotoxy(38, 17);
    cprintf("%c", 'x');
    volume_squelch_control_status = t.remote ? 0x10 : 0;
    volume_squelch_control_indicator = t.indicator;
    update_display();
    EXPECT_TRUE(drawn(26, 16, "12", 15));
    EXPECT_TRUE(drawn(37, 16, "34", 15));
    EXPECT_EQ(screen_cell(27, 17).ch, t.at27);
    EXPECT_EQ(screen_cell(38, 17).ch, t.at38);
    if (t.at27 != 'x') {
      EXPECT_EQ(screen_fg(27, 17), 15);
      EXPECT_EQ(screen_fg(38, 17), 15);
    }
  }
}

TEST(PanelRefresh, ClosedSquelchGreysTheSignalWhateverItHolds) {
  panel();
  squelch_status = 16;
  update_display();
  EXPECT_TRUE(drawn(11, 16, "087", 15));
  EXPECT_TRUE(drawn(11, 19, " Open ", 15));
  squelch_status = 0;
  update_display();
  EXPECT_TRUE(drawn(11, 16, "---", 8));
  EXPECT_TRUE(drawn(11, 19, "Closed", 15));
  squelch_status = 16;
  set(signal, "3");
  update_display();
  EXPECT_EQ(seen(11, 16, 3), "3  ");
  EXPECT_EQ(screen_fg(11, 16), 15);
}

TEST(PanelRefresh, ScanShowsTheSpeakerOnEveryPass) {
  struct {
    int scan, speaker;
    const char* shown;
  } const cases[] = {{1, 4, " On  "}, {1, 0, "Muted"}, {0, 4, "Muted"}};  // scan off: the layout's text stays
  for (const auto& t : cases) {
    SCOPED_TRACE(testing::Message() << t.scan << " " << t.speaker);
    panel();  // drawn with the speaker muted
    scan_mode = t.scan;
    speaker_control = t.speaker;
    update_display();
    EXPECT_TRUE(drawn(65, 13, t.shown, 15));
    EXPECT_STREQ(fldSpeaker.text(), "Muted");
  }
}

TEST(PanelRefresh, DcsLayoutWithAndWithoutData) {
  panel();
  nrz_mode = NRZ_LTR;
  nrz_active = 1;
  set(ltr_area, "1");
  set(ltr_goto, "05");
  set(ltr_home, "12");
  set(ltr_id, "123");
  set(ltr_free, "07");
  update_display();
  nrz_mode = NRZ_DCS;
  nrz_active = 0;
  update_display();
  EXPECT_TRUE(drawn(47, 13, "-----", 8));
  EXPECT_TRUE(drawn(53, 13, "Hz", 8));
  EXPECT_TRUE(drawn(48, 16, "---", 8));
  EXPECT_EQ(seen(48, 19, 25), std::string(25, ' '));
  EXPECT_EQ(seen(50, 20, 23), std::string(23, ' '));

  ctcss_active = 1;
  set(ctcss, "088.5");
  nrz_active = 1;
  set(dcs, "023");
  update_display();
  EXPECT_TRUE(drawn(47, 13, "088.5", 15));
  EXPECT_TRUE(drawn(53, 13, "Hz", 15));
  EXPECT_TRUE(drawn(48, 16, "023", 15));
}

TEST(PanelRefresh, LtrLayoutAlternatingDataAndNone) {
  panel();
  update_display();  // DCS first: tone dashes and DCS dashes on the panel
  nrz_mode = NRZ_LTR;
  set(ltr_area, "1");
  set(ltr_goto, "05");
  set(ltr_home, "12");
  set(ltr_id, "123");
  set(ltr_free, "07");
  for (int active : {1, 0, 1, 0}) {
    SCOPED_TRACE(active);
    nrz_active = active;
    update_display();
    int fg = active ? 15 : 8;
    EXPECT_TRUE(drawn(50, 20, active ? "1" : "-", fg));
    EXPECT_TRUE(drawn(54, 20, active ? "05" : "--", fg));
    EXPECT_TRUE(drawn(59, 20, active ? "12" : "--", fg));
    EXPECT_TRUE(drawn(64, 20, active ? "123" : "---", fg));
    EXPECT_TRUE(drawn(70, 20, active ? "07" : "--", fg));
    EXPECT_TRUE(drawn(48, 19, "AREA GOTO HOME  ID   FREE", 15));
    EXPECT_EQ(seen(48, 16, 3), "   ");    // no DCS code
    EXPECT_EQ(seen(47, 13, 5), "     ");  // no tone
    EXPECT_TRUE(drawn(47, 12, "CTCSS", 8));
    EXPECT_TRUE(drawn(53, 13, "Hz", 8));  // no tone in LTR: "Hz" keeps its colour
  }
  EXPECT_EQ(lblCTCSS.fg(), 8);
}

// The tone is drawn and erased again in the same pass: in LTR mode its place
// stays blank while "Hz" turns white.
TEST(PanelRefresh, LtrWithAToneShowsOnlyHz) {
  panel();
  nrz_mode = NRZ_LTR;
  ctcss_active = 1;
  set(ctcss, "100.0");
  update_display();
  EXPECT_EQ(seen(47, 13, 5), "     ");
  EXPECT_TRUE(drawn(53, 13, "Hz", 15));
  ctcss_active = 0;  // no tone in LTR mode: "Hz" is left as it is
  update_display();
  EXPECT_TRUE(drawn(53, 13, "Hz", 15));
}

TEST(PanelRefresh, UnknownDecoderLeavesTheDecoderArea) {
  panel();
  nrz_active = 1;
  set(dcs, "023");
  ctcss_active = 1;
  set(ctcss, "088.5");
  update_display();
  nrz_mode = 0;
  set(dcs, "754");
  nrz_active = 0;
  ctcss_active = 0;
  update_display();
  EXPECT_TRUE(drawn(48, 16, "023", 15));
  EXPECT_TRUE(drawn(47, 13, "088.5", 15));
  EXPECT_TRUE(drawn(53, 13, "Hz", 15));
  EXPECT_EQ(seen(48, 19, 25), std::string(25, ' '));
}

TEST(PanelRefresh, DtmfHistoryInWhiteFromColumnNine) {
  panel();
  nrz_mode = NRZ_LTR;  // the pass ends on grey dashes before the history
  std::string full;
  for (int i = 0; i < DTMF_HISTORY; ++i) full.push_back("0123456789*# "[i % 13]);
  set(dtmf_buffer, full.c_str());
  gotoxy(78, 22);
  cprintf("%c", 'x');
  update_display();
  EXPECT_TRUE(drawn(9, 22, full.c_str(), 15));
  EXPECT_EQ(screen_cell(78, 22).ch, 'x');  // 69 characters end at column 77

  std::memset(dtmf_buffer, 0, sizeof dtmf_buffer);
  update_display();  // an empty history writes nothing
  EXPECT_TRUE(drawn(9, 22, full.c_str(), 15));
  EXPECT_STREQ(fldDTMF.text(), "");
}

}  // namespace
}  // namespace qvx::test
