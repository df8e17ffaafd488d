// The protocol's picture of the receiver, taken from the shared state, and
// the count of DTMF digits heard that lets every client read its own.
#include <cstring>

#include "rigctl/protocol.h"
#include "state/receiver.h"
#include "state/session.h"

namespace qvx::rigctl {

namespace {

// Leading digits, as the panel's keys read the level texts; -1 for none.
int number_of(const char* text, int size) {
  if (size < 1 || text[0] < '0' || text[0] > '9') return -1;
  int value = 0;
  for (int i = 0; i < size && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

int level(const char* text, int size) {
  int value = number_of(text, size);
  return value < 0 ? 0 : value;
}

}  // namespace

void fill_view(View& view, bool answering, const DtmfLog* dtmf) {
  view.answering = answering;
  view.frequency = n_frequency;
  view.mode = mode;
  view.squelch_open = squelch_status != 0;
  view.signal = view.squelch_open ? number_of(signal, sizeof signal) : -1;
  view.volume = level(volume_setting, sizeof volume_setting);
  view.squelch = level(squelch_setting, sizeof squelch_setting);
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

void dtmf_log_reset(DtmfLog& log) {
  log.last_pointer = dtmf_buffer_pointer;
  log.last_call = last_dtmf_call;
}

// One digit at most per pass: the pass reads the receiver's digit once. A
// pause puts a blank before it in the history, which the log leaves out.
void dtmf_log_pass(DtmfLog& log) {
  bool collected = last_dtmf_call != log.last_call || dtmf_buffer_pointer > log.last_pointer;
  log.last_pointer = dtmf_buffer_pointer;
  log.last_call = last_dtmf_call;
  if (!collected || dtmf_digit == ' ') return;
  log.digits[log.heard % DTMF_KEPT] = dtmf_digit;
  ++log.heard;
}

}  // namespace qvx::rigctl
