// The protocol's picture of the receiver, taken from a reading, and the
// count of DTMF digits heard that lets every client read its own.
#include <cstring>

#include "rigctl/protocol.h"
#include "rigctl/text.h"
#include "state/receiver.h"

namespace qvx::rigctl {

void fill_view(View& view, const PassReading& r, bool answering, const DtmfLog* dtmf) {
  view.answering = answering;
  view.frequency = r.frequency;
  view.mode = r.mode;
  view.squelch_open = r.squelch_open;
  view.signal = leading_number(r.signal, sizeof r.signal, -1);  // "" while the squelch is closed
  view.volume = r.volume;
  view.squelch = r.squelch;
  view.remote_levels = r.remote_levels;
  view.speaker_on = r.speaker_on;
  view.tape_on = r.tape_on;
  view.scanning = r.scanning;
  view.cellular = r.cellular;
  view.device = r.device;
  std::memcpy(view.firmware, r.firmware, sizeof view.firmware);
  view.firmware[sizeof view.firmware - 1] = '\0';
  view.dtmf = dtmf;
}

// One digit at most per pass: the pass reads the receiver's digit once. A
// pause puts a blank before it in the history, which the log leaves out.
void dtmf_log_pass(DtmfLog& log, char digit) {
  if (!digit || digit == ' ') return;
  log.digits[log.heard % DTMF_KEPT] = digit;
  ++log.heard;
}

}  // namespace qvx::rigctl
