// The panel's global fields and the blanking between control phases. Also
// holds the screen helpers the other screen tests share.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "screen/fields.h"
#include "tests/unit/support.h"

namespace qvx::test {

// What a person sees: a character drawn in its own background colour (the
// black on black of Field::Remove) or never drawn reads as a blank.
std::string seen(int col, int row, int len) {
  std::string s;
  for (int c = col; c < col + len; ++c) {
    const Cell& cell = screen_cell(c, row);
    bool hidden = cell.ch == 0 || (screen_fg(c, row) & 0x0F) == screen_bg(c, row);
    s.push_back(hidden ? ' ' : static_cast<char>(cell.ch));
  }
  return s;
}

// `text` is visible at col,row, its non-blank cells in `fg` on black.
::testing::AssertionResult drawn(int col, int row, const char* text, int fg) {
  std::string want(text);
  std::string got = seen(col, row, static_cast<int>(want.size()));
  if (got != want)
    return ::testing::AssertionFailure()
           << "at " << col << "," << row << " '" << got << "' instead of '" << want << "'";
  for (int i = 0; i < static_cast<int>(want.size()); ++i) {
    if (want[i] == ' ') continue;
    if (screen_fg(col + i, row) != fg || screen_bg(col + i, row) != 0)
      return ::testing::AssertionFailure()
             << "'" << want[i] << "' at " << col + i << "," << row << " in " << screen_fg(col + i, row)
             << " on " << screen_bg(col + i, row) << ", not " << fg << " on 0";
  }
  return ::testing::AssertionSuccess();
}

// The global fields keep their texts and colours across tests as across
// control phases: put back the table state of everything the panel writes,
// then start from a clean console and clean globals.
void reset_screen() {
  struct {
    Field* f;
    int fg;
  } const recoloured[] = {{&lblCTCSS, mainfields}, {&fldCTCSS, 15}, {&lblHz, 8},    {&fldSignal, 15},
                          {&lblDCS, mainfields},   {&fldDCS, 15},   {&fldArea, 15}, {&fldGoto, 15},
                          {&fldHome, 15},          {&fldId, 15},    {&fldFree, 15}};
  for (const auto& r : recoloured) r.f->Color(r.fg, 0);
  Field* const texted[] = {&fldFrequency, &fldMode,       &lblCTCSS,   &fldCTCSS,        &fldSpeaker,
                           &fldSignal,    &fldVol,        &fldSql,     &fldLR,           &lblDCS,
                           &fldDCS,       &fldModulation, &fldSquelch, &fldTape_control, &fldArea,
                           &fldGoto,      &fldHome,       &fldId,      &fldFree,         &fldDTMF,
                           &fldEmulation, &fldStoreScan,  &fldFirmVer, &fldTallymeter};
  for (Field* f : texted) f->Text("");
  reset_all();
}

namespace {

struct TableRow {
  const Field* f;
  const char* name;
  const char* text;
  int col, row, fg;
};

const TableRow kTable[] = {
    {&fldFrequency, "fldFrequency", "", 8, 13, 15},
    {&fldMode, "fldMode", "", 29, 13, 15},
    {&lblCTCSS, "lblCTCSS", "", 47, 12, 10},
    {&fldCTCSS, "fldCTCSS", "", 47, 13, 15},
    {&lblHz, "lblHz", "Hz", 53, 13, 8},
    {&fldSpeaker, "fldSpeaker", "", 65, 13, 15},
    {&fldSignal, "fldSignal", "", 11, 16, 15},
    {&fldVol, "fldVol", "", 26, 16, 15},
    {&fldSql, "fldSql", "", 37, 16, 15},
    {&fldLR, "fldLR", "", 30, 16, 15},
    {&lblDCS, "lblDCS", "", 48, 15, 10},
    {&fldDCS, "fldDCS", "", 48, 16, 15},
    {&fldModulation, "fldModulation", "", 65, 16, 15},
    {&fldSquelch, "fldSquelch", "", 11, 19, 15},
    {&fldTape_control, "fldTape_control", "", 32, 19, 15},
    {&lblLTR, "lblLTR", "AREA GOTO HOME  ID   FREE", 48, 19, 15},
    {&fldArea, "fldArea", "", 50, 20, 15},
    {&fldGoto, "fldGoto", "", 54, 20, 15},
    {&fldHome, "fldHome", "", 59, 20, 15},
    {&fldId, "fldId", "", 64, 20, 15},
    {&fldFree, "fldFree", "", 70, 20, 15},
    {&fldDTMF, "fldDTMF", "", 9, 22, 15},
    {&fldEmulation, "fldEmulation", "", 15, 24, 15},
    {&fldStoreScan, "fldStoreScan", "", 43, 24, 15},
    {&fldFirmVer, "fldFirmVer", "", 49, 9, 15},
    {&fldTallymeter, "fldTallymeter", "", 65, 9, 15},
};

TEST(FieldTable, EveryGlobalFieldHasItsPlaceColourAndText) {
  reset_screen();
  EXPECT_EQ(mainfields, 10);
  EXPECT_EQ(bordercolor, 9);
  for (const TableRow& r : kTable) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.f->x(), r.col);
    EXPECT_EQ(r.f->y(), r.row);
    EXPECT_EQ(r.f->fg(), r.fg);
    EXPECT_EQ(r.f->bg(), 0);
    EXPECT_STREQ(r.f->text(), r.text);
  }
}

// Rows and column ranges that clr_ol_fields blanks.
struct Area {
  int row, from, to;
};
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

TEST(ClearPanel, BlanksThePanelAreasAndLeavesFrameTitleAndStatusLine) {
  reset_screen();
  textcolor(7);
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    gotoxy(1, row);
    for (int col = 1; col <= SCREEN_COLS; ++col) cprintf("%c", 'X');
  }
  fldEmulation.Text("KT418  ");
  fldStoreScan.Text("Off");
  textcolor(15);
  textbackground(0);

  clr_ol_fields();

  for (int row = 1; row <= SCREEN_ROWS; ++row)
    for (int col = 1; col <= SCREEN_COLS; ++col) {
      SCOPED_TRACE(testing::Message() << col << "," << row);
      if (blanked(col, row)) {
        EXPECT_EQ(seen(col, row, 1), " ");
        EXPECT_EQ(screen_bg(col, row), 0);
      } else {
        EXPECT_EQ(screen_cell(col, row).ch, 'X');
      }
    }
  EXPECT_STREQ(fldEmulation.text(), "");
  EXPECT_STREQ(fldStoreScan.text(), "");
}

}  // namespace
}  // namespace qvx::test
