// Code page 437, the PC's character set, against Unicode (for a UTF-8
// terminal and for typed characters) and against the VT100 line-drawing
// set and plain ASCII (for terminals without UTF-8).
#pragma once

#include <cstdint>

namespace qvx::real {

// The glyph of a code; 0 (NUL) is shown as a blank.
char32_t cp437_to_unicode(uint8_t code);
// The code of a typed character, or -1 when code page 437 has none. ASCII
// maps to itself; the glyphs that code page 437 shows for control codes
// (and for DEL) give -1, since as keys those codes are controls.
int unicode_to_cp437(char32_t c);

// How to show a code without UTF-8: a character of the alternate (VT100
// line-drawing) set when `acs`, otherwise an ASCII character.
struct Fallback {
  char ch;
  bool acs;
};
Fallback cp437_fallback(uint8_t code);

}  // namespace qvx::real
