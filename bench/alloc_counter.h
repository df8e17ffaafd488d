// The page that the allocation counter shares with the benchmark: a file
// named by QVX_ALLOC_COUNTER_FILE, mapped by both processes. The counted
// process only ever adds to it; the benchmark reads it whenever it likes.
#pragma once

#include <cstdint>

namespace qvx::bench {

constexpr uint64_t ALLOC_COUNTER_MAGIC = 0x31544E4354585651ull;  // "QVXCTNT1"
constexpr const char* ALLOC_COUNTER_ENV = "QVX_ALLOC_COUNTER_FILE";
constexpr unsigned ALLOC_COUNTER_FILE_SIZE = 4096;

struct AllocCounters {
  uint64_t magic;  // set once the counted process has mapped the page
  uint64_t malloc;
  uint64_t calloc;
  uint64_t realloc;
  uint64_t aligned;    // posix_memalign, aligned_alloc, memalign, valloc, pvalloc
  uint64_t new_calls;  // every form of operator new and new[]
  uint64_t bytes;      // requested by all of these
};

inline uint64_t total_allocations(const AllocCounters& c) {
  return c.malloc + c.calloc + c.realloc + c.aligned + c.new_calls;
}

}  // namespace qvx::bench
