#include "state/channel_tag.h"

#include <cstring>

namespace qvx {

ChannelTag channel_tag;

void copy_utf8(char* out, int size, const char* text) {
  if (size <= 0) return;
  int n = static_cast<int>(std::strlen(text));
  if (n >= size) {
    n = size - 1;
    // Back over the continuation bytes of a character cut in two, and its
    // lead byte.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(out, text, static_cast<size_t>(n));
  out[n] = '\0';
}

void channel_tag_set(int32_t number, int32_t hz, const char* name) {
  channel_tag.number = number;
  channel_tag.hz = hz;
  copy_utf8(channel_tag.name, CHANNEL_NAME_BYTES, name ? name : "");
}

void channel_tag_clear() { channel_tag = ChannelTag{}; }

}  // namespace qvx
