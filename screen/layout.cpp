// The fixed part of the control panel, drawn once per control phase: the
// command hints with their key letters in yellow, the reading labels and
// the values that the refresh does not rewrite.
#include "state/receiver.h"
#include "state/session.h"
#include "screen/console_text.h"
#include "screen/fields.h"
#include "screen/panel.h"

namespace qvx {

namespace {

constexpr int KEY_LETTER = YELLOW;
constexpr int HINT = LIGHT_MAGENTA;
constexpr int LABEL_GREY = DARK_GREY;

void draw_status_line() {
  Field lblEmulation("Emulation", 5, 24, HINT, 0);
  lblEmulation.Highlight('m', KEY_LETTER);
  if (device == DEVICE_NATIVE) fldEmulation.Text("Quorvix");
  if (device == DEVICE_EMULATION) fldEmulation.Text("KT418  ");
  Field lblStoreScan("Store and Scan", 28, 24, HINT, 0);
  lblStoreScan.Highlight('o', KEY_LETTER);
  fldStoreScan.Text(scan_mode ? "On" : "Off");
  Field fldMemoryZeroAlert("", 48, 24, LIGHT_RED, 0);
  fldMemoryZeroAlert.Text(MemoryZeroEmpty ? "Memory Zero is Empty" : "");
}

void draw_command_hints() {
  Field lblControls("Controls", 3, 5, LIGHT_GREEN, 0);
  Field lblExit1("CTRL-X", 3, 7, LIGHT_GREY, 0);
  Field lblExit2("To Exit", 3, 8, LIGHT_GREY, 0);
  Field lblChng_freq("Change Frequency", 13, 5, HINT, 0);
  lblChng_freq.Highlight('F', KEY_LETTER);
  Field lblNarrow_FM("Narrow FM Mode", 13, 6, HINT, 0);
  lblNarrow_FM.Highlight('N', KEY_LETTER);
  Field lblWide_FM("Wide FM Mode", 13, 7, HINT, 0);
  lblWide_FM.Highlight('W', KEY_LETTER);
  Field lblAM("AM Mode", 13, 8, HINT, 0);
  lblAM.Highlight('A', KEY_LETTER);
  Field lblRelayToggle("Toggle Tape Relay", 13, 9, HINT, 0);
  lblRelayToggle.Highlight('T', KEY_LETTER);
  Field lblToggle_CTCSS("Toggle CTCSS/DCS or LTR", 40, 5, HINT, 0);
  lblToggle_CTCSS.Highlight('/', KEY_LETTER);
  Field lblToggle_speaker("Toggle Speaker", 40, 6, HINT, 0);
  lblToggle_speaker.Highlight('S', KEY_LETTER);
  Field lblClear_DTMF("Clear DTMF Buffer", 40, 7, HINT, 0);
  lblClear_DTMF.Highlight('D', KEY_LETTER);
  Field lblVolCtl("Remote/Local Volume Control", 40, 8, HINT, 0);
  lblVolCtl.Highlight('R', KEY_LETTER);
  lblVolCtl.Highlight('L', KEY_LETTER);
  Field lblFirmVer("Version:", 40, 9, GREEN, 0);
  Field lblTallymeter("Tallymeter:", 53, 9, GREEN, 0);
}

// The label of the decoder in use is light green, the other dark grey.
void colour_decoder_labels(Field& lblLTR) {
  if (nrz_mode == NRZ_DCS) {
    lblLTR.Color(LABEL_GREY, 0);
    lblDCS.Color(mainfields, 0);
  } else if (nrz_mode == NRZ_LTR) {
    lblLTR.Color(mainfields, 0);
    lblDCS.Color(LABEL_GREY, 0);
  }
}

void draw_readings() {
  Field lblFrequency("Frequency", 10, 12, mainfields, 0);
  // An earlier LTR phase may have left the label grey; the refresh greys it
  // again while LTR is selected.
  lblCTCSS.Color(mainfields, 0);
  lblCTCSS.Text("CTCSS");
  Field lblMode("Mode", 31, 12, mainfields, 0);
  Field lblSpeaker("Speaker", 64, 12, mainfields, 0);
  Field lblSignal("Signal Strength", 7, 15, mainfields, 0);
  Field lblSigdBm("-", 9, 16, WHITE, 0);
  Field lblSigdBm2("dBm", 15, 16, WHITE, 0);
  Field lblVolSql("Volume/Squelch", 26, 15, mainfields, 0);
  lblDCS.Text("DCS");
  Field lblModulation("Modulation", 63, 15, mainfields, 0);
  Field lblSquelch("Squelch Status", 8, 18, mainfields, 0);
  Field lblRelay("Tape Relay", 28, 18, mainfields, 0);
  Field lblLTR("LTR", 48, 18, LABEL_GREY, 0);
  Field lblDTMF("DTMF:", 3, 22, WHITE, 0);
  fldSpeaker.Text(speaker_control ? " On " : "Muted");
  fldTape_control.Text(tape_control ? "On " : "Off");
  colour_decoder_labels(lblLTR);
}

}  // namespace

void initialize_screen() {
  draw_status_line();
  draw_command_hints();
  draw_readings();
  fldFirmVer.Text(firmver);
  fldTallymeter.Text(tallymeter_present ? "Installed" : "Not Installed");
  if (cellular_capable) Field lblCellularCapable("Unit Cellular Capable", 23, 3, LABEL_GREY, 0);
}

}  // namespace qvx
