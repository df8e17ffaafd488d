// The panel's global fields and the blanking between control phases.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "screen/fields.h"
#include "tests/unit/screen_support.h"
#include "tests/unit/support.h"

namespace qvx::test {

namespace {

// Where each global field stands. Their texts and colours change as the
// panel runs (and the screen tests put them back), so only the places and
// the one field that nothing rewrites are checked here.
struct TableRow {
  // Points at the global itself, so the checks read the field as it is when the test runs.
  const Field* f;
  const char* name;
  int col, row;
};

// The five LTR values on row 20 stand under the heading on row 19: "AREA" covers columns 48 to 51
// and its value is at 50, "GOTO" covers 53 to 56 and its value is at 54.
const TableRow kTable[] = {
    {&fldFrequency, "fldFrequency", 8, 13},
    {&fldMode, "fldMode", 29, 13},
    {&lblCTCSS, "lblCTCSS", 47, 12},
    {&fldCTCSS, "fldCTCSS", 47, 13},
    {&lblHz, "lblHz", 53, 13},
    {&fldSpeaker, "fldSpeaker", 65, 13},
    {&fldSignal, "fldSignal", 11, 16},
    {&fldVol, "fldVol", 26, 16},
    {&fldSql, "fldSql", 37, 16},
    {&fldLR, "fldLR", 30, 16},
    {&lblDCS, "lblDCS", 48, 15},
    {&fldDCS, "fldDCS", 48, 16},
    {&fldModulation, "fldModulation", 65, 16},
    {&fldSquelch, "fldSquelch", 11, 19},
    {&fldTape_control, "fldTape_control", 32, 19},
    {&lblLTR, "lblLTR", 48, 19},
    {&fldArea, "fldArea", 50, 20},
    {&fldGoto, "fldGoto", 54, 20},
    {&fldHome, "fldHome", 59, 20},
    {&fldId, "fldId", 64, 20},
    {&fldFree, "fldFree", 70, 20},
    {&fldDTMF, "fldDTMF", 9, 22},
    {&fldEmulation, "fldEmulation", 15, 24},
    {&fldStoreScan, "fldStoreScan", 43, 24},
    {&fldFirmVer, "fldFirmVer", 49, 9},
    {&fldTallymeter, "fldTallymeter", 65, 9},
};

TEST(FieldTable, EveryGlobalFieldHasItsPlace) {
  reset_all();
  EXPECT_EQ(mainfields, 10);
  EXPECT_EQ(bordercolor, 9);
  for (const TableRow& r : kTable) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.f->x(), r.col);
    EXPECT_EQ(r.f->y(), r.row);
    EXPECT_EQ(r.f->bg(), 0);
  }
  EXPECT_STREQ(lblLTR.text(), "AREA GOTO HOME  ID   FREE");
  EXPECT_EQ(lblLTR.fg(), 15);
}

// Rows and column ranges that clr_ol_fields blanks.
struct Area {
  // Both ends of the range belong to it.
  int row, from, to;
};
// Rows 10, 21 and 23 are absent and must stay untouched. Row 24 is split by text: 15 to 21 is the
// seven cells of "KT418  ", 43 to 45 is "Off", and the gaps between, such as column 14, keep what
// they held.
const Area kBlanked[] = {
    {5, 2, 78},   {6, 2, 78},   {7, 2, 78},   {8, 2, 78},   {9, 2, 78},  {11, 2, 78},
    {12, 2, 78},  {13, 2, 78},  {14, 2, 78},  {15, 2, 78},  {16, 2, 78}, {17, 2, 78},
    {18, 2, 78},  {19, 2, 78},  {20, 2, 78},  {22, 2, 78},  {3, 23, 43}, {24, 5, 13},
    {24, 15, 21}, {24, 28, 41}, {24, 43, 45}, {24, 48, 67},
};

bool blanked(int col, int row) {
  for (const Area& a : kBlanked)
    if (a.row == row && col >= a.from && col <= a.to) return true;
  return false;
}

// Fills the whole screen with 'X' first, so a cell cleared by mistake shows up as clearly as one
// that was missed.
TEST(ClearPanel, BlanksThePanelAreasAndLeavesFrameTitleAndStatusLine) {
  reset_all();
  textcolor(7);
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    gotoxy(1, row);
    for (int col = 1; col <= SCREEN_COLS; ++col) cprintf("%c", 'X');
  }
  // Both fields need a text beforehand, or the checks for empty texts at the end would prove
  // nothing. These two fill their ranges in kBlanked exactly.
  fldEmulation.Text("KT418  ");
  fldStoreScan.Text("Off");
  textcolor(15);
  textbackground(0);

  clr_ol_fields();

  for (int row = 1; row <= SCREEN_ROWS; ++row)
    for (int col = 1; col <= SCREEN_COLS; ++col) {
      SCOPED_TRACE(testing::Message() << col << "," << row);
      if (blanked(col, row)) {
        // seen also takes a character in its own background colour for a blank, so hiding a text
        // counts as clearing it.
        EXPECT_EQ(seen(col, row, 1), " ");
        EXPECT_EQ(screen_bg(col, row), 0);
      } else {
        EXPECT_EQ(screen_cell(col, row).ch, 'X');
      }
    }
  // The stored texts must go too, or a later Show would bring the old values back.
  EXPECT_STREQ(fldEmulation.text(), "");
  EXPECT_STREQ(fldStoreScan.text(), "");
}

}  // namespace
}  // namespace qvx::test
