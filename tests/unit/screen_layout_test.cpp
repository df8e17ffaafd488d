// The control panel as initialize_screen draws it, compared cell by cell.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "control/control.h"
#include "platform/platform.h"
#include "screen/fields.h"
#include "screen/panel.h"
#include "state/receiver.h"
#include "tests/unit/screen_support.h"
#include "tests/unit/support.h"

namespace qvx::test {
namespace {

// Builds the list of texts a given receiver state should put on the panel, then compares it with
// what initialize_screen really drew. A Phase goes two ways: enter copies it into the shared
// receiver globals that the panel is drawn from, and expected_screen works out the texts from it
// separately. expect_screen paints those texts into a grid of its own and walks the console
// against it. Each test calls reset_all first, then sets its state, then draws.
struct Text {
  const char* s;
  int col, row, fg;
};

// Drawn in every control phase.
const Text kFixed[] = {
    {"Controls", 3, 5, 10},
    {"Change Frequency", 13, 5, 13},
    {"Toggle CTCSS/DCS or LTR", 40, 5, 13},
    {"Narrow FM Mode", 13, 6, 13},
    {"Toggle Speaker", 40, 6, 13},
    {"CTRL-X", 3, 7, 7},
    {"Wide FM Mode", 13, 7, 13},
    {"Clear DTMF Buffer", 40, 7, 13},
    {"To Exit", 3, 8, 7},
    {"AM Mode", 13, 8, 13},
    {"Remote/Local Volume Control", 40, 8, 13},
    {"Toggle Tape Relay", 13, 9, 13},
    {"Version:", 40, 9, 2},
    {"Tallymeter:", 53, 9, 2},
    {"Frequency", 10, 12, 10},
    {"Mode", 31, 12, 10},
    {"CTCSS", 47, 12, 10},
    {"Speaker", 64, 12, 10},
    {"Signal Strength", 7, 15, 10},
    {"Volume/Squelch", 26, 15, 10},
    {"Modulation", 63, 15, 10},
    {"-", 9, 16, 15},
    {"dBm", 15, 16, 15},
    {"Squelch Status", 8, 18, 10},
    {"Tape Relay", 28, 18, 10},
    {"DTMF:", 3, 22, 15},
    {"Emulation", 5, 24, 13},
    {"Store and Scan", 28, 24, 13},
};

// One cell that must be in colour 14 instead of its label's colour. The character is kept as well,
// so that a place that no longer fits its label is caught.
struct KeyLetter {
  int col, row;
  char ch;
};
// Places are absolute: 'm' is the second letter of "Emulation", which starts at column 5, so it
// stands at 6. Moving a label in kFixed means moving its entry here too.
const KeyLetter kKeyLetters[] = {{6, 24, 'm'}, {30, 24, 'o'}, {20, 5, 'F'}, {13, 6, 'N'},
                                 {13, 7, 'W'}, {13, 8, 'A'},  {13, 9, 'T'}, {52, 5, '/'},
                                 {47, 6, 'S'}, {46, 7, 'D'},  {40, 8, 'R'}, {47, 8, 'L'}};

struct Phase {
  const char* name;
  int device, scan, memory_zero_empty, speaker, tape, nrz, tallymeter, cellular;
  const char* firmver;
};

// Between them the rows give every two-way setting both of its values. Scan is 16 in one and 1 in
// another, as any nonzero value has to read as "On".
const Phase kPhases[] = {
    {"native DCS, nothing set", DEVICE_NATIVE, 0, 0, 0, 0, NRZ_DCS, 0, 0, "1.0"},
    {"emulation LTR, everything set", DEVICE_EMULATION, 16, 1, 1, 1, NRZ_LTR, 1, 1, "2.4"},
    {"native LTR, cellular, memory zero empty", DEVICE_NATIVE, 0, 1, 0, 1, NRZ_LTR, 0, 1, "1.7"},
    {"emulation DCS, scanning, accessory", DEVICE_EMULATION, 1, 0, 1, 0, NRZ_DCS, 1, 0, "3.1"},
};

// Only sets the globals and draws nothing, so it has to run before initialize_screen.
void enter(const Phase& p) {
  device = p.device;
  scan_mode = p.scan;
  MemoryZeroEmpty = p.memory_zero_empty;
  speaker_control = p.speaker;
  tape_control = p.tape;
  nrz_mode = p.nrz;
  tallymeter_present = p.tallymeter;
  cellular_capable = p.cellular;
  std::snprintf(firmver, sizeof firmver, "%s", p.firmver);
}

std::vector<Text> expected_screen(const Phase& p) {
  std::vector<Text> t(std::begin(kFixed), std::end(kFixed));
  bool dcs = p.nrz == NRZ_DCS;
  // The two blanks after "KT418" leave columns 20 and 21 blank in the grid, so the screen must be
  // blank there too.
  t.push_back({p.device == DEVICE_NATIVE ? "Quorvix" : "KT418  ", 15, 24, 15});
  t.push_back({p.scan ? "On" : "Off", 43, 24, 15});
  if (p.memory_zero_empty) t.push_back({"Memory Zero is Empty", 48, 24, 12});
  t.push_back({p.speaker ? " On " : "Muted", 65, 13, 15});
  t.push_back({p.tape ? "On " : "Off", 32, 19, 15});
  // The selected decoder's label is in 10 and the other in 8.
  t.push_back({"DCS", 48, 15, dcs ? 10 : 8});
  t.push_back({"LTR", 48, 18, dcs ? 8 : 10});
  t.push_back({p.firmver, 49, 9, 15});
  t.push_back({p.tallymeter ? "Installed" : "Not Installed", 65, 9, 15});
  if (p.cellular) t.push_back({"Unit Cellular Capable", 23, 3, 8});
  return t;
}

bool is_key_letter(int col, int row) {
  for (const KeyLetter& k : kKeyLetters)
    if (k.col == col && k.row == row) return true;
  return false;
}

// Every cell of the screen against the expected texts: nothing missing,
// nothing extra, no text over another.
void expect_screen(const std::vector<Text>& texts) {
  // Indexed from 1 like the console, so row 0 and column 0 stay unused.
  char ch[SCREEN_ROWS + 1][SCREEN_COLS + 1];
  // Not initialised: an entry is only read where ch holds a non-blank, and that was written
  // together with its colour.
  int fg[SCREEN_ROWS + 1][SCREEN_COLS + 1];
  std::memset(ch, ' ', sizeof ch);
  for (const Text& t : texts)
    for (int i = 0; t.s[i]; ++i) {
      // A failed ASSERT leaves only this function; the calling test goes on with its next phase.
      ASSERT_EQ(ch[t.row][t.col + i], ' ') << "overlap at " << t.col + i << "," << t.row;
      ch[t.row][t.col + i] = t.s[i];
      fg[t.row][t.col + i] = t.fg;
    }
  for (const KeyLetter& k : kKeyLetters) ASSERT_EQ(ch[k.row][k.col], k.ch) << k.col << "," << k.row;
  for (int row = 1; row <= SCREEN_ROWS; ++row)
    for (int col = 1; col <= SCREEN_COLS; ++col) {
      ASSERT_EQ(seen(col, row, 1)[0], ch[row][col]) << col << "," << row;
      // Blanks have no expected colour, and fg may never have been set for them.
      if (ch[row][col] == ' ') continue;
      int want = is_key_letter(col, row) ? 14 : fg[row][col];
      EXPECT_EQ(screen_fg(col, row), want) << "'" << ch[row][col] << "' at " << col << "," << row;
      EXPECT_EQ(screen_bg(col, row), 0) << col << "," << row;
    }
}

TEST(PanelLayout, DrawsTheWholePanelForEachKindOfPhase) {
  for (const Phase& p : kPhases) {
    SCOPED_TRACE(p.name);
    reset_all();
    enter(p);
    initialize_screen();
    expect_screen(expected_screen(p));
  }
}

// A phase drawn after another, with the search in between, shows nothing of
// the earlier one: no memory-zero alert, no grey "CTCSS", no old values.
TEST(PanelLayout, NextPhaseShowsNothingOfTheLastOne) {
  // All sixteen ordered pairs, a phase followed by itself included.
  for (const Phase& first : kPhases)
    for (const Phase& next : kPhases) {
      SCOPED_TRACE(testing::Message() << first.name << " then " << next.name);
      reset_all();
      enter(first);
      initialize_screen();
      update_display();  // LTR greys "CTCSS"
      textcolor(15);
      clr_ol_fields();
      enter(next);
      initialize_screen();
      expect_screen(expected_screen(next));
      // The stored colour is checked besides the cells, because a later redraw of the label takes
      // its colour from the field.
      EXPECT_EQ(lblCTCSS.fg(), mainfields);
    }
}

// "KT418" ends at column 19, so the "xx" put at 20 and 21 can only vanish if the name's two
// trailing blanks are written.
TEST(PanelLayout, EmulationNameBlanksTheTwoCellsAfterIt) {
  reset_all();
  device = DEVICE_EMULATION;
  gotoxy(20, 24);
  cprintf("%s", "xx");
  initialize_screen();
  EXPECT_EQ(text_at(15, 24, 7), "KT418  ");
  EXPECT_EQ(screen_fg(20, 24), 15);  // written, not merely left
  EXPECT_EQ(screen_fg(21, 24), 15);
}

// Puts "old" where the alert would start. On an empty screen, writing blanks there could not be
// told from writing nothing.
TEST(PanelLayout, MemoryZeroHoldingAFrequencyWritesNothingAtTheAlert) {
  reset_all();
  MemoryZeroEmpty = 0;
  textcolor(3);
  gotoxy(48, 24);
  cprintf("%s", "old");
  initialize_screen();
  EXPECT_TRUE(drawn(48, 24, "old", 3));
}

// A decoder selection other than DCS or LTR leaves both labels as they were.
TEST(PanelLayout, UnknownDecoderLeavesTheLabelColours) {
  // Zero is neither NRZ_DCS nor NRZ_LTR. The DCS label is made grey before the drawing, so a
  // wrongly taken DCS branch would show by turning it to 10.
  reset_all();
  nrz_mode = 0;
  lblDCS.Color(8, 0);
  initialize_screen();
  EXPECT_TRUE(drawn(48, 15, "DCS", 8));
  EXPECT_TRUE(drawn(48, 18, "LTR", 8));
}

}  // namespace
}  // namespace qvx::test
