#include "sim/line.h"

#include <algorithm>

namespace qvx::sim {

void Line::receive(const uint8_t* data, size_t n, double now) {
  for (size_t i = 0; i < n; ++i) {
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

std::optional<uint8_t> Line::depart(double now, const std::function<std::optional<uint8_t>()>& filler) {
  if (now < free_at_) return std::nullopt;
  std::optional<uint8_t> b;
  if (!outbound_.empty()) {
    b = outbound_.front();
    outbound_.pop_front();
  } else if (filler) {
    b = filler();
  }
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
