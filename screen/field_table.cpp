// The panel's global fields. They are defined in this one file so that they
// are constructed in this order; each draws itself as it is made, which is
// why the console works before main.
#include "platform/platform.h"
#include "screen/fields.h"

namespace qvx {

const int mainfields = 10;
const int bordercolor = 9;

Field fldFrequency("", 8, 13, 15, 0);
Field fldMode("", 29, 13, 15, 0);
Field lblCTCSS("", 47, 12, mainfields, 0);
Field fldCTCSS("", 47, 13, 15, 0);
Field lblHz("Hz", 53, 13, 8, 0);
Field fldSpeaker("", 65, 13, 15, 0);
Field fldSignal("", 11, 16, 15, 0);
Field fldVol("", 26, 16, 15, 0);
Field fldSql("", 37, 16, 15, 0);
Field fldLR("", 30, 16, 15, 0);
Field lblDCS("", 48, 15, mainfields, 0);
Field fldDCS("", 48, 16, 15, 0);
Field fldModulation("", 65, 16, 15, 0);
Field fldSquelch("", 11, 19, 15, 0);
Field fldTape_control("", 32, 19, 15, 0);
Field lblLTR("AREA GOTO HOME  ID   FREE", 48, 19, 15, 0);
Field fldArea("", 50, 20, 15, 0);
Field fldGoto("", 54, 20, 15, 0);
Field fldHome("", 59, 20, 15, 0);
Field fldId("", 64, 20, 15, 0);
Field fldFree("", 70, 20, 15, 0);
Field fldDTMF("", 9, 22, 15, 0);
Field fldEmulation("", 15, 24, 15, 0);
Field fldStoreScan("", 43, 24, 15, 0);
Field fldFirmVer("", 49, 9, 15, 0);
Field fldTallymeter("", 65, 9, 15, 0);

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

}  // namespace qvx
