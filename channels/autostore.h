// The autostore list (--autostore FILE): every frequency a search finds
// active becomes a channel of a CHIRP CSV list, written when the operator
// saves and when the program ends.
//
// A file that is there at the start must be a CHIRP list: its rows are
// kept as they are, a frequency it holds is not added again, and the new
// channels are numbered on from its highest Location. A save writes the
// file as it is at that moment with the new rows after it, atomically
// (platform/platform.h file_replace); a file edited meanwhile keeps its
// edits, and a Location it now holds is not given twice.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvx::channels {

// The most frequencies kept for the list in a run.
constexpr int AUTOSTORE_MAX = 10'000;

struct Find {
  int32_t hz;
  int mode;
  int32_t location;       // its channel number in the list; -1: in the file already
  int64_t found_ms;       // UTC
  uint32_t hits;          // times the search stopped on it
  int64_t last_heard_ms;  // UTC; 0: not yet
  bool saved;
};

// At the start: the file checked (when it exists), room for `capacity`
// finds (at most AUTOSTORE_MAX). False with the reason.
bool autostore_open(const char* path, int capacity, char* why, size_t size);
bool autostore_enabled();
const char* autostore_path();

// The search found `hz` active for the first time this run (the search's
// own mode for it): its channel number in the list, or -1 when the file
// has it already or the list is full (nothing to add). Allocates nothing.
int32_t autostore_add(int32_t hz, int mode, int64_t time_ms);
// The search stopped on `hz` again.
void autostore_heard(int32_t hz, int64_t time_ms);

int autostore_count();
const Find& autostore_find(int i);
int autostore_unsaved();

// Writes the new finds into the file. False with the reason, the file and
// the finds as they were, to be tried again.
bool autostore_save(char* why, size_t size);

void autostore_reset();

}  // namespace qvx::channels
