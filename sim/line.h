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

  // Receiver to program: bytes queued to go out in order.
  void send(const Bytes& bytes) { outbound_.insert(outbound_.end(), bytes.begin(), bytes.end()); }
  // The byte to write now, if the line is free: a queued one, else one that
  // `filler` offers (noise between frames).
  std::optional<uint8_t> depart(double now, const std::function<std::optional<uint8_t>()>& filler = {});
  bool sending() const { return !outbound_.empty(); }
  size_t queued() const { return outbound_.size(); }
  // When the line is free for the next byte.
  double free_at() const { return free_at_; }

  // Line cut: whatever was under way is lost.
  void reset();

 private:
  double byte_time_;
  std::deque<Arrival> inbound_;
  double inbound_last_ = -NEVER;
  std::deque<uint8_t> outbound_;
  double free_at_ = -NEVER;
};

}  // namespace qvx::sim
