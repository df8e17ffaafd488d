// The network rig protocol fed arbitrary bytes by a client, in arbitrary
// chunks, with the queued changes run on a fake receiver.
//
// Input: a byte of settings (whether the receiver answers or is searched
// for; its cellular option, squelch, speaker and scanning; whether it
// acknowledges, refuses or has gone silent), a byte that sets the chunk
// sizes, then the client's bytes.
//
// Checked: take() always makes progress unless a line is held; every
// answer is bounded, printable text in whole lines whose report, when it
// ends with one, is a number Hamlib knows; a client is answered at most
// once per line (an overlong line counting once, a last line without its
// newline at the end of the input too); nothing is queued while
// searching; a queued change reports a known number, and a frequency only
// goes out to the receiver inside its bands and on its raster.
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
       {RPRT_OK, RPRT_BAD_ARGUMENT, RPRT_UNKNOWN, RPRT_NOT_REACHABLE, RPRT_REFUSED, RPRT_NOT_AVAILABLE})
    if (n == k) return true;
  return false;
}

void check_answer(const Answer& out) {
  FUZZ_CHECK(out.length >= 0 && out.length <= MAX_ANSWER);
  if (out.length == 0) return;
  FUZZ_CHECK(out.text[out.length - 1] == '\n');
  for (int i = 0; i < out.length; ++i) {
    const char c = out.text[i];
    FUZZ_CHECK(c == '\n' || (c >= 32 && c < 127));
  }
  int start = out.length - 1;
  while (start > 0 && out.text[start - 1] != '\n') --start;
  const char* last = out.text + start;
  const int length = out.length - 1 - start;
  if (length < 5 || std::memcmp(last, "RPRT ", 5) != 0) return;
  FUZZ_CHECK(length <= 8);
  int n = 0;
  bool negative = last[5] == '-';
  for (int i = negative ? 6 : 5; i < length; ++i) {
    FUZZ_CHECK(last[i] >= '0' && last[i] <= '9');
    n = n * 10 + (last[i] - '0');
  }
  FUZZ_CHECK(known_report(negative ? -n : n));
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

View view_of(uint8_t settings, const DtmfLog* log) {
  cellular_capable = settings & 0x02 ? 1 : 0;
  squelch_status = settings & 0x04 ? 16 : 0;
  speaker_control = settings & 0x08 ? 2 : 0;
  scan_mode = settings & 0x10 ? 64 : 0;
  std::memcpy(signal, "85", 3);
  View v;
  fill_view(v, test::reading(), settings & 0x01, log);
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
  peer = peer_from(settings >> 5);
  fake::set_peer(answer_as_peer);
  fast_idle_line();

  static DtmfLog log;
  log = {};
  static Client client;
  client_reset(client, &log);
  static Answer out;
  const View view = view_of(settings, &log);

  const size_t first = size - in.left();
  const uint8_t* bytes = data + first;
  const size_t total = size - first;
  size_t at = 0;
  size_t lines_ended = 0;  // newlines taken, plus one per overlong line
  size_t answers = 0;
  int chunk_turn = 0;
  bool quit = false;
  // Answers the line that is ready; false after quit.
  auto run_line = [&] {
    const Outcome step = answer(client, view, out);
    check_answer(out);
    FUZZ_CHECK(!line_ready(client));
    if (step == Outcome::ANSWERED || step == Outcome::QUEUED) ++answers;
    if (step == Outcome::ANSWERED || step == Outcome::QUIT) FUZZ_CHECK(out.length > 0);
    if (step == Outcome::QUEUED) {
      FUZZ_CHECK(view.answering);
      FUZZ_CHECK(out.length == 0);
      FUZZ_CHECK(take(client, "f\n", 2) == 0);
      fake::clear_transmitted();
      const int rprt = perform(client.change);
      FUZZ_CHECK(known_report(rprt));
      check_frequencies();
      finish(client, rprt, out);
      check_answer(out);
      FUZZ_CHECK(out.length >= 7);
    }
    quit = step == Outcome::QUIT;
    return !quit;
  };
  while (at < total || line_ready(client)) {
    if (!line_ready(client)) {
      const size_t chunk = 1 + ((chunking >> (2 * (chunk_turn++ % 4))) & 3) * 7;
      const size_t offer = chunk < total - at ? chunk : total - at;
      const size_t used = take(client, reinterpret_cast<const char*>(bytes + at), offer);
      FUZZ_CHECK(used <= offer);
      FUZZ_CHECK(used > 0 || offer == 0);
      for (size_t i = 0; i < used; ++i) lines_ended += bytes[at + i] == '\n';
      if (client.overlong) ++lines_ended;
      at += used;
      if (!line_ready(client)) continue;
    }
    if (!run_line()) break;
  }
  // The client ends its input: a last line without its newline is one more.
  if (!quit && client.length > 0 && !client.discarding) ++lines_ended;
  if (!quit && take_end(client)) run_line();
  FUZZ_CHECK(!line_ready(client) || quit);
  FUZZ_CHECK(answers <= lines_ended);
  return 0;
}
