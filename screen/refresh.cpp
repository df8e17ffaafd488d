// The panel refresh, once per polling pass: every value is rewritten from
// the shared receiver state. Readings without data are dark grey dashes.
#include "platform/platform.h"
#include "screen/console_text.h"
#include "screen/fields.h"
#include "screen/panel.h"
#include "state/receiver.h"
#include "state/session.h"

namespace qvx {

namespace {

constexpr int DATA = WHITE;
constexpr int NO_DATA = DARK_GREY;
constexpr char ARROW = 24;  // code page 437 up arrow

void show(Field& f, int colour, const char* text) {
  f.Color(colour, BLACK);
  f.Text(text);
}

void show_mode() {
  if (mode == MODE_NFM) fldMode.Text("Narrow FM");
  if (mode == MODE_WFM) fldMode.Text("Wide FM");
  if (mode == MODE_AM) fldMode.Text("   AM    ");
}

// The arrow under a level: below its second digit.
void under(const Field& level, char c) { put_char(level.x() + 1, level.y() + 1, c); }

// The arrow stands under the level that the arrow keys adjust; it is drawn
// in the white that fldSql has just left current.
void show_levels() {
  fldVol.Text(volume_setting);
  fldSql.Text(squelch_setting);
  if (volume_squelch_control_status && volume_squelch_control_indicator == VOLUME_SELECTED) {
    under(fldVol, ARROW);
    under(fldSql, ' ');
  } else if (volume_squelch_control_status && volume_squelch_control_indicator == SQUELCH_SELECTED) {
    under(fldSql, ARROW);
    under(fldVol, ' ');
  } else if (!volume_squelch_control_status) {
    under(fldVol, ' ');
    under(fldSql, ' ');
  }
}

void show_squelch() {
  if (squelch_status)
    show(fldSignal, DATA, signal);
  else
    show(fldSignal, NO_DATA, "---");
  fldSquelch.Text(squelch_status ? " Open " : "Closed");
}

// While scanning the receiver switches the speaker itself; the place is
// written directly in the white fldSquelch left current.
void show_scan_speaker() {
  if (scan_mode) put_text(fldSpeaker.x(), fldSpeaker.y(), speaker_control ? " On  " : "Muted");
}

void show_tone() {
  if (ctcss_active) {
    show(fldCTCSS, DATA, ctcss);
    lblHz.Color(DATA, BLACK);
  } else if (nrz_mode == NRZ_DCS) {
    show(fldCTCSS, NO_DATA, "-----");
    lblHz.Color(NO_DATA, BLACK);
  }
}

void show_dcs_layout() {
  lblLTR.Remove();
  fldArea.Remove();
  fldGoto.Remove();
  fldHome.Remove();
  fldId.Remove();
  fldFree.Remove();
  if (nrz_active)
    show(fldDCS, DATA, dcs);
  else
    show(fldDCS, NO_DATA, "---");
}

// In LTR mode the tone place is erased even when a tone was just drawn.
void show_ltr_layout() {
  fldDCS.Remove();
  fldCTCSS.Remove();
  lblCTCSS.Color(NO_DATA, BLACK);
  lblLTR.Show();
  if (nrz_active) {
    show(fldArea, DATA, ltr_area);
    show(fldGoto, DATA, ltr_goto);
    show(fldHome, DATA, ltr_home);
    show(fldId, DATA, ltr_id);
    show(fldFree, DATA, ltr_free);
  } else {
    show(fldArea, NO_DATA, "-");
    show(fldGoto, NO_DATA, "--");
    show(fldHome, NO_DATA, "--");
    show(fldId, NO_DATA, "---");
    show(fldFree, NO_DATA, "--");
  }
}

}  // namespace

void update_display() {
  // An open entry owns the frequency place.
  if (!entry) fldFrequency.Text(frequency);
  show_mode();
  fldEmulation.Text(device == DEVICE_NATIVE ? "Quorvix" : "KT418");
  fldModulation.Text(audio_status ? "Present" : " None  ");
  fldLR.Text(volume_squelch_control_status ? "Remote" : "Local");
  show_levels();
  show_squelch();
  show_scan_speaker();
  show_tone();
  if (nrz_mode == NRZ_DCS) show_dcs_layout();
  if (nrz_mode == NRZ_LTR) show_ltr_layout();
  textcolor(DATA);
  put_text(fldDTMF.x(), fldDTMF.y(), dtmf_buffer);
}

}  // namespace qvx
