// The panel's 26 global fields, constructed before main in this order, and
// the blanking of the panel areas between control phases.
#pragma once

#include "screen/field.h"

namespace qvx {

extern const int mainfields;   // colour of the panel's reading labels (light green)
extern const int bordercolor;  // colour of the frame (light blue)
// The "LTR" label over the LTR data: drawn with the panel, recoloured by the
// D key; not one of the global fields (lblLTR is the LTR data's heading).
constexpr int LTR_LABEL_COL = 48, LTR_LABEL_ROW = 18;

extern Field fldFrequency;
extern Field fldMode;
extern Field lblCTCSS;
extern Field fldCTCSS;
extern Field lblHz;
extern Field fldSpeaker;
extern Field fldSignal;
extern Field fldVol;
extern Field fldSql;
extern Field fldLR;
extern Field lblDCS;
extern Field fldDCS;
extern Field fldModulation;
extern Field fldSquelch;
extern Field fldTape_control;
extern Field lblLTR;
extern Field fldArea;
extern Field fldGoto;
extern Field fldHome;
extern Field fldId;
extern Field fldFree;
extern Field fldDTMF;
extern Field fldEmulation;
extern Field fldStoreScan;
extern Field fldFirmVer;
extern Field fldTallymeter;

void clr_ol_fields();
// Every field back to its table state, for the tests and fuzz targets.
void screen_reset();

}  // namespace qvx
