// The command keys of the control panel: one key per pass of the control
// loop, each up to three receiver commands. Only a lost link counts as a
// failure; what the receiver really did shows in the next polling pass.
#include <cstring>

#include "commands/commands.h"
#include "control/control.h"
#include "control/panel_keys.h"
#include "control/step_tuning.h"
#include "link/link.h"
#include "platform/platform.h"
#include "screen/console_text.h"
#include "screen/fields.h"

namespace qvx {

namespace {

// Texts written straight onto the panel, white on black unless said.
void write_at(int x, int y, int colour, const char* text) {
  textbackground(BLACK);
  put_text(x, y, colour, text);
}

void blanks_at(int x, int y, int n) {
  textcolor(WHITE);
  textbackground(BLACK);
  put_blanks(x, y, n);
}

bool remote() { return volume_squelch_control_status != 0; }

int mode_key(int wanted) {
  if (scanning() || mode == wanted) return 0;
  return switch_mode(wanted) == RC_TIMEOUT ? RC_TIMEOUT : 0;
}

int tape_key(int) { return switch_tape(tape_control == 0) == RC_TIMEOUT ? RC_TIMEOUT : 0; }

int remote_key(int) {
  if (remote()) return 0;
  if (Enable_remote_volume_squelch() == RC_TIMEOUT) return RC_TIMEOUT;
  if (Write_volume(leading_number(volume_setting, sizeof volume_setting)) == RC_TIMEOUT) return RC_TIMEOUT;
  if (Write_squelch(leading_number(squelch_setting, sizeof squelch_setting)) == RC_TIMEOUT) return RC_TIMEOUT;
  return 0;
}

int local_key(int) {
  if (!remote()) return 0;
  return Enable_local_volume_squelch() == RC_TIMEOUT ? RC_TIMEOUT : 0;
}

int select_key(int indicator) {
  if (remote()) volume_squelch_control_indicator = indicator;
  return 0;
}

// Deliberate: a step that would leave 0..99 is dropped whole, not cut to
// the limit.
int level_step(int step) {
  if (!remote()) return 0;
  int (*write)(int);
  int level;
  if (volume_squelch_control_indicator == VOLUME_SELECTED) {
    write = Write_volume;
    level = leading_number(volume_setting, sizeof volume_setting);
  } else if (volume_squelch_control_indicator == SQUELCH_SELECTED) {
    write = Write_squelch;
    level = leading_number(squelch_setting, sizeof squelch_setting);
  } else {
    return 0;
  }
  int wanted = level + step;
  if (wanted > LEVEL_MAX || wanted < LEVEL_MIN) return 0;
  return write(wanted) == RC_TIMEOUT ? RC_TIMEOUT : 0;
}

// The program's own scan ends here: the receiver stays where it is while
// the operator types.
int frequency_key(int) {
  if (scanning()) return 0;
  services_operator_tunes();
  blanks_at(fldFrequency.x(), fldFrequency.y(), 13);
  entry = 1;
  return 0;
}

int decoder_key(int) {
  if (scanning() || device == DEVICE_EMULATION) return 0;
  if (nrz_mode != NRZ_DCS && nrz_mode != NRZ_LTR) return 0;
  return switch_decoder(nrz_mode == NRZ_DCS ? NRZ_LTR : NRZ_DCS) == RC_TIMEOUT ? RC_TIMEOUT : 0;
}

int dtmf_clear_key(int) {
  dtmf_buffer_pointer = 0;
  std::memset(dtmf_buffer, 0, sizeof dtmf_buffer);
  blanks_at(fldDTMF.x(), fldDTMF.y(), 70);
  return 0;
}

int speaker_key(int) {
  if (scanning()) return 0;
  return switch_speaker(speaker_control == 0) == RC_TIMEOUT ? RC_TIMEOUT : 0;
}

int emulation_key(int) {
  if (scanning() || nrz_mode == NRZ_LTR) return 0;
  return Switch_Quorvix_mode() == RC_TIMEOUT ? RC_TIMEOUT : 0;
}

// Deliberate: scan_mode is set before the first command, so it keeps the
// new value even when the link is lost on the way; a refusal puts it back.
// The store is sent either way, as the key always stored the operating
// settings.
int scan_key(int) {
  bool start = !scanning();
  if (start && device == DEVICE_EMULATION) return 0;
  int before = scan_mode;
  scan_mode = start ? 1 : 0;
  int result = start ? Enable_scan_mode() : Disable_scan_mode();
  if (result == RC_TIMEOUT) return RC_TIMEOUT;
  if (command_refused(result)) scan_mode = before;
  if (Store_operating_parameters() == RC_TIMEOUT) return RC_TIMEOUT;
  if (!command_refused(result)) fldStoreScan.Text(start ? "On" : "Off");
  return 0;
}

int leave_key(int) { return RC_EXIT; }
int help_key(int) { return key_help_open(); }

int upper(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

}  // namespace

const PanelKeyRow PANEL_KEYS[PANEL_KEY_ROWS] = {
    {{{'F', "F", frequency_key, 0}},
     "change frequency: type MHz, Enter tunes, Escape cancels",
     "frequency (Enter tunes, Escape cancels)"},
    {{{'N', "N", mode_key, MODE_NFM}, {'W', "W", mode_key, MODE_WFM}, {'A', "A", mode_key, MODE_AM}},
     "narrow FM, wide FM, AM",
     "narrow FM, wide FM, AM"},
    {{{'T', "T", tape_key, 0}}, "toggle the tape relay", "tape relay"},
    {{{'/', "/", decoder_key, 0}}, "toggle the NRZ decoder between DCS and LTR", "DCS or LTR decoder"},
    {{{'S', "S", speaker_key, 0}}, "toggle the speaker", "speaker"},
    {{{'D', "D", dtmf_clear_key, 0}}, "clear the DTMF history", "clear DTMF"},
    {{{'R', "R", remote_key, 0}, {'L', "L", local_key, 0}},
     "volume and squelch under remote or local control",
     "remote or local volume and squelch"},
    {{{KEY_LEFT, "Left", select_key, VOLUME_SELECTED}, {KEY_RIGHT, "Right", select_key, SQUELCH_SELECTED}},
     "under remote control: select volume or squelch",
     "select volume or squelch"},
    {{{KEY_UP, "Up", level_step, +1}, {KEY_DOWN, "Down", level_step, -1}},
     "selected level +1 / -1",
     "level +1/-1"},
    {{{KEY_PLUS_10, "PgUp", level_step, +10}, {KEY_MINUS_10, "PgDn", level_step, -10}},
     "selected level +10 / -10",
     "level +10/-10"},
    {{{'M', "M", emulation_key, 0}},
     "switch between the native and the KT418 command set",
     "native or KT418 command set"},
    {{{'O', "O", scan_key, 0}}, "store and scan: start or stop scanning", "store and scan"},
    {{{'<', "<", step_key, -1, ','}, {'>', ">", step_key, +1, '.'}},
     "frequency down / up one tuning step (also , and .)",
     "frequency down or up one tuning step"},
    {{{'K', "K", step_size_key, 0}},
     "next tuning step: 5, 10, 12.5, 25, 50, 100 kHz",
     "next tuning step (5 to 100 kHz)"},
    {{{'?', "?", help_key, 0}, {KEY_F1, "F1", help_key, 0}}, "this list", "the key list over the panel"},
    {{{KEY_CTRL_X, "Ctrl-X", leave_key, 0}}, "leave the program (Escape first in the editor)", "leave"},
};

// A command the receiver refused changed nothing: the state and the panel
// keep showing what the receiver last reported.
int switch_mode(int wanted) {
  int result = wanted == MODE_WFM  ? Enable_WFM_mode()
               : wanted == MODE_AM ? Enable_AM_mode()
                                   : Enable_NFM_mode();
  if (result != RC_TIMEOUT && !command_refused(result)) mode = wanted;
  return result;
}

// A network client may switch them while a view is shown: the panel then
// shows the new state when it is drawn again.
int switch_tape(bool closed) {
  int result = closed ? Enable_tape_recorder() : Disable_tape_recorder();
  if (result != RC_TIMEOUT && !command_refused(result) && !view_shown())
    write_at(fldTape_control.x(), fldTape_control.y(), WHITE, closed ? "On " : "Off");
  return result;
}

// The labels show which data decoder reads: the other one greyed.
int switch_decoder(int wanted) {
  int result = wanted == NRZ_LTR ? Enable_LTR_mode() : Enable_DCS_mode();
  if (result == RC_TIMEOUT || command_refused(result) || view_shown()) return result;
  if (wanted == NRZ_LTR) {
    write_at(lblDCS.x(), lblDCS.y(), DARK_GREY, "DCS");
    write_at(LTR_LABEL_COL, LTR_LABEL_ROW, mainfields, "LTR");
  } else {
    write_at(LTR_LABEL_COL, LTR_LABEL_ROW, DARK_GREY, "LTR");
    write_at(lblDCS.x(), lblDCS.y(), mainfields, "DCS");
    write_at(lblCTCSS.x(), lblCTCSS.y(), mainfields, "CTCSS");
  }
  textcolor(WHITE);
  return result;
}

int switch_speaker(bool on) {
  int result = on ? Enable_speaker_audio() : Disable_speaker_audio();
  if (result != RC_TIMEOUT && !command_refused(result) && !view_shown())
    write_at(fldSpeaker.x(), fldSpeaker.y(), WHITE, on ? " On  " : "Muted");
  return result;
}

int scan_keys() {
  if (key_help_shown()) return key_help_pass();
  if (view_shown()) return view_key_pass();
  int key = upper(read_kb());
  if (key == 0) return 0;  // no key waiting
  const PanelKey* k = panel_key(key);
  return k ? k->action(k->argument) : 0;  // a key without a command does nothing
}

}  // namespace qvx
