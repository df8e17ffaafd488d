// The protocol's picture of the receiver, taken from a reading, and the
// count of DTMF digits heard that lets every client read its own.
#include <cstring>

#include "rigctl/protocol.h"
#include "rigctl/text.h"
#include "state/receiver.h"

namespace qvx::rigctl {

namespace {

// What a reading holds: a pass's holds everything; the start-up's has no
// signal, levels or decoders, and a frequency or mode only where it read
// one (0 otherwise).
uint8_t known_in(const PassReading& r) {
  if (!r.start_up) return KNOWN_ALL;
  uint8_t known = KNOWN_STATE | KNOWN_IDENTITY;
  if (r.frequency != 0) known |= KNOWN_FREQUENCY;
  if (r.mode != 0) known |= KNOWN_MODE;
  return known;
}

// "88.5" as 885 tenths of a hertz; 0 for none.
int tenths_of(const char* text, int size) {
  int whole = leading_number(text, size, 0);
  const char* point = static_cast<const char*>(std::memchr(text, '.', static_cast<size_t>(size)));
  int tenth = point && point + 1 < text + size && point[1] >= '0' && point[1] <= '9' ? point[1] - '0' : 0;
  return whole * 10 + tenth;
}

}  // namespace

void fill_view(View& view, const PassReading& r, Phase phase, const DtmfLog* dtmf) {
  view.phase = phase;
  view.known = phase == Phase::FINDING ? 0 : known_in(r);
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
  view.ctcss = tenths_of(r.ctcss, sizeof r.ctcss);
  view.dcs = leading_number(r.dcs, sizeof r.dcs, 0);
  view.device = r.device;
  std::memcpy(view.firmware, r.firmware, sizeof view.firmware);
  view.firmware[sizeof view.firmware - 1] = '\0';
  view.dtmf = dtmf;
  view.channel = r.channel;
}

// One digit at most per pass: the pass reads the receiver's digit once. A
// pause puts a blank before it in the history, which the log leaves out.
void dtmf_log_pass(DtmfLog& log, char digit) {
  if (!digit || digit == ' ') return;
  log.digits[log.heard % DTMF_KEPT] = digit;
  ++log.heard;
}

}  // namespace qvx::rigctl
