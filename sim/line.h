// The serial line at 9600 baud, 8N1, as a byte pump on an injected clock.
//
// A byte takes ten bit times, 1.0417 ms, in either direction. Bytes the
// program writes reach the receiver one by one at that rate however fast the
// port hands them over, and the receiver's bytes leave no faster.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <optional>

#include "sim/bytes.h"

namespace qvx::sim {

class Line {
 public:
  static constexpr double BYTE_TIME_S = 10.0 / 9600;
  static constexpr double NEVER = std::numeric_limits<double>::infinity();

  explicit Line(double byte_time_s = BYTE_TIME_S) : byte_time_(byte_time_s) {}

  // Program to receiver: bytes read from the port at `now`.
  void receive(const uint8_t* data, size_t n, double now);
  struct Arrival {
    double time;
    uint8_t byte;
  };
  // The next byte that has crossed the line by `now`, in order.
  std::optional<Arrival> arrival(double now);
  double next_arrival() const { return inbound_.empty() ? NEVER : inbound_.front().time; }
  size_t inbound_pending() const { return inbound_.size(); }

  // Receiver to program: bytes put on the line at `at`, in order. Each is
  // through, and handed to the port, once its stop bit has passed: one byte
  // time after the line was free for it. The times are those of the wire,
  // not of the moments the event loop happens to wake, so a late wake-up
  // delays one byte and not all that follow.
  void send(const Bytes& bytes, double at);
  // The byte to write now: a sent one that is through by `now`, else, on a
  // quiet line, one that `filler` offers (noise between frames).
  std::optional<uint8_t> depart(double now, const std::function<std::optional<uint8_t>()>& filler = {});
  bool sending() const { return !outbound_.empty(); }
  size_t queued() const { return outbound_.size(); }
  // When the line is free for the next byte: the last sent one is through.
  double free_at() const { return free_at_; }
  // When depart() has the next sent byte; free_at() when none waits.
  double next_departure() const { return outbound_.empty() ? free_at_ : outbound_.front().time; }

  // Line cut: whatever was under way is lost.
  void reset();

 private:
  double byte_time_;
  std::deque<Arrival> inbound_;
  double inbound_last_ = -NEVER;
  std::deque<Arrival> outbound_;
  double free_at_ = -NEVER;
};

}  // namespace qvx::sim
