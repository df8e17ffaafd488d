// The key queue that the exchange loop fills while the program waits on the
// receiver. It holds one unread key; while it does, further keys stay in
// the keyboard's own buffer until the program has read it, so keys typed
// quickly or pasted arrive whole and in order, one per read.
#include <cstring>

#include "link/keys.h"
#include "link/link.h"
#include "platform/platform.h"

namespace qvx {

uint8_t keybuffer[256];
int kbhp = 0;
int kbtp = 0;
bool (*ctrl_x_is_a_key)() = nullptr;

void key_queue_reset() {
  std::memset(keybuffer, 0, sizeof keybuffer);
  kbhp = kbtp = 0;
  ctrl_x_is_a_key = nullptr;
}

// The keyboard is asked on every turn, even with a key unread: on the real
// platform that call also marks the turn for the serial wait.
void scan_kb() {
  if (bioskey(1) == 0 || kbhp != kbtp) return;
  put_key(key_code(bioskey(0)));
}

void put_key(uint8_t code) {
  keybuffer[kbhp] = code;
  kbhp = (kbhp + 1) & 0xFF;
}

int read_kb() {
  if (kbhp == kbtp) return 0;
  int key = keybuffer[kbtp];
  kbtp = (kbtp + 1) & 0xFF;
  return key;
}

// Looked at, not taken: the key stays for whoever reads the queue next.
bool quit_key_waiting() {
  return kbhp != kbtp && keybuffer[kbtp] == KEY_CTRL_X && !(ctrl_x_is_a_key && ctrl_x_is_a_key());
}

}  // namespace qvx
