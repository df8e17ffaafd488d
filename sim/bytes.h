// Bytes on the receiver's serial line: frame constants, packed decimal and
// hex text, shared by the receiver model, the line and the trace.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvx::sim {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t PREAMBLE = 0xFE;
constexpr uint8_t END = 0xFD;
constexpr uint8_t ACCEPT = 0xFB;
constexpr uint8_t REFUSE = 0xFA;

constexpr uint8_t ADDR_CONTROLLER = 0xE0;
constexpr uint8_t ADDR_RECEIVER = 0x80;
constexpr uint8_t ADDR_TALLYMETER = 0x90;

// One byte of packed decimal, tens in the high nibble (0..99).
inline uint8_t to_bcd(int v) { return static_cast<uint8_t>((v / 10 % 10) << 4 | v % 10); }
// nullopt when a nibble is above 9.
std::optional<int> from_bcd(uint8_t b);

// Ten digits in five bytes, least significant pair first.
Bytes encode_frequency(uint64_t hz);
std::optional<uint64_t> decode_frequency(const uint8_t* five);

// "FE FE 80 E0 03 FD"
std::string hex(const Bytes& b);
// Hex digits, with or without blanks between the bytes ("7F05", "7F 05").
std::optional<Bytes> parse_hex(const std::string& text);

// A whole frame: FE FE dst src body... FD.
Bytes frame(uint8_t dst, uint8_t src, const Bytes& body);

}  // namespace qvx::sim
