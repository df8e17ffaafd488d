// A protocol analyser for the line: one text line per frame.
//
//   0.412 -> 80 E0 7F 05                    read status
//   0.421 <- E0 80 7F 05 11 62 00 01        status: squelch open, computer control, speaker, search, scan,
//   NRZ=LTR
//
// The bytes are those between the preamble and the FD. Replies repeat their
// command bytes, so every frame is decoded on its own.
#pragma once

#include <string>

#include "sim/bytes.h"

namespace qvx::sim {

// What a whole frame (FE FE ... FD) means, in a few words.
std::string describe(const Bytes& frame);

// A trace line: time since start in seconds to the microsecond, "->" for
// what the program sent and "<-" for what the line carried back, the bytes,
// the decoding and, when given, a note such as the fault that shaped a reply.
std::string trace_line(double t, bool inbound, const Bytes& frame, const std::string& note = "");

// A trace line for what is not a frame: "0.412 ~~ noise, 37 bytes".
std::string trace_note(double t, const std::string& text);

}  // namespace qvx::sim
