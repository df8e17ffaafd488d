// Exchanges with failure accounting: `count` is the run of timed-out
// exchanges since the latest complete reply; at LINK_LOST the link counts
// as lost and no exchange is made until the search resets it. The operator
// asking to leave while the receiver does not answer gives it up at once.
#include "link/link.h"

namespace qvx {

int count = 0;
int previous = RC_FRAME_OK;

void failure_reset() {
  count = 0;
  previous = RC_FRAME_OK;
}

void timeout(int result) {
  if (result == RC_TIMEOUT) {
    // Deliberate: the first time-out after the search's reset (previous 0)
    // is not counted.
    if (previous == RC_TIMEOUT || previous == RC_FRAME_OK) ++count;
  } else if (result == RC_FRAME_OK && previous == RC_TIMEOUT) {
    count = 0;
  }
  previous = result;
}

void Send_command() {
  while (count < LINK_LOST) {
    int result = comm_loop();
    timeout(result);
    if (result == RC_FRAME_OK) return;
    // A receiver that answers its identity but no other request would
    // otherwise keep the program in the search and the control phase's
    // start-up, where no key is read.
    if (quit_key_waiting()) count = LINK_LOST;
  }
}

}  // namespace qvx
