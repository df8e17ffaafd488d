// The receiver's frame: FE FE, receiver's address, sender's address, the
// command bytes and data, FD. Replies come back addressed to us; a short
// reply E0 sender FB FD accepts a request and E0 sender FA FD refuses it.
#pragma once

#include <cstdint>

namespace qvx {

constexpr uint8_t PREAMBLE = 0xFE;
constexpr uint8_t END_OF_FRAME = 0xFD;
constexpr uint8_t ACCEPTED = 0xFB;
constexpr uint8_t REFUSED = 0xFA;

// Bus addresses.
constexpr uint8_t ADDR_CONTROLLER = 0xE0;  // this program
constexpr uint8_t ADDR_RECEIVER = 0x80;
constexpr uint8_t ADDR_TALLYMETER = 0x90;

constexpr int SHORT_REPLY = 4;     // E0, sender, FB or FA, FD
constexpr int PREAMBLE_BYTES = 2;  // FE FE before every frame

// Command bytes that a sub-command byte follows: the receiver's own command
// group and the level reads. A data reply repeats the command byte and, for
// these, the sub-command too.
constexpr uint8_t COMMAND_GROUP = 0x7F;
constexpr uint8_t COMMAND_LEVELS = 0x15;

}  // namespace qvx
