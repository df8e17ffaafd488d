// What the receiver's readers left in the state, as the scanner takes it.
#include <cstring>
#include <string_view>

#include "scan/scanner.h"
#include "state/receiver.h"

namespace qvx {
namespace {

std::string_view text(const char* s, size_t size) { return std::string_view(s, strnlen(s, size)); }

}  // namespace

Observation receiver_observation(bool ok) {
  Observation o;
  o.ok = ok;
  o.squelch_open = squelch_status != 0;
  o.ctcss_active = ctcss_active != 0;
  o.nrz_active = nrz_active != 0;
  o.dcs_decoder = nrz_mode == NRZ_DCS;
  // A reading the decoder garbled ("100.?") matches no tone.
  int tone = parse_ctcss(text(ctcss, sizeof ctcss));
  int code = parse_dcs(text(dcs, sizeof dcs));
  o.ctcss_tenths = tone < 0 ? NO_TONE : tone;
  o.dcs_code = code < 0 ? NO_CODE : code;
  return o;
}

}  // namespace qvx
