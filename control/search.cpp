// One attempt of the device search: a single identity query without
// failure accounting, then a look for Ctrl-X in the key queue.
#include "commands/commands.h"
#include "control/control.h"
#include "link/link.h"
#include "screen/console_text.h"

namespace qvx {

int search_for_product() {
  address = ADDR_RECEIVER;
  if (get_id() == RC_FRAME_OK) {
    put_blanks(24, 12, 39);  // the banner, in the colours current now
    return RC_FRAME_OK;
  }
  // Only after a failed attempt, so a Ctrl-X typed while the receiver
  // answers stays queued for the control phase.
  // Deliberate: any other key waiting is taken here and dropped.
  return read_kb() == KEY_CTRL_X ? RC_EXIT : RC_TIMEOUT;
}

}  // namespace qvx
