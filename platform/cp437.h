// Code page 437, the PC's character set, against Unicode (for a UTF-8
// terminal, for typed characters and for the glyphs the console is given)
// and against the VT100 line-drawing set and plain ASCII (for terminals
// without UTF-8). Shared by the console and the platform's faces; no layer
// above the platform sees it.
#pragma once

#include <cstdint>

namespace qvx {

// The glyph of a code; 0 (NUL) is shown as a blank.
char32_t cp437_to_unicode(uint8_t code);
// The code of a typed character, or -1 when code page 437 has none. ASCII
// maps to itself; the glyphs that code page 437 shows for control codes
// (and for DEL) give -1, since as keys those codes are controls.
int unicode_to_cp437(char32_t c);
// The code that shows glyph `c` on the console, the glyphs of the control
// codes included (0x1E shows ▲), or -1 when code page 437 has none.
int cp437_code_of(char32_t c);

// How to show a code without UTF-8: a character of the alternate (VT100
// line-drawing) set when `acs`, otherwise an ASCII character.
struct Fallback {
  char ch;
  bool acs;
};
Fallback cp437_fallback(uint8_t code);

}  // namespace qvx
