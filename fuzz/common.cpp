/*
 * Supplies the state, the simulated receiver and the reference rules that fuzz targets measure the
 * program against. A target calls reset before choosing a peer or poll hook. Sent frames are then
 * checked for shape, and their frequency bytes decoded for comparison with the band rules.
 */
#include "fuzz/common.h"

#include "link/link.h"
#include "tests/unit/support.h"

namespace qvx::fuzz {

const char OUT_OF_RANGE[] = "Frequency out of range";
const char NOT_CELLULAR[] = "Not cellular capable";
const char INVALID_MULTIPLE[] = "Invalid multiple";
const char NOTHING_TYPED[] = "You must enter something";

// The commands are fuzzed as the control phase sends them: to a receiver
// that a search has found.
void reset() {
  test::reset_all();
  test::receiver_found();
}

void fast_idle_line() {
  fake::on_poll([] {
    // The index test comes first, so command is not read past its end when no marker is found.
    bool sent = txtp >= FRAME_BUFFER - 1 || command[txtp] == END_MARKER;
    if (sent && fake::rx_pending() == 0) fake::advance_us(60'000);
  });
}

void check_requests_well_formed() {
  for (const Bytes& f : fake::frames()) {
    FUZZ_CHECK(f.size() >= 6);
    FUZZ_CHECK(f[0] == 0xFE && f[1] == 0xFE);
    FUZZ_CHECK(f[3] == 0xE0);
    FUZZ_CHECK(f.back() == 0xFD);
    for (size_t i = 2; i + 1 < f.size(); ++i) FUZZ_CHECK(f[i] < 0xFD);
  }
}

int64_t bcd_hertz(const uint8_t* five) {
  int64_t hertz = 0;
  // Starts at the most significant pair: 00 00 52 46 01 grows through 1, 146, 14652 and 1465200 to
  // 146520000.
  for (int i = 4; i >= 0; --i) {
    int high = five[i] >> 4;
    int low = five[i] & 0x0F;
    if (high > 9 || low > 9) return -1;
    hertz = hertz * 100 + high * 10 + low;
  }
  return hertz;
}

bool tunable(int64_t f) {
  bool in_band = (f >= 25'000'000 && f <= 520'000'000) || (f >= 760'000'000 && f <= 1'300'000'000);
  return in_band && (f % 5'000 == 0 || f % 12'500 == 0);
}

const char* entry_refusal(int64_t f, bool cellular_capable) {
  if (f < 0 || f > 1'300'000'000) return OUT_OF_RANGE;
  if (f < 25'000'000) return OUT_OF_RANGE;
  if (f > 520'000'000 && f < 760'000'000) return OUT_OF_RANGE;
  // Both bounds are exclusive: on the raster, 823.995 MHz passes, 824.000 to 848.995 is refused
  // and 849.000 passes.
  if (!cellular_capable && f > 823'995'000 && f < 849'000'000) return NOT_CELLULAR;
  if (!cellular_capable && f > 868'995'000 && f < 894'000'000) return NOT_CELLULAR;
  if (f % 5'000 != 0 && f % 12'500 != 0) return INVALID_MULTIPLE;
  return nullptr;
}

Peer peer = Peer::ACKNOWLEDGES;

void answer_as_peer(const fake::Bytes&) {
  if (peer == Peer::ACKNOWLEDGES) fake::reply(test::ack());
  if (peer == Peer::REFUSES) fake::reply(test::nak());
}

Peer peer_from(int value) {
  return value % 3 == 0 ? Peer::ACKNOWLEDGES : value % 3 == 1 ? Peer::REFUSES : Peer::SILENT;
}

}  // namespace qvx::fuzz
