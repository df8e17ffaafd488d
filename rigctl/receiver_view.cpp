// The protocol's picture of the receiver, taken from the shared state, and
// the count of DTMF digits heard that lets every client read its own.
#include <cstring>

#include "rigctl/protocol.h"
#include "rigctl/text.h"
#include "state/receiver.h"
#include "state/session.h"

namespace qvx::rigctl {

void fill_view(View& view, bool answering, const DtmfLog* dtmf) {
  view.answering = answering;
  view.frequency = n_frequency;
  view.mode = mode;
  view.squelch_open = squelch_status != 0;
  view.signal = view.squelch_open ? leading_number(signal, sizeof signal, -1) : -1;
  view.volume = leading_number(volume_setting, sizeof volume_setting, 0);
  view.squelch = leading_number(squelch_setting, sizeof squelch_setting, 0);
  view.remote_levels = volume_squelch_control_status != 0;
  view.speaker_on = speaker_control != 0;
  view.tape_on = tape_control != 0;
  view.scanning = scan_mode != 0;
  view.cellular = cellular_capable != 0;
  view.device = device;
  std::memcpy(view.firmware, firmver, sizeof view.firmware);
  view.firmware[sizeof view.firmware - 1] = '\0';
  view.dtmf = dtmf;
}

void dtmf_log_reset(DtmfLog& log) { log.seen = dtmf_digits_heard; }

// One digit at most per pass: the pass reads the receiver's digit once. A
// pause puts a blank before it in the history, which the log leaves out.
void dtmf_log_pass(DtmfLog& log) {
  bool collected = dtmf_digits_heard != log.seen;
  log.seen = dtmf_digits_heard;
  if (!collected || dtmf_digit == ' ') return;
  log.digits[log.heard % DTMF_KEPT] = dtmf_digit;
  ++log.heard;
}

}  // namespace qvx::rigctl
