// How much of the reply is still to come, so that the serial device can
// wake the program when it is in rather than at every byte. The count may
// be too low (an echo or another device's frame on the line), which costs
// an extra wake-up; it is never too high, which would hold a reply back.
#include "link/frame.h"
#include "link/link.h"
#include "platform/platform.h"

namespace qvx {

// A data reply can turn out to be a refusal after its first SHORT_REPLY
// bytes, so those are waited for first, then the rest. Until a frame
// addressed to us has begun, the whole of that first part is missing, and
// its preamble with it unless bytes have come since the request.
void expect_reply() {
  int first = expected < SHORT_REPLY ? expected : SHORT_REPLY;
  bool ours = rxhp > 0 && rxhp < FRAME_BUFFER && response[0] == ADDR_CONTROLLER;
  int due = !ours ? first : (rxhp < first ? first : expected) - rxhp;
  serial_expect(due > 0 ? due : 1, PREAMBLE_BYTES);
  serial_wait_until(window_end_tick());
}

}  // namespace qvx
