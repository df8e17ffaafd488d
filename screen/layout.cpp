// The fixed part of the control panel, drawn once per control phase: the
// command hints with their key letters in yellow, the reading labels and
// the values that the refresh does not rewrite.
#include "screen/console_text.h"
#include "screen/fields.h"
#include "screen/panel.h"
#include "state/receiver.h"
#include "state/session.h"

namespace qvx {

namespace {

// Labels left at HINT or another colour by one drawing are locals; only fields declared in
// fields.h can be recoloured from another function.
constexpr int KEY_LETTER = YELLOW;
constexpr int HINT = LIGHT_MAGENTA;
constexpr int LABEL_GREY = DARK_GREY;

// The two labels end with this function, while fldEmulation and fldStoreScan are global and can be
// rewritten later.
void draw_status_line() {
  Field lblEmulation("Emulation", 5, 24, HINT, BLACK);
  lblEmulation.Highlight('m', KEY_LETTER);
  if (device == DEVICE_NATIVE) fldEmulation.Text("Quorvix");
  // Padded to the seven characters of the other name, so both fill the same places.
  if (device == DEVICE_EMULATION) fldEmulation.Text("KT418  ");
  Field lblStoreScan("Store and Scan", 28, 24, HINT, BLACK);
  lblStoreScan.Highlight('o', KEY_LETTER);
  fldStoreScan.Text(scan_mode ? "On" : "Off");
  // Decided once per drawing from MemoryZeroEmpty; the refresh does not touch this place.
  Field fldMemoryZeroAlert("", 48, 24, LIGHT_RED, BLACK);
  fldMemoryZeroAlert.Text(MemoryZeroEmpty ? "Memory Zero is Empty" : "");
}

void draw_command_hints() {
  Field lblControls("Controls", 3, 5, LIGHT_GREEN, BLACK);
  Field lblExit1("CTRL-X", 3, 7, LIGHT_GREY, BLACK);
  Field lblExit2("To Exit", 3, 8, LIGHT_GREY, BLACK);
  Field lblChng_freq("Change Frequency", 13, 5, HINT, BLACK);
  lblChng_freq.Highlight('F', KEY_LETTER);
  Field lblNarrow_FM("Narrow FM Mode", 13, 6, HINT, BLACK);
  lblNarrow_FM.Highlight('N', KEY_LETTER);
  Field lblWide_FM("Wide FM Mode", 13, 7, HINT, BLACK);
  lblWide_FM.Highlight('W', KEY_LETTER);
  Field lblAM("AM Mode", 13, 8, HINT, BLACK);
  lblAM.Highlight('A', KEY_LETTER);
  Field lblRelayToggle("Toggle Tape Relay", 13, 9, HINT, BLACK);
  lblRelayToggle.Highlight('T', KEY_LETTER);
  Field lblToggle_CTCSS("Toggle CTCSS/DCS or LTR", 40, 5, HINT, BLACK);
  lblToggle_CTCSS.Highlight('/', KEY_LETTER);
  Field lblToggle_speaker("Toggle Speaker", 40, 6, HINT, BLACK);
  lblToggle_speaker.Highlight('S', KEY_LETTER);
  Field lblClear_DTMF("Clear DTMF Buffer", 40, 7, HINT, BLACK);
  lblClear_DTMF.Highlight('D', KEY_LETTER);
  Field lblVolCtl("Remote/Local Volume Control", 40, 8, HINT, BLACK);
  // One label carries two keys, R for Remote and L for Local, hence two calls.
  lblVolCtl.Highlight('R', KEY_LETTER);
  lblVolCtl.Highlight('L', KEY_LETTER);
  // The value follows one blank after its label: 40 plus the 8 characters of "Version:" is 48, and
  // fldFirmVer starts at 49. That leaves it four columns before the next label at 53.
  Field lblFirmVer("Version:", 40, 9, GREEN, BLACK);
  Field lblTallymeter("Tallymeter:", 53, 9, GREEN, BLACK);
}

// The label of the decoder in use is light green, the other dark grey.
void colour_decoder_labels(Field& lblLTR) {
  // lblLTR is the parameter here and hides the global field of that name, while lblDCS is the
  // global. Any other nrz_mode leaves both colours alone.
  if (nrz_mode == NRZ_DCS) {
    lblLTR.Color(LABEL_GREY, BLACK);
    lblDCS.Color(mainfields, BLACK);
  } else if (nrz_mode == NRZ_LTR) {
    lblLTR.Color(mainfields, BLACK);
    lblDCS.Color(LABEL_GREY, BLACK);
  }
}

void draw_readings() {
  Field lblFrequency("Frequency", 10, 12, mainfields, BLACK);
  // An earlier LTR phase may have left the label grey; the refresh greys it
  // again while LTR is selected.
  lblCTCSS.Color(mainfields, BLACK);
  lblCTCSS.Text("CTCSS");
  Field lblMode("Mode", 31, 12, mainfields, BLACK);
  Field lblSpeaker("Speaker", 64, 12, mainfields, BLACK);
  Field lblSignal("Signal Strength", 7, 15, mainfields, BLACK);
  // The sign and the unit are fixed; the refresh rewrites only fldSignal between them, at column
  // 11, because the strength is kept without its minus.
  Field lblSigdBm("-", 9, 16, WHITE, BLACK);
  Field lblSigdBm2("dBm", 15, 16, WHITE, BLACK);
  Field lblVolSql("Volume/Squelch", 26, 15, mainfields, BLACK);
  lblDCS.Text("DCS");
  Field lblModulation("Modulation", 63, 15, mainfields, BLACK);
  Field lblSquelch("Squelch Status", 8, 18, mainfields, BLACK);
  Field lblRelay("Tape Relay", 28, 18, mainfields, BLACK);
  Field lblLTR("LTR", LTR_LABEL_COL, LTR_LABEL_ROW, LABEL_GREY, BLACK);
  Field lblDTMF("DTMF:", 3, 22, WHITE, BLACK);
  // Both values are needed here: the refresh leaves the tape relay alone and writes the speaker
  // place only while scan_mode is set.
  fldSpeaker.Text(speaker_control ? " On " : "Muted");
  fldTape_control.Text(tape_control ? "On " : "Off");
  colour_decoder_labels(lblLTR);
}

}  // namespace

void initialize_screen() {
  draw_status_line();
  draw_command_hints();
  draw_readings();
  // These two values are not part of the refresh, so a change in them shows only after the next
  // call.
  fldFirmVer.Text(firmver);
  fldTallymeter.Text(tallymeter_present ? "Installed" : "Not Installed");
  if (cellular_capable) Field lblCellularCapable("Unit Cellular Capable", 23, 3, LABEL_GREY, BLACK);
}

}  // namespace qvx
