// The sweeps as CSV for --sweep-out: a header line, then each sweep's
// points as rows "time,frequency_hz,dbm", one sweep after another, every
// row of a sweep with that sweep's start time:
//   time,frequency_hz,dbm
//   2026-12-22T12:03:04.123Z,146520000,-85
//   2026-12-22T12:03:04.123Z,146525000,
// A point without a reading (refused, or a read that failed) has an empty
// dbm. The time is the caller's text, so that the file's times read as the
// activity log's (activity/format.h format_time: UTC, ISO 8601, with
// milliseconds). Everything goes into the caller's buffer; nothing is
// allocated, so a sweep of any size is written in pieces of one buffer.
#pragma once

#include <cstdint>

#include "scope/sweep_range.h"

namespace qvx::scope {

// The header line, newline included; its length, or -1 when `size` is too
// small.
int format_sweep_header(char* out, int size);

// Whole rows of a sweep over `range` (its readings in `levels`, tenths of
// a dBm or NO_LEVEL) from point `from` on, as many as fit into `out`;
// `length` gets their length. Returns the point the next piece starts at:
// range.points() once the sweep is all written.
int format_sweep_rows(const char* time, const FrequencyRange& range, const int16_t* levels, int from,
                      char* out, int size, int& length);

}  // namespace qvx::scope
