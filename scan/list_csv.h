// Channel lists in CSV files: CHIRP's exchange format and RadioReference's
// export, told apart by the header line. docs/channel-lists.md says what is
// read from each, what is refused and why, and how a save works.
//
// A row the receiver cannot take (off the band plan or its raster, a mode,
// tone or code it has not, a malformed row) is refused with its line and
// the reason, and the other rows load; the refused row stays in the file
// and a save keeps it. A file that is not such a list is refused as a whole.
#pragma once

#include <cstdint>

#include "scan/channel_list.h"

namespace qvx {

// More data rows than this and the file is refused: no list is that long.
constexpr int LIST_MAX_ROWS = 100'000;
// The size bound of a list file, which holds LIST_MAX_ROWS rows with room.
constexpr int64_t LIST_FILE_BYTES = 32 << 20;
// A row with a longer field is refused: no name or value is that long.
constexpr int LIST_FIELD_BYTES = 4096;
// Channel numbers (CHIRP's Location) run from 0 to this.
constexpr int32_t LIST_MAX_LOCATION = 999'999;
// Refused rows whose reasons a load gives; the others are counted.
constexpr int LIST_NOTES = 32;
// The header line CHIRP writes today, with its line end: what a new list
// (the autostore list) begins with.
constexpr char CHIRP_HEADER[] =
    "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,RxDtcsCode,"
    "CrossMode,Mode,TStep,Skip,Power,Comment,URCALL,RPT1CALL,RPT2CALL,DVCODE\n";

struct LoadResult {
  bool loaded = false;  // false: the file is refused as a whole, as `file` says
  ListMessage file;
  int32_t refused = 0;  // rows refused
  int noted = 0;        // the first of them, in the file's order, in `rows`
  ListMessage rows[LIST_NOTES];
};

// Reads the list at `path` into `list`, replacing what it held. When the
// file is refused as a whole, `list` is left as it was.
LoadResult load_channel_list(const char* path, ChannelList* list);

struct SaveResult {
  bool saved = false;     // false: `why` says why; the file is as it was
  int32_t rewritten = 0;  // rows rewritten; 0 when no mark changed and nothing was written
  ListMessage why;
};

// Writes the channels' marks into the list's file, in its layout, replacing
// the file atomically (platform/platform.h file_replace): only the Skip
// field of each row whose mark changed is rewritten, every other byte is
// the file's. Refused, with the file untouched, when a mark changed but the
// file has no Skip column (RadioReference exports have none), or when the
// file no longer holds what was loaded (edited meanwhile: the save would
// undo that edit). After a failure the marks stay unsaved, to be tried again.
SaveResult save_channel_list(ChannelList* list);

}  // namespace qvx
