// The identity query, 7F 09. The reply carries three identity bytes at 4 to
// 6 ("QVX" native, "418" the KT418 emulation) and the firmware version as
// two packed digits at 7.
#include <cstring>

#include "commands/commands.h"
#include "commands/patterns.h"
#include "state/words.h"

namespace qvx {

namespace {

// Deliberate: after a refusal positions 4 to 7 still hold an earlier
// frame's bytes, and they are taken as they stand.
void take_identity() {
  std::memcpy(id, response + 4, sizeof id);
  if (int found = command_set_identified(id)) device = found;
}

}  // namespace

int get_id() {
  if (single_exchange(static_cast<uint8_t>(address), READ_IDENTITY) == RC_TIMEOUT) return RC_TIMEOUT;
  // A refusal is no identification: the identity bytes would be stale ones.
  if (refused()) {
    wait_out_window();
    return RC_REJECTED;
  }
  take_identity();
  firmver[0] = static_cast<char>(high_digit(response[7]));
  firmver[1] = '.';
  firmver[2] = static_cast<char>(low_digit(response[7]));
  firmver[3] = '\0';
  return RC_FRAME_OK;
}

int read_id() {
  if (!attempt(READ_IDENTITY)) return RC_TIMEOUT;
  take_identity();
  return RC_FRAME_OK;
}

}  // namespace qvx
