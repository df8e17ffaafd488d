// What the receiver can do, in Hamlib's terms: its modes with their
// nominal passbands, levels and functions with Hamlib's bit values, and the
// \dump_state text that network clients build their picture of it from.
#pragma once

#include <cstdint>

#include "rigctl/protocol.h"
#include "rigctl/text.h"

namespace qvx::rigctl {

// Named as state/words.h names the modes.
struct HamlibMode {
  int mode;      // MODE_NFM, MODE_WFM, MODE_AM
  uint64_t bit;  // Hamlib's mode bit
  int passband;  // hertz: the receiver's filter for it, fixed
};
// In Hamlib's bit order, as its lists run.
constexpr int MODE_COUNT = 3;
extern const HamlibMode MODES[MODE_COUNT];
const HamlibMode* mode_named(Token name);  // nullptr: not the receiver's
const HamlibMode* mode_of(int mode);       // nullptr: not known (yet)

// The receiver's one VFO and one function, by Hamlib's names.
constexpr char VFO_NAME[] = "VFOA";
constexpr char FUNCTION_MUTE[] = "MUTE";
constexpr char FUNCTION_LIST[] = "MUTE ";

// Hamlib's level and function bits for what the receiver has.
constexpr uint64_t LEVEL_AF = 0x8;
constexpr uint64_t LEVEL_SQL = 0x20;
constexpr uint64_t LEVEL_STRENGTH = 0x40000000;
constexpr uint64_t FUNC_MUTE = 0x20000;

// Signal readings in dB relative to S9 at -73 dBm; S0, nine S units of
// 6 dB below it, is what a closed squelch gives.
constexpr int S9_DBM = -73;
constexpr int S0_RELATIVE = -54;

void put_mode_list(Answer& out);  // "AM FM WFM "
void put_level_list(Answer& out, bool settable);
void put_dump_state(Answer& out, bool cellular);  // protocol 1, up to "done" without its newline

}  // namespace qvx::rigctl
