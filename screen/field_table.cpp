// The panel's global fields. They are defined in this one file so that they
// are constructed in this order; each draws itself as it is made, which is
// why the console works before main.
#include "platform/platform.h"
#include "screen/fields.h"

namespace qvx {

const int mainfields = LIGHT_GREEN;
const int bordercolor = LIGHT_BLUE;

// The table: each field's name, text, column, row and colours, in the order
// of construction.
#define PANEL_FIELDS(X)                                        \
  X(fldFrequency, "", 8, 13, WHITE, BLACK)                     \
  X(fldMode, "", 29, 13, WHITE, BLACK)                         \
  X(lblCTCSS, "", 47, 12, mainfields, BLACK)                   \
  X(fldCTCSS, "", 47, 13, WHITE, BLACK)                        \
  X(lblHz, "Hz", 53, 13, DARK_GREY, BLACK)                     \
  X(fldSpeaker, "", 65, 13, WHITE, BLACK)                      \
  X(fldSignal, "", 11, 16, WHITE, BLACK)                       \
  X(fldVol, "", 26, 16, WHITE, BLACK)                          \
  X(fldSql, "", 37, 16, WHITE, BLACK)                          \
  X(fldLR, "", 30, 16, WHITE, BLACK)                           \
  X(lblDCS, "", 48, 15, mainfields, BLACK)                     \
  X(fldDCS, "", 48, 16, WHITE, BLACK)                          \
  X(fldModulation, "", 65, 16, WHITE, BLACK)                   \
  X(fldSquelch, "", 11, 19, WHITE, BLACK)                      \
  X(fldTape_control, "", 32, 19, WHITE, BLACK)                 \
  X(lblLTR, "AREA GOTO HOME  ID   FREE", 48, 19, WHITE, BLACK) \
  X(fldArea, "", 50, 20, WHITE, BLACK)                         \
  X(fldGoto, "", 54, 20, WHITE, BLACK)                         \
  X(fldHome, "", 59, 20, WHITE, BLACK)                         \
  X(fldId, "", 64, 20, WHITE, BLACK)                           \
  X(fldFree, "", 70, 20, WHITE, BLACK)                         \
  X(fldDTMF, "", 9, 22, WHITE, BLACK)                          \
  X(fldEmulation, "", 15, 24, WHITE, BLACK)                    \
  X(fldStoreScan, "", 43, 24, WHITE, BLACK)                    \
  X(fldFirmVer, "", 49, 9, WHITE, BLACK)                       \
  X(fldTallymeter, "", 65, 9, WHITE, BLACK)

#define MAKE_FIELD(name, ...) Field name(__VA_ARGS__);
PANEL_FIELDS(MAKE_FIELD)
#undef MAKE_FIELD

namespace {

// Spaces in the current colours; every screen of the search and control
// phases keeps background 0 current, so the cells come out black.
void blank(int col, int row, int cells) {
  gotoxy(col, row);
  for (int i = 0; i < cells; ++i) cprintf("%c", ' ');
}

}  // namespace

// Blanks everything inside the frame that a search screen or a control
// panel may have left, before the next one is drawn. The frame, the title
// texts and the status line's spinner and clock stay.
void clr_ol_fields() {
  for (int row = 5; row <= 9; ++row) blank(2, row, 77);    // commands
  for (int row = 11; row <= 20; ++row) blank(2, row, 77);  // readings
  blank(2, 22, 77);                                        // DTMF history
  blank(23, 3, 21);                                        // cellular note
  fldEmulation.Text("");
  fldStoreScan.Text("");
  blank(5, 24, 9);    // "Emulation"
  blank(28, 24, 14);  // "Store and Scan"
  // The memory-zero alert is drawn only when channel 0 is empty, so an old
  // one must not survive into a phase where the channel holds a frequency.
  blank(48, 24, 20);
}

// Each field as the table made it: a new one in its place draws its own
// text, as the table's did before main.
void screen_reset() {
#define REMAKE_FIELD(name, ...) name = Field(__VA_ARGS__);
  PANEL_FIELDS(REMAKE_FIELD)
#undef REMAKE_FIELD
}

}  // namespace qvx
