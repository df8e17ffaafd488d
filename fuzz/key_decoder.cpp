// The terminal's key decoder, fed arbitrary bytes at arbitrary moments.
//
// Input: a byte of settings (UTF-8 or Latin-1, escape delay), then pairs
// of bytes (what happens, its value). The low two bits of the first byte
// of a pair say what happens; the other six are milliseconds that pass
// before it:
//   0  the value arrives on the terminal;
//   1  the keyboard service runs: it feeds the decoder as many waiting
//      bytes as the decoder has room for, then lets a stalled sequence
//      expire, as the real keyboard does;
//   2  the program takes up to (value & 31) keys;
//   3  (value) more milliseconds pass, then the service runs.
//
// A second decoder is fed the same bytes at the same moments and emptied
// after every step, so it never runs full. The keys the program takes from
// the first must be exactly the keys of the second: a decoder given no more
// bytes than it has room for loses none. Every key is a BIOS key value
// (never 0), and once the input is over and the escape delay has passed
// nothing is left half-decoded.
#include "platform/real/key_decoder.h"

#include <cstdint>
#include <deque>
#include <vector>

#include "fuzz/common.h"

namespace qvx::fuzz {
namespace {

using real::KeyDecoder;

struct Harness {
  KeyDecoder program;    // as the keyboard service drives it
  KeyDecoder reference;  // emptied after every step
  std::deque<uint8_t> terminal;
  std::vector<uint16_t> taken;
  std::vector<uint16_t> expected;
  int64_t now_ms = 0;

  void empty_reference() {
    uint16_t key;
    while (reference.pop(key)) {
      FUZZ_CHECK(key != 0);
      expected.push_back(key);
    }
  }

  void service() {
    int room = program.room();
    FUZZ_CHECK(room >= 0 && room <= KeyDecoder::QUEUE_SIZE);
    for (; room > 0 && !terminal.empty(); --room) {
      uint8_t b = terminal.front();
      terminal.pop_front();
      program.feed(b, now_ms);
      reference.feed(b, now_ms);
      empty_reference();
    }
    program.expire(now_ms);
    reference.expire(now_ms);
    empty_reference();
  }

  void take(int n) {
    uint16_t key;
    for (; n > 0 && program.pop(key); --n) {
      FUZZ_CHECK(key != 0);
      taken.push_back(key);
    }
  }
};

}  // namespace
}  // namespace qvx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qvx::fuzz;
  Input in(data, size);
  Harness h;
  const uint8_t settings = in.next();
  const bool utf8 = !(settings & 0x01);
  const int delay_ms = (settings >> 1) * 2;
  for (KeyDecoder* d : {&h.program, &h.reference}) {
    d->set_utf8(utf8);
    d->set_escape_delay_ms(delay_ms);
  }

  while (in.left() >= 2) {
    const uint8_t what = in.next();
    const uint8_t value = in.next();
    h.now_ms += what >> 2;
    switch (what & 3) {
      case 0:
        h.terminal.push_back(value);
        break;
      case 1:
        h.service();
        break;
      case 2:
        h.take(value & 31);
        break;
      case 3:
        h.now_ms += value;
        h.service();
        break;
    }
  }
  // The rest of the input, then a quiet line.
  while (!h.terminal.empty()) {
    h.service();
    h.take(KeyDecoder::QUEUE_SIZE);
  }
  h.now_ms += delay_ms + 1;
  h.service();
  h.take(KeyDecoder::QUEUE_SIZE);
  FUZZ_CHECK(!h.program.in_sequence() && !h.reference.in_sequence());
  FUZZ_CHECK(h.taken == h.expected);
  return 0;
}
