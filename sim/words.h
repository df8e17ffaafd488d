// The words of the simulator's text input, control lines and station files
// alike, each taken whole: a word with anything after its value is no value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvx::sim {

// The blank-separated words of a line.
std::vector<std::string> split_words(const std::string& line);

std::optional<bool> on_off(const std::string& w);  // "on" or "off"
std::optional<long> integer(const std::string& w, long lo, long hi);
// A finite number of seconds, 0 or more.
std::optional<double> seconds(const std::string& w);
// "88.5" or "100" to tenths of a hertz, 0.1 to 999.9 Hz.
std::optional<int> tone_tenths(const std::string& w);
// The DTMF key's code, 0-9, A-D 10-13, '*' 14, '#' 15; -1 for another character.
int dtmf_code(char c);
// "146.52", "851.0125": megahertz with up to six decimals, to hertz, exactly.
std::optional<uint64_t> megahertz(const std::string& w);
// Hertz as megahertz without trailing zeros: 146520000 as "146.52".
std::string megahertz_text(uint64_t hz);

}  // namespace qvx::sim
