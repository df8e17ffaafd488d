// An allocation counter to preload (LD_PRELOAD) into the benchmarked
// program: every heap allocation is counted and then served by the C
// library's own allocator. The counts go to the page that alloc_counter.h
// describes, so the benchmark can read them at any moment without stopping
// or signalling the program.
#include "bench/alloc_counter.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {

using qvx::bench::AllocCounters;

// Allocations made before the constructor below (by other libraries'
// constructors) land here and are carried over to the shared page.
AllocCounters early{};
AllocCounters* counters = &early;

void add(uint64_t AllocCounters::*kind, size_t bytes) {
  __atomic_fetch_add(&(counters->*kind), 1, __ATOMIC_RELAXED);
  __atomic_fetch_add(&counters->bytes, bytes, __ATOMIC_RELAXED);
}

__attribute__((constructor)) void map_counters() {
  const char* path = std::getenv(qvx::bench::ALLOC_COUNTER_ENV);
  if (!path || !*path) return;
  int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  void* page = mmap(nullptr, qvx::bench::ALLOC_COUNTER_FILE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (page == MAP_FAILED) return;
  auto* shared = static_cast<AllocCounters*>(page);
  *shared = early;
  counters = shared;
  __atomic_store_n(&shared->magic, qvx::bench::ALLOC_COUNTER_MAGIC, __ATOMIC_RELEASE);
}

bool power_of_two(size_t n) { return n && !(n & (n - 1)); }

void* new_or_throw(size_t n) {
  add(&AllocCounters::new_calls, n);
  void* p = __libc_malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void* aligned_new_or_throw(size_t n, std::align_val_t al) {
  add(&AllocCounters::new_calls, n);
  void* p = __libc_memalign(static_cast<size_t>(al), n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

extern "C" {

void* malloc(size_t n) {
  add(&AllocCounters::malloc, n);
  return __libc_malloc(n);
}

void* calloc(size_t n, size_t size) {
  add(&AllocCounters::calloc, n * size);
  return __libc_calloc(n, size);
}

void* realloc(void* p, size_t n) {
  add(&AllocCounters::realloc, n);
  return __libc_realloc(p, n);
}

void* memalign(size_t al, size_t n) {
  add(&AllocCounters::aligned, n);
  return __libc_memalign(al, n);
}

void* aligned_alloc(size_t al, size_t n) {
  add(&AllocCounters::aligned, n);
  return __libc_memalign(al, n);
}

int posix_memalign(void** out, size_t al, size_t n) {
  if (!power_of_two(al) || al % sizeof(void*) != 0) return EINVAL;
  add(&AllocCounters::aligned, n);
  void* p = __libc_memalign(al, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}

void* valloc(size_t n) {
  add(&AllocCounters::aligned, n);
  return __libc_memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), n);
}

void* pvalloc(size_t n) {
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  add(&AllocCounters::aligned, n);
  return __libc_memalign(page, (n + page - 1) / page * page);
}

}  // extern "C"

// The C++ allocation functions, counted on their own; the matching delete
// operators of the standard library free with free(), which suits memory
// from the C library's allocator.
void* operator new(size_t n) { return new_or_throw(n); }
void* operator new[](size_t n) { return new_or_throw(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  add(&AllocCounters::new_calls, n);
  return __libc_malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  add(&AllocCounters::new_calls, n);
  return __libc_malloc(n ? n : 1);
}
void* operator new(size_t n, std::align_val_t al) { return aligned_new_or_throw(n, al); }
void* operator new[](size_t n, std::align_val_t al) { return aligned_new_or_throw(n, al); }
