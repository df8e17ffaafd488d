// Every request the program sends: the bytes that follow the two addresses
// (command, sub-command and any fixed data), and the length of the reply
// it awaits, counted in `response` from our address to FD. A command
// answered by FB or FA alone awaits SHORT_REPLY. Requests that carry
// variable data (frequency, level, channel, access code) get it appended.
// Private to commands/.
#pragma once

#include <cstdint>

#include "link/frame.h"

namespace qvx {

struct Request {
  uint8_t bytes[3];
  uint8_t size;   // how many of `bytes` are sent
  uint8_t reply;  // the reply length awaited
};

// The receiver's mode bytes, in the mode command and in the mode reply.
constexpr uint8_t MODE_BYTE_AM = 0x02;
constexpr uint8_t MODE_BYTE_NFM = 0x05;
constexpr uint8_t MODE_BYTE_WFM = 0x06;

// Tuning
constexpr Request READ_FREQUENCY{{0x03}, 1, 9};
constexpr Request READ_MODE{{0x04}, 1, 5};
constexpr Request WRITE_FREQUENCY{{0x05}, 1, SHORT_REPLY};  // + five frequency bytes
constexpr Request SET_MODE_AM{{0x06, MODE_BYTE_AM}, 2, SHORT_REPLY};
constexpr Request SET_MODE_NFM{{0x06, MODE_BYTE_NFM}, 2, SHORT_REPLY};
constexpr Request SET_MODE_WFM{{0x06, MODE_BYTE_WFM}, 2, SHORT_REPLY};
constexpr Request READ_MEMORY{{COMMAND_GROUP, 0x19}, 2, 13};  // + the channel

// Status and levels. The emulation command set's status lacks the decoder byte.
constexpr Request READ_STATUS{{COMMAND_GROUP, 0x05}, 2, 9};
constexpr Request READ_STATUS_EMULATION{{COMMAND_GROUP, 0x05}, 2, 8};
constexpr Request READ_SIGNAL{{COMMAND_LEVELS, 0x02}, 2, 7};
constexpr Request READ_VOLUME{{COMMAND_GROUP, 0x14}, 2, 6};
constexpr Request WRITE_VOLUME{{COMMAND_GROUP, 0x15}, 2, SHORT_REPLY};  // + the level
constexpr Request READ_SQUELCH{{COMMAND_GROUP, 0x16}, 2, 6};
constexpr Request WRITE_SQUELCH{{COMMAND_GROUP, 0x17}, 2, SHORT_REPLY};  // + the level

// Decoders
constexpr Request READ_CTCSS{{COMMAND_GROUP, 0x06}, 2, 7};
constexpr Request READ_DCS{{COMMAND_GROUP, 0x07}, 2, 7};
constexpr Request READ_DTMF{{COMMAND_GROUP, 0x08}, 2, 6};
constexpr Request READ_LTR{{COMMAND_GROUP, 0x12}, 2, 11};

// Identity (the receiver's and the Tallymeter's) and the command-set switch
constexpr Request READ_IDENTITY{{COMMAND_GROUP, 0x09}, 2, 10};
constexpr Request SWITCH_COMMAND_SET{{COMMAND_GROUP, 0xD2}, 2, SHORT_REPLY};  // + access code, direction
// The direction, the switch's last data byte.
constexpr uint8_t TO_EMULATION = 0x01;
constexpr uint8_t TO_NATIVE = 0x00;

// Switches
constexpr Request TAPE_ON{{COMMAND_GROUP, 0x03}, 2, SHORT_REPLY};
constexpr Request TAPE_OFF{{COMMAND_GROUP, 0x04}, 2, SHORT_REPLY};
constexpr Request SPEAKER_ON{{COMMAND_GROUP, 0x0A}, 2, SHORT_REPLY};
constexpr Request SPEAKER_OFF{{COMMAND_GROUP, 0x0B}, 2, SHORT_REPLY};
constexpr Request DECODER_DCS{{COMMAND_GROUP, 0x11, 0x00}, 3, SHORT_REPLY};
constexpr Request DECODER_LTR{{COMMAND_GROUP, 0x11, 0x01}, 3, SHORT_REPLY};
constexpr Request LEVELS_LOCAL{{COMMAND_GROUP, 0x13, 0x00}, 3, SHORT_REPLY};
constexpr Request LEVELS_REMOTE{{COMMAND_GROUP, 0x13, 0x01}, 3, SHORT_REPLY};
constexpr Request SCAN_OFF{{COMMAND_GROUP, 0x18, 0x00}, 3, SHORT_REPLY};
constexpr Request SCAN_ON{{COMMAND_GROUP, 0x18, 0x01}, 3, SHORT_REPLY};
constexpr Request STORE_SETTINGS{{COMMAND_GROUP, 0xD3}, 2, SHORT_REPLY};

}  // namespace qvx
