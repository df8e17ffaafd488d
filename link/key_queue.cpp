// The key queue that the exchange loop fills while the program waits on the
// receiver. Deliberate: it holds one unread key; a key that comes while
// another is still unread is taken from the keyboard and lost.
#include <cstring>

#include "link/keys.h"
#include "link/link.h"
#include "platform/platform.h"

namespace qvx {

uint8_t keybuffer[256];
int kbhp = 0;
int kbtp = 0;

void key_queue_reset() {
  std::memset(keybuffer, 0, sizeof keybuffer);
  kbhp = kbtp = 0;
}

void scan_kb() {
  if (bioskey(1) == 0) return;
  int key = bioskey(0);
  uint8_t code = key_code(key);
  keybuffer[kbhp] = code;
  if (kbtp != ((kbhp - 1) & 0xFF)) kbhp = (kbhp + 1) & 0xFF;
}

int read_kb() {
  if (kbhp == kbtp) return 0;
  int key = keybuffer[kbtp];
  kbtp = (kbtp + 1) & 0xFF;
  return key;
}

}  // namespace qvx
