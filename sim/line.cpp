/*
 * Paces both directions by stamping each byte with the time it is through, so that taking bytes
 * off is only a comparison with `now`.
 */
#include "sim/line.h"

#include <algorithm>

namespace qvx::sim {

void Line::receive(const uint8_t* data, size_t n, double now) {
  for (size_t i = 0; i < n; ++i) {
    // Three bytes read together at time 0 on an idle line arrive at about 1.04, 2.08 and 3.13 ms.
    inbound_last_ = std::max(now, inbound_last_) + byte_time_;
    inbound_.push_back({inbound_last_, data[i]});
  }
}

std::optional<Line::Arrival> Line::arrival(double now) {
  if (inbound_.empty() || inbound_.front().time > now) return std::nullopt;
  Arrival a = inbound_.front();
  inbound_.pop_front();
  return a;
}

void Line::send(const Bytes& bytes, double at) {
  for (uint8_t b : bytes) {
    free_at_ = std::max(at, free_at_) + byte_time_;
    outbound_.push_back({free_at_, b});
  }
}

std::optional<uint8_t> Line::depart(double now, const std::function<std::optional<uint8_t>()>& filler) {
  if (!outbound_.empty()) {
    if (outbound_.front().time > now) return std::nullopt;
    uint8_t b = outbound_.front().byte;
    outbound_.pop_front();
    return b;
  }
  if (now < free_at_ || !filler) return std::nullopt;
  std::optional<uint8_t> b = filler();
  // A filler byte leaves at once but holds the line for one byte time, so a reply sent meanwhile
  // starts after it.
  if (b) free_at_ = now + byte_time_;
  return b;
}

void Line::reset() {
  inbound_.clear();
  outbound_.clear();
  inbound_last_ = -NEVER;
  free_at_ = -NEVER;
}

}  // namespace qvx::sim
