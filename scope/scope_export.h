// The band scope's export (E): what the chart shows, point by point, into
// a file of its own in the working directory, quorvix-scope-<UTC time>.csv
// ("quorvix-scope-20261222T120304Z.csv"), with a header line:
//   frequency_hz,dbm,peak_dbm,average_dbm
//   146520000,-62,-60,-63.4
// dbm is the point's latest reading (this sweep's before the point being
// measured, the last sweep's from it on), peak_dbm the peak hold,
// average_dbm the average of the last sweeps; a field without a reading is
// empty. The file is written whole or not at all (platform.h's
// file_replace). The text's buffer is set up once; an export allocates
// nothing.
#pragma once

#include <cstdint>

#include "scope/sweep.h"

namespace qvx::scope {

// Room for the export of `max_points` points; false when the memory is not
// there.
bool scope_export_set_up(int max_points);
// Writes the export of `sweep` made at `wall_ms` (UTC); the file's name into
// `name`. False with the reason in `why`.
bool scope_export(const Sweep& sweep, int64_t wall_ms, char* name, int name_size, const char** why);
// The export's text of `sweep`: its length, or -1 when it does not fit.
int format_export(const Sweep& sweep, char* out, int64_t size);

}  // namespace qvx::scope
