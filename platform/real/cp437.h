// Code page 437, the PC's character set, against Unicode (for a UTF-8
// terminal and for typed characters) and against the VT100 line-drawing
// set and plain ASCII (for terminals without UTF-8).
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace qvx::real {

// The glyphs of the codes, both ways: platform/platform.h's, shared with
// the fake face.
using qvx::cp437_to_unicode;
using qvx::unicode_to_cp437;

// How to show a code without UTF-8: a character of the alternate (VT100
// line-drawing) set when `acs`, otherwise an ASCII character.
struct Fallback {
  char ch;
  bool acs;
};
Fallback cp437_fallback(uint8_t code);

}  // namespace qvx::real
