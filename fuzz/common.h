// Shared pieces of the fuzz targets: a reader over the fuzzer's bytes, a
// check that aborts with a message (libFuzzer records it as a crash), the
// reset to power-on state, and reference versions of the few rules the
// targets check the program against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/fake/fake.h"

namespace qvx::fuzz {

using fake::Bytes;

[[noreturn]] inline void fail(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}
#define FUZZ_CHECK(cond)                                       \
  do {                                                         \
    if (!(cond)) ::qvx::fuzz::fail(__FILE__, __LINE__, #cond); \
  } while (0)

// The fuzzer's bytes, taken from the front; 0 once they run out.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  size_t left() const { return size_ - at_; }
  uint8_t next() { return empty() ? 0 : data_[at_++]; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Every global as at program start, then the receiver as a search finds it
// (native, at its address); the fake clock advances 50 us per poll.
void reset();

// Lets virtual time run fast while the line is idle: once the request has
// gone out and nothing is waiting to be received, each poll skips a tick,
// so that silence and unfinished replies end an exchange in a few polls
// instead of thousands. While bytes move, time runs at the normal pace.
void fast_idle_line();

// A receiver that answers every request alike: FB, FA, or nothing. The
// target picks `peer` from its input and hands answer_as_peer to
// fake::set_peer.
enum class Peer { ACKNOWLEDGES, REFUSES, SILENT };
extern Peer peer;
void answer_as_peer(const fake::Bytes& request);
// The peer named by an input value: its value modulo 3.
Peer peer_from(int value);

// The request frames the program sent: each FE FE dst E0 ... FD, with no FF
// and no preamble or terminator byte inside it.
void check_requests_well_formed();

// The five packed-decimal frequency bytes (least significant pair first)
// in hertz, or -1 when a nibble is not a decimal digit.
int64_t bcd_hertz(const uint8_t* five);

// The receiver's bands and raster, as Write_frequency applies them.
bool tunable(int64_t hertz);

// The frequency entry's checks on a typed value in hertz, in their order:
// the message of the first that fails, or nullptr.
const char* entry_refusal(int64_t hertz, bool cellular_capable);

extern const char OUT_OF_RANGE[];
extern const char NOT_CELLULAR[];
extern const char INVALID_MULTIPLE[];
extern const char NOTHING_TYPED[];

}  // namespace qvx::fuzz
