// A frame of the receiver's protocol in words, for the trace of the line:
// a request by its name in the program's command table and its data, a
// reply by the command it repeats, with its data decoded as the program's
// readers take them.
//
//   80 E0 7F 05                   read status
//   E0 80 7F 05 11 62 00 01       status: squelch open, computer control, tape relay, audio, search, scan,
//                                 decoder LTR
//   80 E0 05 00 00 52 46 01       set frequency 146.520000 MHz
//   E0 80 FA                      refused (FA)
//
// Nothing is allocated: the words go into the caller's buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvx {

// `body`: the `length` bytes between a frame's preamble and its FD, its
// two addresses first. The words are cut to fit `size`.
void describe_frame(const uint8_t* body, int length, char* out, size_t size);

// The bytes as hex, "80 E0 7F 05", cut to fit `size`.
void frame_hex(const uint8_t* bytes, int length, char* out, size_t size);

}  // namespace qvx
