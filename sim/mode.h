// The receiver's demodulation modes, by the byte that names each on the line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qvx::sim {

enum class Mode : uint8_t { AM = 0x02, NFM = 0x05, WFM = 0x06 };

const char* mode_name(uint8_t mode_byte);  // "AM", "NFM", "WFM", or nullptr
inline const char* mode_name(Mode mode) { return mode_name(static_cast<uint8_t>(mode)); }
// "AM", "NFM" or "WFM" as written in control lines and station files.
std::optional<Mode> parse_mode(const std::string& name);

// Whether the receiver's demodulator makes audio of a station sent in
// `sent`: either FM mode demodulates either FM station (narrow heard wide
// is quiet, wide heard narrow distorted, but both are audio), AM only AM.
inline bool demodulates(Mode receiver, Mode sent) { return (receiver == Mode::AM) == (sent == Mode::AM); }

}  // namespace qvx::sim
