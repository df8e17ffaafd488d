// The network rig protocol fed arbitrary bytes by a client, in arbitrary
// chunks, with the queued changes run on a fake receiver: lines of any
// number of commands, prefixes, VFO mode, reads that wait for the state.
//
// Input: a byte of settings (its cellular option, squelch, speaker and
// scanning; whether it acknowledges, refuses or has gone silent), a byte
// that sets the chunk sizes, a byte for the phase (found and read, its
// first pass not done, not found yet, lost; whether the changes run
// inside a pass), then the client's bytes.
//
// Checked: take() always makes progress unless a line is held; every
// line comes to its end: answer() is asked again and again (a change
// finished, a wait given up, a full answer sent) and releases it within a
// bound; every answer is bounded, printable text in whole lines whose
// reports are numbers Hamlib knows; nothing is queued, and no frame goes
// out, unless the receiver answers; a read waits only while the state is
// being found, and not again once it has waited long enough; a queued
// change reports a known number, and a frequency only goes out to the
// receiver inside its bands and on its raster.
#include <cstring>

#include "fuzz/common.h"
#include "rigctl/protocol.h"
#include "state/receiver.h"
#include "tests/unit/support.h"

namespace qvx::fuzz {
namespace {

using namespace rigctl;

bool known_report(int n) {
  for (int k :
       {RPRT_OK, RPRT_BAD_ARGUMENT, RPRT_NOT_REACHABLE, RPRT_REFUSED, RPRT_NOT_AVAILABLE, RPRT_DEPRECATED})
    if (n == k) return true;
  return false;
}

// A "RPRT n" line: n is one of Hamlib's numbers that the server gives.
void check_report(const char* line, int length) {
  if (length < 5 || std::memcmp(line, "RPRT ", 5) != 0) return;
  FUZZ_CHECK(length <= 8);
  int n = 0;
  bool negative = line[5] == '-';
  for (int i = negative ? 6 : 5; i < length; ++i) {
    FUZZ_CHECK(line[i] >= '0' && line[i] <= '9');
    n = n * 10 + (line[i] - '0');
  }
  FUZZ_CHECK(known_report(negative ? -n : n));
}

void check_answer(const Answer& out) {
  FUZZ_CHECK(out.length >= 0 && out.length <= ANSWER_BYTES);
  if (out.length == 0) return;
  FUZZ_CHECK(out.text[out.length - 1] == '\n');
  int start = 0;
  for (int i = 0; i < out.length; ++i) {
    const char c = out.text[i];
    FUZZ_CHECK(c == '\n' || c == '\t' || (c >= 32 && c < 127));
    if (c != '\n') continue;
    check_report(out.text + start, i - start);
    start = i + 1;
  }
}

// Every frequency sent lies in the bands and on the raster.
void check_frequencies() {
  check_requests_well_formed();
  for (const Bytes& f : fake::frames()) {
    if (f[4] != 0x05) continue;
    FUZZ_CHECK(f.size() == 11);
    FUZZ_CHECK(entry_refusal(bcd_hertz(&f[5]), cellular_capable) == nullptr);
  }
}

constexpr Phase PHASES[] = {Phase::ANSWERING, Phase::STARTING, Phase::FINDING, Phase::LOST};

View view_of(uint8_t settings, uint8_t phase, const DtmfLog* log) {
  cellular_capable = settings & 0x02 ? 1 : 0;
  squelch_status = settings & 0x04 ? 16 : 0;
  speaker_control = settings & 0x08 ? 2 : 0;
  scan_mode = settings & 0x10 ? 64 : 0;
  std::memcpy(signal, "85", 3);
  PassReading r = test::reading();
  r.start_up = PHASES[phase & 3] == Phase::STARTING;
  View v;
  fill_view(v, r, PHASES[phase & 3], log);
  return v;
}

}  // namespace
}  // namespace qvx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qvx;
  using namespace qvx::fuzz;
  Input in(data, size);
  reset();
  const uint8_t settings = in.next();
  const uint8_t chunking = in.next();
  const uint8_t phase = in.next();
  const bool inside_pass = phase & 0x04;
  peer = peer_from(settings >> 5);
  fake::set_peer(answer_as_peer);
  fast_idle_line();

  static DtmfLog log;
  log = {};
  static Client client;
  client_reset(client, &log);
  static Answer out;
  const View view = view_of(settings, phase, &log);
  const bool may_wait = view.phase == Phase::FINDING || view.phase == Phase::STARTING;

  const size_t first = size - in.left();
  const uint8_t* bytes = data + first;
  const size_t total = size - first;
  size_t at = 0;
  int chunk_turn = 0;
  bool quit = false;
  // Answers the line that is ready to its end; false after quit.
  auto run_line = [&] {
    int asked = 0;
    while (line_ready(client)) {
      FUZZ_CHECK(++asked <= 2 * MAX_LINE + 4);
      out.length = 0;
      const Outcome step = answer(client, view, out);
      check_answer(out);
      if (step == Outcome::QUIT) return false;
      if (step == Outcome::WAITING) {
        FUZZ_CHECK(may_wait && !client.gave_up);
        client.gave_up = true;  // the server's second
      }
      if (step != Outcome::QUEUED) continue;
      FUZZ_CHECK(view.answering());
      FUZZ_CHECK(take(client, "f\n", 2) == 0);
      fake::clear_transmitted();
      const int rprt = perform(client.change, inside_pass);
      FUZZ_CHECK(known_report(rprt));
      check_frequencies();
      out.length = 0;
      finish(client, rprt, out);
      check_answer(out);
      FUZZ_CHECK(out.length >= 7);
    }
    return true;
  };
  while (at < total || line_ready(client)) {
    if (!line_ready(client)) {
      const size_t chunk = 1 + ((chunking >> (2 * (chunk_turn++ % 4))) & 3) * 7;
      const size_t offer = chunk < total - at ? chunk : total - at;
      const size_t used = take(client, reinterpret_cast<const char*>(bytes + at), offer);
      FUZZ_CHECK(used <= offer);
      FUZZ_CHECK(used > 0 || offer == 0);
      at += used;
      if (!line_ready(client)) continue;
    }
    if (!(quit = !run_line())) continue;
    break;
  }
  // The client ends its input: a last line without its newline is one more.
  if (!quit && take_end(client)) quit = !run_line();
  FUZZ_CHECK(!line_ready(client) || quit);
  if (!view.answering()) FUZZ_CHECK(fake::frames().empty());
  return 0;
}
