// Where the web panel meets the rest of the program; the one file to adapt
// when the program's parts join differently.
//
// The hooks: each turn of the exchange loop takes the browsers' events;
// a pass done publishes the state; between passes the page's changes run;
// a link found or lost is said on the page, and changes still queued when
// it is lost are refused.
//
// Not wired yet, and so said in docs/web-panel.md:
// - The state is read here from the receiver's values as the panel shows
//   them (state/receiver.h, state/session.h, the notice line). With the
//   pass reading, fill PanelState from it instead, every field, the
//   program's scan (state, channel number and name), the activity log's
//   last transmissions, the band scope's chart (its columns' levels) and
//   the hits rows included, without allocating.
// - perform() refuses every change. It is to put the change on the queue
//   the panel's keys and the network server share, with their checks and
//   their words for a refusal: tune (the frequency editor's check), step
//   (the tuned frequency plus or minus the channel step), mode, volume and
//   squelch (taking the levels over as the R key does), levels (R/L),
//   relay, speaker, decoder, the scanner's scan and search, its lockout,
//   a channel of the list. If that queue answers later than the call,
//   ProgramSide takes a completion instead of a return value.
// - channel_count() and channel_row() are to read the loaded channel list.
// - A value is published when its pass is done; for a reply's value to be
//   in the browser within a few milliseconds of its last byte, publish
//   from the hook between reads too (each field still goes once a pass).
#include "web/web_part.h"

#include <cstdio>
#include <cstring>

#include "control/services.h"
#include "link/notice_line.h"
#include "state/receiver.h"
#include "state/session.h"
#include "web/page_assets.h"
#include "web/panel.h"

namespace qvx::web {
namespace {

PanelState reading{};  // filled once a pass; static: no heap, no big stack frame
Link link_state = Link::searching;

template <size_t N, size_t M>
void copy(char (&to)[N], const char (&from)[M]) {
  std::snprintf(to, N, "%.*s", static_cast<int>(strnlen(from, M)), from);
}

void read_tones(PanelState& s) {
  s.ctcss[0] = s.dcs[0] = '\0';
  s.ltr = Ltr{};
  if (ctcss_active) copy(s.ctcss, ctcss);
  s.decoder_ltr = nrz_mode == NRZ_LTR;
  if (!nrz_active) return;
  if (nrz_mode == NRZ_DCS) copy(s.dcs, dcs);
  if (nrz_mode != NRZ_LTR) return;
  copy(s.ltr.area, ltr_area);
  copy(s.ltr.go_to, ltr_goto);
  copy(s.ltr.home, ltr_home);
  copy(s.ltr.id, ltr_id);
  copy(s.ltr.free, ltr_free);
}

void read_notice(PanelState& s) { std::snprintf(s.notice, sizeof s.notice, "%s", notice_shown()); }

// The receiver's values as the pass left them (provisional: see the top).
void read_receiver(PanelState& s) {
  s.link = link_state;
  s.hz = n_frequency;
  s.mode = mode;
  s.squelch_open = squelch_status != 0;
  int level = leading_number(signal, sizeof signal, -1);
  s.has_signal = s.squelch_open && level >= 0;
  s.signal_dbm = s.has_signal ? -level : 0;
  s.volume = leading_number(volume_setting, sizeof volume_setting, 0);
  s.squelch = leading_number(squelch_setting, sizeof squelch_setting, 0);
  s.levels_remote = volume_squelch_control_status != 0;
  read_tones(s);
  copy(s.dtmf, dtmf_buffer);
  s.relay = tape_control != 0;
  s.speaker = speaker_control != 0;
  s.receiver_scan = scan_mode != 0;
  s.kt418 = device == DEVICE_EMULATION;
  copy(s.firmware, firmver);
  read_notice(s);
}

const char* perform(const Command&) { return "not wired to the receiver yet: use the panel's keys"; }
int channel_count() { return 0; }
bool channel_row(int, ChannelRow&) { return false; }

void link_found(const PassReading&) {
  link_state = Link::connected;
  read_receiver(reading);
  panel_publish(reading);
}

void pass_done(const PassReading&) {
  read_receiver(reading);
  panel_publish(reading);
}

int between_passes() {
  panel_between_passes();
  return 0;
}

void link_lost() {
  link_state = Link::lost;
  reading.link = link_state;
  panel_publish(reading);
  panel_refuse_pending("the link to the receiver is lost");
}

}  // namespace

int web_part_start(const WebOptions& options, char* why, size_t why_size) {
  WebSetup setup{options.address,  options.port,  options.cert_file, options.key_file,
                 options.password, page_assets(), page_asset_count()};
  int port = web_listen(setup, why, why_size);
  if (port < 0) return -1;
  panel_start({perform, channel_count, channel_row});
  add_service({.exchange_turn = panel_turn,
               .link_found = link_found,
               .pass_done = pass_done,
               .between_passes = between_passes,
               .link_lost = link_lost,
               .at_exit = web_part_stop});
  return port;
}

void web_part_stop() {
  panel_stop();
  web_stop();
}

}  // namespace qvx::web
