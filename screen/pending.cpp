// Placeholder definitions until the screen lands; replaced file by file.
#include "screen/fields.h"
#include "screen/panel.h"
namespace qvx {
// Accepts 0 to 15 and the same sixteen values with 128 added: 10 and 138 pass, 16 and 127 do not.
bool valid_colour(int c) { return (c >= 0 && c <= 15) || (c >= 128 && c <= 143); }
// The arguments are dropped; position and colours are zero whatever the caller passes.
Field::Field(const char*, int, int, int, int) : incoming{}, fgcolor(0), bgcolor(0), x_location(0), y_location(0) {}
Field::~Field() {}
void Field::Show() {}
void Field::Remove() {}
void Field::Text(const char*) {}
void Field::Color(int, int) {}
void Field::Highlight(char, int) {}
int Field::find_highlight_character(char) { return NOT_FOUND; }
void Field::copy_text(const char*) {}
const int mainfields = 10;
const int bordercolor = 9;
// Objects in one file are constructed in the order of their definitions, so this list must keep
// the order given in fields.h.
Field fldFrequency("", 8, 13, 15, 0), fldMode("", 29, 13, 15, 0), lblCTCSS("", 47, 12, 10, 0),
    fldCTCSS("", 47, 13, 15, 0), lblHz("Hz", 53, 13, 8, 0), fldSpeaker("", 65, 13, 15, 0),
    fldSignal("", 11, 16, 15, 0), fldVol("", 26, 16, 15, 0), fldSql("", 37, 16, 15, 0), fldLR("", 30, 16, 15, 0),
    lblDCS("", 48, 15, 10, 0), fldDCS("", 48, 16, 15, 0), fldModulation("", 65, 16, 15, 0),
    fldSquelch("", 11, 19, 15, 0), fldTape_control("", 32, 19, 15, 0),
    lblLTR("AREA GOTO HOME  ID   FREE", 48, 19, 15, 0), fldArea("", 50, 20, 15, 0), fldGoto("", 54, 20, 15, 0),
    fldHome("", 59, 20, 15, 0), fldId("", 64, 20, 15, 0), fldFree("", 70, 20, 15, 0), fldDTMF("", 9, 22, 15, 0),
    fldEmulation("", 15, 24, 15, 0), fldStoreScan("", 43, 24, 15, 0), fldFirmVer("", 49, 9, 15, 0),
    fldTallymeter("", 65, 9, 15, 0);
void clr_ol_fields() {}
void initialize_screen() {}
void update_display() {}
}  // namespace qvx
