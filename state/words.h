// The receiver's words: the names the program writes for its modes and its
// command sets, wherever it writes them (the activity log, the lines of
// the program run headless, the network protocol), and the identity by
// which each command set answers the identity query.
#pragma once

#include <cstring>

#include "state/receiver.h"

namespace qvx {

struct ModeWord {
  int mode;          // MODE_NFM, MODE_WFM, MODE_AM
  const char* name;  // also Hamlib's name of the mode
};
constexpr ModeWord MODE_WORDS[] = {{MODE_NFM, "FM"}, {MODE_WFM, "WFM"}, {MODE_AM, "AM"}};

// "FM", "WFM", "AM"; "" for a mode not (yet) known.
constexpr const char* mode_name(int demodulation) {
  for (const ModeWord& w : MODE_WORDS)
    if (w.mode == demodulation) return w.name;
  return "";
}

struct CommandSetWord {
  int device;            // DEVICE_NATIVE, DEVICE_EMULATION
  const char* name;      // "native", "emulation"
  const char* identity;  // the three identity bytes of the reply to 7F 09
  const char* model;     // what the receiver presents itself as in it
};
constexpr CommandSetWord COMMAND_SET_WORDS[] = {
    {DEVICE_NATIVE, "native", "QVX", "QVX"},
    {DEVICE_EMULATION, "emulation", "418", "KT418 emulation"},
};

// The command set's entry; nullptr while none is identified.
constexpr const CommandSetWord* command_set_of(int command_set) {
  for (const CommandSetWord& w : COMMAND_SET_WORDS)
    if (w.device == command_set) return &w;
  return nullptr;
}
// "native", "emulation"; "" while none is identified.
constexpr const char* command_set_name(int command_set) {
  const CommandSetWord* w = command_set_of(command_set);
  return w ? w->name : "";
}
// The command set whose identity bytes `bytes` (three) are, or 0.
inline int command_set_identified(const uint8_t* bytes) {
  for (const CommandSetWord& w : COMMAND_SET_WORDS)
    if (std::memcmp(bytes, w.identity, 3) == 0) return w.device;
  return 0;
}

}  // namespace qvx
