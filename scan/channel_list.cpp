/*
 * Finds channels by number through a sorted index, leaving the file's order alone, counts unsaved
 * marks and words list messages.
 */
#include "scan/channel_list.h"

#include <cstdio>

namespace qvx {

const Channel* ChannelList::find(int location) const {
  const int32_t* order = by_location_.get();
  // A match can only lie in [low, high) of the index; an empty list gives nullptr at once.
  int low = 0, high = count_;
  while (low < high) {
    int mid = low + (high - low) / 2;
    const Channel& c = channels_[order[mid]];
    if (c.location == location) return &c;
    if (c.location < location)
      low = mid + 1;
    else
      high = mid;
  }
  return nullptr;
}

Channel* ChannelList::find(int location) {
  return const_cast<Channel*>(static_cast<const ChannelList*>(this)->find(location));
}

int ChannelList::unsaved() const {
  int n = 0;
  // A mark changed and then set back no longer counts.
  for (const Channel& c : *this) n += c.mark != c.saved_mark;
  return n;
}

// A result of `size` or more means the text was cut.
int format_list_message(const char* path, const ListMessage& m, char* out, int size) {
  if (m.line > 0)
    return std::snprintf(out, static_cast<size_t>(size), "%s: line %d: %s", path, m.line, m.text);
  return std::snprintf(out, static_cast<size_t>(size), "%s: %s", path, m.text);
}

}  // namespace qvx
