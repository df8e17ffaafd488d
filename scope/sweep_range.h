// The ranges the band scope's zoom and step keys make around the cursor.
// A sweep's range itself, as --sweep LOW:HIGH[:STEP] gives it, is a
// commands/frequency_range.h range: within one band of the band plan, its
// points on the raster. A range crossing a cellular allocation is taken: a
// unit without cellular coverage refuses those points, and the sweep shows
// them empty.
#pragma once

#include <cstdint>

#include "commands/frequency_range.h"

namespace qvx::scope {

// A range of `span` hertz (cut to whole steps and to RANGE_MAX_POINTS)
// around `centre`, which stays one of its points: moved, by whole steps, to
// lie within centre's band, and cut to the band when the band is narrower.
// `centre` is a tunable frequency and `step` on the raster from it.
FrequencyRange range_around(int32_t centre, int64_t span, int32_t step);

}  // namespace qvx::scope
