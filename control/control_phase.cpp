// The control phase: bring the picture of the receiver up to date, draw the
// panel, then poll, refresh, edit and take keys until the link is lost or
// the operator leaves. Also keeps the history of the DTMF digits heard.
#include <cstring>

#include "commands/commands.h"
#include "control/control.h"
#include "control/services.h"
#include "control/step_tuning.h"
#include "link/link.h"
#include "platform/platform.h"
#include "screen/fields.h"
#include "screen/panel.h"

namespace qvx {

namespace {

// A digit heard after a pause longer than this gets a blank in front.
constexpr double DTMF_PAUSE_SECONDS = 2.0;

// What the start-up and then each pass read, for the parts beside the panel.
PassReading reading;
PassReading so_far;        // the pass under way's, read by read
char digit_this_pass = 0;  // the DTMF digit the pass under way collected

bool after_pause(int32_t from, int32_t to) { return seconds_between(from, to) > DTMF_PAUSE_SECONDS; }

void collect_dtmf_digit() {
  now = clock();
  if (after_pause(last_dtmf_call, now)) {
    temp_dtmf_digit = dtmf_digit;
    dtmf_digit = ' ';
    dtmf();
    dtmf_digit = temp_dtmf_digit;
  }
  dtmf();
  digit_this_pass = dtmf_digit;
}

// The start-up reads; only a lost link ends them early.
int start_up() {
  last_dtmf_call = clock();
  dtmf_buffer_pointer = 0;
  std::memset(dtmf_buffer, 0, sizeof dtmf_buffer);
  clr_ol_fields();
  int read = Read_frequency();
  if (read == RC_TIMEOUT) return RC_TIMEOUT;
  if (Read_mode() == RC_TIMEOUT) return RC_TIMEOUT;
  int32_t temp_freq = n_frequency;
  // The cellular probe tunes the receiver away, so it runs only when the
  // frequency to tune back to is known and tunable.
  if (read == RC_FRAME_OK && frequency_tunable(temp_freq)) {
    if (Check_cellular() == RC_TIMEOUT) return RC_TIMEOUT;
    if (Write_frequency(temp_freq) == RC_TIMEOUT) return RC_TIMEOUT;
  }
  if (Read_status() == RC_TIMEOUT) return RC_TIMEOUT;
  if (Read_memory(0) == RC_TIMEOUT) return RC_TIMEOUT;
  MemoryZeroEmpty = n_frequency == 0 ? 1 : 0;
  // An absent accessory times out outside the failure counting: not a lost link.
  tallymeter_present = Check_for_tallymeter() == RC_ACK ? 1 : 0;
  // A frequency the start-up could not read is none, not the last one.
  take_start_up_reading(reading, read == RC_FRAME_OK ? temp_freq : 0);
  return 0;
}

// A read of the pass, its values then in the reading so far.
int read_into(int (*reader)(), void (*note)(PassReading&)) {
  int result = reader();
  if (result != RC_TIMEOUT) note(so_far);
  return result;
}

// The next read of the pass, after the parts' turn between two reads.
int then(int (*reader)(), void (*note)(PassReading&)) {
  return services_between_reads() == RC_TIMEOUT ? RC_TIMEOUT : read_into(reader, note);
}

}  // namespace

void dtmf() {
  if (dtmf_buffer_pointer >= DTMF_HISTORY) {
    std::memmove(dtmf_buffer, dtmf_buffer + 1, DTMF_HISTORY - 1);
    dtmf_buffer[DTMF_HISTORY - 1] = dtmf_digit;
    dtmf_buffer_pointer = DTMF_HISTORY;
  } else {
    dtmf_buffer[dtmf_buffer_pointer++] = dtmf_digit;
  }
  last_dtmf_call = clock();
}

int reads() {
  so_far = reading;
  so_far.start_up = false;
  if (read_into(Read_status, note_status) == RC_TIMEOUT) return RC_TIMEOUT;
  if (then(Read_frequency, note_frequency) == RC_TIMEOUT) return RC_TIMEOUT;
  if (then(Read_volume_setting, note_volume) == RC_TIMEOUT) return RC_TIMEOUT;
  if (then(Read_squelch_setting, note_squelch) == RC_TIMEOUT) return RC_TIMEOUT;
  if (scan_mode && then(Read_mode, note_mode) == RC_TIMEOUT) return RC_TIMEOUT;
  if (!squelch_status) return 0;
  if (then(Read_signal_strength, note_signal) == RC_TIMEOUT) return RC_TIMEOUT;
  if (ctcss_active && then(Read_CTCSS, note_ctcss) == RC_TIMEOUT) return RC_TIMEOUT;
  if (nrz_mode == NRZ_DCS && nrz_active && then(Read_DCS, note_dcs) == RC_TIMEOUT) return RC_TIMEOUT;
  if (nrz_mode == NRZ_LTR && nrz_active && then(Read_LTR_data, note_ltr) == RC_TIMEOUT) return RC_TIMEOUT;
  if (dtmf_pending) {
    int result = then(Read_DTMF_digit, [](PassReading&) {});
    if (result == RC_TIMEOUT) return RC_TIMEOUT;
    if (result == RC_FRAME_OK) collect_dtmf_digit();
  }
  return 0;
}

const PassReading& reading_so_far() { return so_far; }

namespace {

// While the panel shows them, the frequency editor takes Ctrl-X as a key
// (and swallows it) and the key list closes on it.
bool panel_takes_ctrl_x() { return entry || key_help_shown(); }

// The pass's exchanges: a part's (the scanner, the band sweep) when it
// takes them, otherwise the polling pass, whose reading goes to the parts.
int polling_pass() {
  int taken = services_take_pass();
  if (taken != PASS_NOT_TAKEN) return taken == RC_TIMEOUT ? RC_TIMEOUT : 0;
  digit_this_pass = 0;
  if (reads() == RC_TIMEOUT) return RC_TIMEOUT;
  take_reading(reading, digit_this_pass);
  services_pass_done(reading);
  return 0;
}

int control_loop() {
  if (start_up() == RC_TIMEOUT) return RC_TIMEOUT;
  initialize_screen();
  ctrl_x_is_a_key = panel_takes_ctrl_x;
  services_link_found(reading);
  for (;;) {
    if (polling_pass() == RC_TIMEOUT) return RC_TIMEOUT;
    screen_refresh();
    if (keyboard_entry() == RC_TIMEOUT) return RC_TIMEOUT;
    int result = scan_keys();
    if (result == RC_TIMEOUT || result == RC_EXIT) return result;
    if (services_between_passes() == RC_TIMEOUT) return RC_TIMEOUT;
  }
}

}  // namespace

void panel_refresh() {
  update_display();
  show_tuning_step();
  services_panel_drawn();
}

void screen_refresh() {
  if (view_shown())
    view_draw();
  else
    panel_refresh();
}

// When the link fails, the key waiting is taken as a failed search attempt
// takes it: Ctrl-X leaves at once (the operator typed it while the
// receiver did not answer, or Send_command gave the link up for it), and
// any other key goes with the panel it was typed for, so that it cannot
// stand in front of a Ctrl-X through search passes that read no key.
int Quorvix_direct_frequency_entry() {
  int result = control_loop();
  ctrl_x_is_a_key = nullptr;
  key_help_close();
  entry_close();
  view_close_for_search();
  if (result != RC_TIMEOUT) return result;
  if (read_kb() == KEY_CTRL_X) return RC_EXIT;
  services_link_lost();
  return result;
}

}  // namespace qvx
