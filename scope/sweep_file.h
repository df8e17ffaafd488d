// The sweep file (--sweep-out): every sweep the band scope completes,
// appended as the CSV rows of scope/sweep_csv.h, after a header that goes
// in only while the file is empty (new, or emptied by a rotation). A file
// removed or renamed away (a rotation) is opened again under its name.
//
// A sweep goes in pieces of one buffer (SWEEP_FILE_PIECE bytes, some 1 600
// rows), each one write the platform makes whole or not at all: a sweep of
// up to a piece's rows is in the file whole or not at all; of a larger one,
// a failure leaves the pieces before it and loses the rest. A failure shows
// on the notice line (and, headless, on standard error) as "Sweep file:
// <reason>; N sweeps lost" until a sweep is written again; the next sweep
// tries again. Nothing is allocated.
#pragma once

#include <cstdint>

#include "link/notice_line.h"
#include "scope/sweep_range.h"

namespace qvx::scope {

constexpr int SWEEP_FILE_PIECE = 65536;

// Opens `path` for appending, creating it when missing. False with the
// system's reason in `why` (nothing is kept then).
bool sweep_file_open(const char* path, const char** why);
bool sweep_file_wanted();  // a file was opened
// Appends the sweep over `range` begun at `start_ms` (UTC) with `levels`
// (tenths of a dBm or NO_LEVEL per point). False when not all of it went in.
bool sweep_file_append(int64_t start_ms, const FrequencyRange& range, const int16_t* levels);
void sweep_file_close();
// The file's source on the notice line.
NoticeSource sweep_file_notices();
// For the tests: no file, nothing lost.
void sweep_file_reset();

}  // namespace qvx::scope
