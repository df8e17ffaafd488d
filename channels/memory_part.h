// The channel lists and the scanner offered to the network server.
#pragma once

namespace qvx::channels {

// Provides control/memory.h's functions. Once, at the start.
void memory_part_start();

}  // namespace qvx::channels
