/*
 * Fills the page's state from the receiver's pass reading and from a ring of finished
 * transmissions. transmissions_take adds to the ring as records come, and fill_transmissions
 * copies it out; the ring is static, so it lasts until transmissions_reset.
 */
#include "web/reading.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "state/receiver.h"

namespace qvx::web {
namespace {

// strnlen keeps the read within `from` even when it has no terminator; snprintf cuts to N - 1
// characters and ends the text.
template <size_t N, size_t M>
void copy(char (&to)[N], const char (&from)[M]) {
  std::snprintf(to, N, "%.*s", static_cast<int>(strnlen(from, M)), from);
}

void fill_tones(PanelState& s, const PassReading& r) {
  copy(s.ctcss, r.ctcss);
  copy(s.dcs, r.dcs);
  copy(s.ltr.area, r.ltr_area);
  copy(s.ltr.go_to, r.ltr_goto);
  copy(s.ltr.home, r.ltr_home);
  copy(s.ltr.id, r.ltr_id);
  copy(s.ltr.free, r.ltr_free);
}

// The newest first: finished[(newest - i) mod N] is the i-th newest.
Record finished[WEB_TRANSMISSIONS];
// Starts at -1 so that the first keep lands in slot 0.
int newest = -1;
int finished_count = 0;

void keep(const Record& r) {
  newest = (newest + 1) % WEB_TRANSMISSIONS;
  finished[newest] = r;
  if (finished_count < WEB_TRANSMISSIONS) ++finished_count;
}

void to_page(Transmission& t, const Record& r) {
  t.start_ms = r.time_ms;
  t.hz = r.tuned ? r.hz : 0;
  t.mode = r.tuned ? r.mode : 0;
  t.duration_ms = r.duration_ticks < 0 ? -1 : static_cast<int32_t>(ticks_in(r.duration_ticks, 1000));
  t.has_signal = r.signal_count > 0;
  t.peak_dbm = t.has_signal ? -r.signal_best : 0;
  copy(t.ctcss, r.ctcss);
  copy(t.dcs, r.dcs);
  copy(t.ltr_id, r.ltr_id);
  copy(t.dtmf, r.dtmf);
}

}  // namespace

void fill_reading(PanelState& s, const PassReading& r) {
  s.hz = r.frequency;
  s.mode = r.mode;
  s.squelch_open = r.squelch_open;
  int level = leading_number(r.signal, sizeof r.signal, -1);
  // A level of 85 becomes -85 dBm, and with the squelch closed the level is ignored.
  s.has_signal = r.squelch_open && level >= 0;
  s.signal_dbm = s.has_signal ? -level : 0;
  s.volume = r.volume;
  s.squelch = r.squelch;
  s.levels_remote = r.remote_levels;
  fill_tones(s, r);
  s.decoder_ltr = r.decoder == NRZ_LTR;
  copy(s.dtmf, r.dtmf);
  s.relay = r.tape_on;
  s.speaker = r.speaker_on;
  s.receiver_scan = r.scanning;
  s.kt418 = r.device == DEVICE_EMULATION;
  copy(s.firmware, r.firmware);
}

void transmissions_reset() {
  newest = -1;
  finished_count = 0;
}

void transmissions_take(const Record& r) {
  if (r.event == Event::transmission) keep(r);
}

// Adding WEB_TRANSMISSIONS keeps the index from going negative: with newest 2 and i 3, (2 - 3 +
// 10) % 10 is slot 9. Rows past the count keep their old content.
void fill_transmissions(PanelState& s) {
  for (int i = 0; i < finished_count; ++i)
    to_page(s.transmissions[i], finished[(newest - i + WEB_TRANSMISSIONS) % WEB_TRANSMISSIONS]);
  s.transmission_count = finished_count;
}

}  // namespace qvx::web
