/*
 * Translates modes both ways: mode_name() turns a byte into text, and parse_mode() matches against
 * that same text, case included.
 */
#include "sim/mode.h"

namespace qvx::sim {

const char* mode_name(uint8_t mode_byte) {
  switch (mode_byte) {
    case 0x02:
      return "AM";
    case 0x05:
      return "NFM";
    case 0x06:
      return "WFM";
  }
  return nullptr;
}

std::optional<Mode> parse_mode(const std::string& name) {
  for (Mode m : {Mode::AM, Mode::NFM, Mode::WFM})
    if (name == mode_name(m)) return m;
  return std::nullopt;
}

}  // namespace qvx::sim
