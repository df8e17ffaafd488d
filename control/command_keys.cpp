// The command keys of the control panel: one key per pass of the control
// loop, each up to three receiver commands. Only a lost link counts as a
// failure; what the receiver really did shows in the next polling pass.
#include <cstring>

#include "commands/commands.h"
#include "control/control.h"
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

int tape_key() { return switch_tape(tape_control == 0) == RC_TIMEOUT ? RC_TIMEOUT : 0; }

int remote_key() {
  if (remote()) return 0;
  if (Enable_remote_volume_squelch() == RC_TIMEOUT) return RC_TIMEOUT;
  if (Write_volume(leading_number(volume_setting, sizeof volume_setting)) == RC_TIMEOUT) return RC_TIMEOUT;
  if (Write_squelch(leading_number(squelch_setting, sizeof squelch_setting)) == RC_TIMEOUT) return RC_TIMEOUT;
  return 0;
}

int local_key() {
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

int frequency_key() {
  if (scanning()) return 0;
  blanks_at(fldFrequency.x(), fldFrequency.y(), 13);
  entry = 1;
  return 0;
}

int decoder_key() {
  if (scanning() || device == DEVICE_EMULATION) return 0;
  if (nrz_mode == NRZ_DCS) {
    int result = Enable_LTR_mode();
    if (result == RC_TIMEOUT) return RC_TIMEOUT;
    if (command_refused(result)) return 0;
    write_at(lblDCS.x(), lblDCS.y(), DARK_GREY, "DCS");
    write_at(LTR_LABEL_COL, LTR_LABEL_ROW, mainfields, "LTR");
  } else if (nrz_mode == NRZ_LTR) {
    int result = Enable_DCS_mode();
    if (result == RC_TIMEOUT) return RC_TIMEOUT;
    if (command_refused(result)) return 0;
    write_at(LTR_LABEL_COL, LTR_LABEL_ROW, DARK_GREY, "LTR");
    write_at(lblDCS.x(), lblDCS.y(), mainfields, "DCS");
    write_at(lblCTCSS.x(), lblCTCSS.y(), mainfields, "CTCSS");
  } else {
    return 0;
  }
  textcolor(WHITE);
  return 0;
}

int dtmf_clear_key() {
  dtmf_buffer_pointer = 0;
  std::memset(dtmf_buffer, 0, sizeof dtmf_buffer);
  blanks_at(fldDTMF.x(), fldDTMF.y(), 70);
  return 0;
}

int speaker_key() {
  if (scanning()) return 0;
  return switch_speaker(speaker_control == 0) == RC_TIMEOUT ? RC_TIMEOUT : 0;
}

int emulation_key() {
  if (scanning() || nrz_mode == NRZ_LTR) return 0;
  return Switch_Quorvix_mode() == RC_TIMEOUT ? RC_TIMEOUT : 0;
}

// Deliberate: scan_mode is set before the first command, so it keeps the
// new value even when the link is lost on the way; a refusal puts it back.
// The store is sent either way, as the key always stored the operating
// settings.
int scan_key() {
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

int upper(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

}  // namespace

// A command the receiver refused changed nothing: the state and the panel
// keep showing what the receiver last reported.
int switch_mode(int wanted) {
  int result = wanted == MODE_WFM  ? Enable_WFM_mode()
               : wanted == MODE_AM ? Enable_AM_mode()
                                   : Enable_NFM_mode();
  if (result != RC_TIMEOUT && !command_refused(result)) mode = wanted;
  return result;
}

int switch_tape(bool closed) {
  int result = closed ? Enable_tape_recorder() : Disable_tape_recorder();
  if (result != RC_TIMEOUT && !command_refused(result))
    write_at(fldTape_control.x(), fldTape_control.y(), WHITE, closed ? "On " : "Off");
  return result;
}

int switch_speaker(bool on) {
  int result = on ? Enable_speaker_audio() : Disable_speaker_audio();
  if (result != RC_TIMEOUT && !command_refused(result))
    write_at(fldSpeaker.x(), fldSpeaker.y(), WHITE, on ? " On  " : "Muted");
  return result;
}

int scan_keys() {
  if (key_help_shown()) return key_help_pass();
  switch (upper(read_kb())) {
    case KEY_CTRL_X:
      return RC_EXIT;
    case 'N':
      return mode_key(MODE_NFM);
    case 'W':
      return mode_key(MODE_WFM);
    case 'A':
      return mode_key(MODE_AM);
    case 'T':
      return tape_key();
    case 'R':
      return remote_key();
    case 'L':
      return local_key();
    case KEY_LEFT:
      return select_key(VOLUME_SELECTED);
    case KEY_RIGHT:
      return select_key(SQUELCH_SELECTED);
    case KEY_UP:
      return level_step(+1);
    case KEY_PLUS_10:
      return level_step(+10);
    case KEY_DOWN:
      return level_step(-1);
    case KEY_MINUS_10:
      return level_step(-10);
    case 'F':
      return frequency_key();
    case '/':
      return decoder_key();
    case 'D':
      return dtmf_clear_key();
    case 'S':
      return speaker_key();
    case 'M':
      return emulation_key();
    case 'O':
      return scan_key();
    case '?':
    case KEY_F1:
      return key_help_open();
    default:
      return 0;  // no key waiting, or a key without a command
  }
}

}  // namespace qvx
