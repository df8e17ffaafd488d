// The pass's reading, taken from the shared state once its reads are done.
#include <cstring>

#include "control/control.h"
#include "platform/platform.h"
#include "state/receiver.h"
#include "state/session.h"

namespace qvx {
namespace {

// A text of the state into the reading's place of the same size, ended
// there whatever the reader left.
template <size_t N>
void copy(char (&to)[N], const char (&from)[N]) {
  std::memcpy(to, from, N);
  to[N - 1] = '\0';
}

// What the pass read of the signal and the decoders: the readers run only
// while the squelch is open and the status shows their data.
void take_decoders(PassReading& r) {
  if (!squelch_status) return;
  copy(r.signal, signal);
  if (ctcss_active) copy(r.ctcss, ctcss);
  if (nrz_active && nrz_mode == NRZ_DCS) copy(r.dcs, dcs);
  if (nrz_active && nrz_mode == NRZ_LTR) {
    copy(r.ltr_area, ltr_area);
    copy(r.ltr_goto, ltr_goto);
    copy(r.ltr_home, ltr_home);
    copy(r.ltr_id, ltr_id);
    copy(r.ltr_free, ltr_free);
  }
}

// Everything but the signal and the decoders.
void take_state(PassReading& r) {
  r = PassReading{};
  r.ticks = clock();
  r.time_ms = wall_time_ms();
  r.device = device;
  copy(r.firmware, firmver);
  r.frequency = n_frequency;
  r.mode = mode;
  r.squelch_open = squelch_status != 0;
  r.volume = leading_number(volume_setting, sizeof volume_setting, 0);
  r.squelch = leading_number(squelch_setting, sizeof squelch_setting, 0);
  r.remote_levels = volume_squelch_control_status != 0;
  r.speaker_on = speaker_control != 0;
  r.tape_on = tape_control != 0;
  r.scanning = scanning();
  r.cellular = cellular_capable != 0;
  r.decoder = nrz_mode;
  copy(r.dtmf, dtmf_buffer);
}

// The program's channel, while the receiver is still on its frequency.
void take_channel(PassReading& r) {
  if (!channel_tag_on(r.frequency)) return;
  r.channel = channel_tag.number;
  std::memcpy(r.name, channel_tag.name, sizeof r.name);
}

}  // namespace

// Each read of the pass, into the reading so far (control/control.h).
void note_status(PassReading& r) {
  r.squelch_open = squelch_status != 0;
  r.remote_levels = volume_squelch_control_status != 0;
  r.speaker_on = speaker_control != 0;
  r.tape_on = tape_control != 0;
  r.scanning = scanning();
  r.decoder = nrz_mode;
  if (r.squelch_open) return;
  // Closed: the pass reads no signal and no decoder.
  r.signal[0] = r.ctcss[0] = r.dcs[0] = '\0';
  r.ltr_area[0] = r.ltr_goto[0] = r.ltr_home[0] = r.ltr_id[0] = r.ltr_free[0] = '\0';
}
void note_frequency(PassReading& r) { r.frequency = n_frequency; }
void note_volume(PassReading& r) { r.volume = leading_number(volume_setting, sizeof volume_setting, 0); }
void note_squelch(PassReading& r) { r.squelch = leading_number(squelch_setting, sizeof squelch_setting, 0); }
void note_mode(PassReading& r) { r.mode = mode; }
void note_signal(PassReading& r) { copy(r.signal, signal); }
void note_ctcss(PassReading& r) { copy(r.ctcss, ctcss); }
void note_dcs(PassReading& r) { copy(r.dcs, dcs); }
void note_ltr(PassReading& r) {
  copy(r.ltr_area, ltr_area);
  copy(r.ltr_goto, ltr_goto);
  copy(r.ltr_home, ltr_home);
  copy(r.ltr_id, ltr_id);
  copy(r.ltr_free, ltr_free);
}

void take_reading(PassReading& r, char digit) {
  take_state(r);
  take_decoders(r);
  take_channel(r);
  r.dtmf_digit = digit;
}

void take_start_up_reading(PassReading& r, int32_t tuned) {
  take_state(r);
  r.start_up = true;
  r.frequency = tuned;
}

}  // namespace qvx
