/*
 * Converts between bytes on the serial line and the numbers and text used elsewhere in the
 * simulator. The decoding functions return nullopt for malformed input, while the encoding ones do
 * not check their arguments.
 */
#include "sim/bytes.h"

#include <cctype>
#include <cstdio>

namespace qvx::sim {

std::optional<int> from_bcd(uint8_t b) {
  int hi = b >> 4, lo = b & 0x0F;
  if (hi > 9 || lo > 9) return std::nullopt;
  return hi * 10 + lo;
}

// 145500000 becomes 00 00 50 45 01; digits beyond the tenth are dropped.
Bytes encode_frequency(uint64_t hz) {
  Bytes out(5);
  for (auto& b : out) {
    b = to_bcd(static_cast<int>(hz % 100));
    hz /= 100;
  }
  return out;
}

// The caller must supply five readable bytes; the last holds the highest digits, so the loop runs
// backwards.
std::optional<uint64_t> decode_frequency(const uint8_t* five) {
  uint64_t hz = 0;
  for (int i = 4; i >= 0; --i) {
    auto pair = from_bcd(five[i]);
    if (!pair) return std::nullopt;
    hz = hz * 100 + static_cast<uint64_t>(*pair);
  }
  return hz;
}

std::string hex(const Bytes& b) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < b.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02X", b[i]);
    if (i) out += ' ';
    out += buf;
  }
  return out;
}

std::optional<Bytes> parse_hex(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c == ' ') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    digits += c;
  }
  // Blanks no longer count here: "7 F05" passes as 7F 05, but "7F 5" has three digits and fails.
  if (digits.empty() || digits.size() % 2) return std::nullopt;
  Bytes out;
  for (size_t i = 0; i < digits.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

Bytes frame(uint8_t dst, uint8_t src, const Bytes& body) {
  Bytes f{PREAMBLE, PREAMBLE, dst, src};
  f.insert(f.end(), body.begin(), body.end());
  f.push_back(END);
  return f;
}

}  // namespace qvx::sim
