// What the receiver can do, in Hamlib's terms: its modes with their
// nominal passbands, its one VFO, levels and functions with Hamlib's bit
// values, and the \dump_state and \dump_caps texts that network clients
// build their picture of it from.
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
constexpr char VFO_LIST[] = "VFOA ";
constexpr char FUNCTION_MUTE[] = "MUTE";
constexpr char FUNCTION_LIST[] = "MUTE ";

// A VFO word: the receiver's (VFOA, currVFO), another of Hamlib's VFOs,
// or a word that names none, which rigctld takes for the current VFO.
enum class VfoWord : uint8_t { OURS, OTHER, UNKNOWN };
VfoWord vfo_named(Token word);

// Hamlib's level and function bits for what the receiver has.
constexpr uint64_t LEVEL_AF = 0x8;
constexpr uint64_t LEVEL_SQL = 0x20;
constexpr uint64_t LEVEL_STRENGTH = 0x40000000;
constexpr uint64_t FUNC_MUTE = 0x20000;

// Signal readings in dB relative to S9 at -73 dBm; S0, nine S units of
// 6 dB below it, is what a closed squelch gives.
constexpr int S9_DBM = -73;
constexpr int S0_RELATIVE = -54;

// "QVX" or "KT418 emulation", as the receiver presents itself; the native
// model also stands for a command set not identified (yet).
const char* model_name(const View& view);

void put_mode_list(Answer& out, bool blank_after_each);  // "AM FM WFM "
void put_level_list(Answer& out, bool settable);
// "\tAM\tNormal: 8.0000 kHz,\tNarrow: 0.0 Hz,\tWide: 0.0 Hz", a line a mode, the last without its newline.
void put_bandwidths(Answer& out);
void put_dump_state(Answer& out, bool cellular);    // protocol 1, up to "done" without its newline
void put_dump_caps(Answer& out, const View& view);  // up to the warnings line, without its newline

}  // namespace qvx::rigctl
