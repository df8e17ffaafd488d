// The channel the receiver is on, when the program put it there: a scan
// that stopped on the channel, the channel view's or the network's tune of
// it. What the pass reading, and so the activity log, gives a
// transmission heard there, and what the panel names. It holds while the
// receiver stays on the channel's frequency: a pass that reads another
// frequency leaves it out of its reading, and the part that set it clears
// it then.
#pragma once

#include <cstdint>

namespace qvx {

// A name is kept to this many bytes, NUL included; a longer one is cut
// before the character that would not fit whole.
constexpr int CHANNEL_NAME_BYTES = 64;

struct ChannelTag {
  int32_t number = -1;  // the channel's number in its list; -1: none
  int32_t hz = 0;
  char name[CHANNEL_NAME_BYTES] = {};
};
extern ChannelTag channel_tag;

// The channel `number` on `hz`, named `name` (UTF-8, cut to fit).
void channel_tag_set(int32_t number, int32_t hz, const char* name);
void channel_tag_clear();
// The tag, when the receiver is on its frequency `hz`.
inline bool channel_tag_on(int32_t hz) { return channel_tag.number >= 0 && channel_tag.hz == hz; }
// `text` into `out` (`size` bytes), cut before the UTF-8 character that
// would not fit whole.
void copy_utf8(char* out, int size, const char* text);

}  // namespace qvx
