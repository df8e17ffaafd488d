// A channel list: the channels of one file (a bank), in the file's order, as
// the scanner tunes them and the channel view, the network server, the hits
// view and the web panel show them. scan/list_csv.h loads and saves lists.
//
// The list keeps the file's text once, as it was read, and for each channel
// where its row starts in it; a save writes that text back with only the
// rows whose marks changed rewritten, so the rows the list refused and the
// columns it does not read stay as they were, byte for byte.
//
// Reading a list (size, [], find, the channels' fields) never allocates,
// so the scanner may do it in the polling pass; only loading and saving
// allocate. The scanner and the view may set a channel's `mark` and
// `temporary_lockout`; everything else is the file's.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace qvx {

enum class ListLayout : uint8_t { chirp, radioreference };

// What the operator keeps for a channel from one run to the next: CHIRP's
// Skip column ("" none, "S" locked out, "P" priority), one of the three.
enum class Mark : uint8_t { none, lockout, priority };

struct Channel {
  int32_t location;     // the channel number (CHIRP's Location; RadioReference: the row's place, 1, 2, ...)
  int32_t hz;           // on the band plan and its raster (commands/band_plan.h)
  const char* name;     // UTF-8, never null ("" when the file has none)
  const char* comment;  // UTF-8, never null
  int mode;             // MODE_NFM, MODE_WFM or MODE_AM (state/receiver.h)
  int16_t ctcss;        // stop only for this CTCSS tone, in tenths of Hz (scan/tones.h), or NO_TONE
  int16_t dcs;          // stop only for this DCS code, its digits read as decimal (23: 023), or NO_CODE
  Mark mark;            // permanent lockout or priority; a save keeps it in the file
  bool temporary_lockout;  // set by the scanner for this run only; never saved
  // The list's own: the mark the file holds, and where the row starts in
  // the list's text.
  Mark saved_mark;
  uint32_t row;
};

// Locked out, for the run or for good: the scanner passes it by.
inline bool locked_out(const Channel& c) { return c.mark == Mark::lockout || c.temporary_lockout; }

// A reason, about one line of a file or about the file as a whole. Fixed in
// size, so that results carry it by value without allocating.
constexpr int LIST_MESSAGE_TEXT = 160;
struct ListMessage {
  int32_t line = 0;                   // the line a row starts on, from 1; 0: the whole file
  char text[LIST_MESSAGE_TEXT] = {};  // the reason, without file or line: "162.551 MHz is off ..."
};
// "PATH: line 14: REASON", or "PATH: REASON" for the whole file, into `out`
// (cut to fit). Returns the length snprintf gives.
int format_list_message(const char* path, const ListMessage& message, char* out, int size);

struct LoadResult;
struct SaveResult;

class ChannelList {
 public:
  const char* path() const { return path_ ? path_.get() : ""; }
  ListLayout layout() const { return layout_; }
  int size() const { return count_; }
  Channel& operator[](int i) { return channels_[i]; }
  const Channel& operator[](int i) const { return channels_[i]; }
  Channel* begin() { return channels_.get(); }
  Channel* end() { return channels_.get() + count_; }
  const Channel* begin() const { return channels_.get(); }
  const Channel* end() const { return channels_.get() + count_; }
  // The channel numbered `location`, or nullptr. A binary search.
  Channel* find(int location);
  const Channel* find(int location) const;
  // Where a save keeps the marks: the file's Skip column. Without one, a
  // save of changed marks is refused.
  bool keeps_marks() const { return skip_column_ >= 0; }
  // Channels whose mark differs from the file's: the rows a save rewrites.
  int unsaved() const;

 private:
  friend LoadResult load_channel_list(const char* path, ChannelList* list);
  friend SaveResult save_channel_list(ChannelList* list);

  struct Free {
    void operator()(void* p) const { std::free(p); }
  };
  template <typename T>
  using Block = std::unique_ptr<T[], Free>;

  Block<char> path_;
  Block<char> text_;  // the file as read (or as last saved)
  uint32_t text_size_ = 0;
  Block<char> strings_;  // the names and comments, each NUL-terminated
  Block<Channel> channels_;
  Block<int32_t> by_location_;  // indices into channels_, by ascending location
  int count_ = 0;
  int skip_column_ = -1;  // the Skip column's field index; -1: none
  ListLayout layout_ = ListLayout::chirp;
};

}  // namespace qvx
