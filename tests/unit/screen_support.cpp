// Screen helpers shared by the screen tests.
#include "tests/unit/screen_support.h"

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

}  // namespace qvx::test
