// The receive step and frame assembly against arbitrary line noise, for
// every reply length of the command set.
//
// Input: one byte of settings (which reply length is awaited, how fast the
// exchange loop polls), then the bytes that arrive on the line. Exchanges
// run until every byte has been taken or, having waited unread when the
// next request went out, dropped. Besides the sanitizers' checks, a
// model of the completion rule follows the same bytes and must agree with
// the program on where each exchange ends.
#include <cstring>

#include "fuzz/common.h"
#include "link/link.h"

namespace qvx::fuzz {
namespace {

constexpr int REPLY_LENGTHS[] = {4, 5, 6, 7, 8, 9, 10, 11, 13};
constexpr int64_t POLL_US[] = {50, 500, 5'000, 20'000};
constexpr uint8_t REQUEST[] = {0xFE, 0xFE, 0x80, 0xE0, 0x7F, 0x05, 0xFD, 0xFF};

// The completion rule: whether the `length` bytes kept since the latest FE
// end an exchange awaiting a reply of `want` bytes. A reply from the
// receiver, E0 first, ends at an FD: at the awaited length (a data reply
// answers the status request only when it repeats 7F 05) or, when a data
// reply is awaited, as a refusal (FA FD) of any length.
bool completes(const uint8_t* kept, int length, int want) {
  if (length < 2 || kept[0] != 0xE0 || kept[length - 1] != 0xFD) return false;
  if (length == want && (want == 4 || (kept[2] == 0x7F && kept[3] == 0x05))) return true;
  return want != 4 && kept[length - 2] == 0xFA;
}

// The bytes kept since the latest FE, as the completion rule sees them.
// Frames longer than the buffer are not modelled: what happens to their
// bytes is the receive step's own business, provided it stays inside
// `response`.
struct Model {
  uint8_t kept[FRAME_BUFFER];
  int length = 0;
  bool overlong = false;

  // True when this byte completes a reply awaited with length `want`.
  bool take(uint8_t byte, int want) {
    if (byte == 0xFE) {
      length = 0;
      overlong = false;
      return false;
    }
    if (overlong || length == FRAME_BUFFER) {
      overlong = true;
      return false;
    }
    kept[length++] = byte;
    return completes(kept, length, want);
  }
};

void check_poll_state() {
  FUZZ_CHECK(rxhp >= 0 && rxhp <= FRAME_BUFFER);
  FUZZ_CHECK(txtp >= 0 && txtp < FRAME_BUFFER);
}

void check_complete_frame() {
  FUZZ_CHECK(completes(response, rxhp, expected));
  for (int i = 0; i < rxhp; ++i) FUZZ_CHECK(response[i] != 0xFE);
}

}  // namespace
}  // namespace qvx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qvx;
  using namespace qvx::fuzz;
  if (size == 0) return 0;
  reset();
  uint8_t settings = data[0];
  const int want = REPLY_LENGTHS[(settings & 0x0F) % 9];
  fake::set_poll_us(POLL_US[(settings >> 4) & 3]);
  fake::on_poll(check_poll_state);
  const uint8_t* line = data + 1;
  const size_t length = size - 1;
  fake::reply(Bytes(line, line + length));

  Model model;
  size_t taken = 0;
  do {
    std::memcpy(command, REQUEST, sizeof REQUEST);
    expected = want;
    fake::clear_transmitted();
    const int pending = fake::rx_pending();
    const uint32_t dropped_before = input_bytes_dropped();
    const int result = comm_loop();
    // What the line brought before this request is dropped unread first:
    // the model starts after it.
    const size_t dropped = input_bytes_dropped() - dropped_before;
    FUZZ_CHECK(taken + dropped <= length);
    taken += dropped;
    const size_t now_taken = taken + static_cast<size_t>(pending - fake::rx_pending()) - dropped;
    FUZZ_CHECK(result == RC_FRAME_OK || result == RC_TIMEOUT);

    // Where the model says the first reply of this exchange completes.
    model.length = 0;
    model.overlong = false;
    size_t completes_at = 0;
    bool completes = false;
    for (size_t i = taken; i < now_taken && !completes; ++i) {
      completes = model.take(line[i], want);
      completes_at = i + 1;
    }
    if (result == RC_FRAME_OK) {
      check_complete_frame();
      if (!model.overlong) {
        FUZZ_CHECK(completes && completes_at == now_taken);
      }
    } else {
      FUZZ_CHECK(!completes);
      // The window closes on the first poll that sees four ticks gone.
      FUZZ_CHECK(timer_stop - timer_start == 4);
    }
    if (!model.overlong) FUZZ_CHECK(rxhp == model.length && std::memcmp(response, model.kept, rxhp) == 0);
    // The request goes out once, up to and excluding its marker.
    const Bytes& sent = fake::transmitted();
    FUZZ_CHECK(sent.size() <= sizeof REQUEST - 1);
    FUZZ_CHECK(std::memcmp(sent.data(), REQUEST, sent.size()) == 0);
    taken = now_taken;
  } while (fake::rx_pending() > 0);
  return 0;
}
