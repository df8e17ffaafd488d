// The activity log's records as text: CSV (a header line, then one line a
// record, quoted as RFC 4180 has it) or JSON Lines (one object a line, the
// same names, fields without a value left out; times as state/utc_time.h
// writes them, with milliseconds). Everything is written into
// the caller's buffer; nothing is allocated.
#pragma once

#include <cstdint>

#include "activity/record.h"

namespace qvx {

enum class LogFormat { csv, jsonl };

// A record, a header or a summary never needs more than this (a name and a
// detail of control characters, each \u-escaped in JSON, included).
constexpr int RECORD_TEXT = 2048;

// The CSV header line, newline included. Returns its length.
int format_header(char* text, int size);
// One record, newline included. Returns its length, or -1 when `size` is
// too small (the buffer then holds no record).
int format_record(const Record& record, LogFormat format, char* text, int size);
// What --alert patterns are matched against: the decoders' findings, those
// present in this order, e.g. "CTCSS=100.0 DCS=023 LTR=023 DTMF=911" (LTR
// gives the ID). "" when there are none.
void format_findings(const Record& record, char* text, int size);
// A transmission in one line for the notice line:
// "146.5200 MHz FM 4.2 s -85 dBm CTCSS=100.0 DTMF=911".
void format_summary(const Record& record, char* text, int size);

}  // namespace qvx
