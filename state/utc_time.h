// The program's one way of writing a time: UTC as ISO 8601, for the
// activity log's records and the lines of the program run headless.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvx {

enum class UtcDigits { seconds, milliseconds };

// `ms` (milliseconds since 1970-01-01, UTC) as "2026-12-22T12:03:04Z" or,
// with milliseconds, "2026-12-22T12:03:04.123Z". Cut to fit `size`.
void format_utc(int64_t ms, UtcDigits digits, char* out, size_t size);

}  // namespace qvx
