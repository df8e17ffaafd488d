#include "platform/real/cp437.h"

namespace qvx::real {
namespace {

// Codes shown from the VT100 alternate set: q horizontal, x vertical,
// l k m j corners, t u w v tees, n cross, a h checker boards, 0 block,
// - . + , arrows, and a few symbols of its own.
struct LineDrawing {
  const char* codes;
  char acs;
};
constexpr LineDrawing LINE_DRAWING[] = {
    {"\xC4\xCD", 'q'},
    {"\xB3\xBA", 'x'},
    {"\xDA\xC9\xD5\xD6", 'l'},
    {"\xBF\xBB\xB8\xB7", 'k'},
    {"\xC0\xC8\xD4\xD3", 'm'},
    {"\xD9\xBC\xBE\xBD", 'j'},
    {"\xC3\xCC\xC6\xC7", 't'},
    {"\xB4\xB9\xB5\xB6", 'u'},
    {"\xC2\xCB\xD1\xD2", 'w'},
    {"\xC1\xCA\xCF\xD0", 'v'},
    {"\xC5\xCE\xD7\xD8", 'n'},
    {"\xB0", 'h'},
    {"\xB1\xB2", 'a'},
    {"\xDB\xDC\xDD\xDE\xDF\xFE", '0'},
    {"\x18", '-'},
    {"\x19", '.'},
    {"\x1A", '+'},
    {"\x1B", ','},
    {"\x04", '`'},
    {"\x07\xF9\xFA", '~'},
    {"\xF8", 'f'},
    {"\xF1", 'g'},
    {"\xF3", 'y'},
    {"\xF2", 'z'},
    {"\xE3", '{'},
    {"\x9C", '}'},
};

}  // namespace

Fallback cp437_fallback(uint8_t code) {
  if (code >= 0x20 && code < 0x7F) return {static_cast<char>(code), false};
  for (const LineDrawing& l : LINE_DRAWING)
    for (const char* c = l.codes; *c; ++c)
      if (static_cast<uint8_t>(*c) == code) return {l.acs, true};
  switch (code) {
    case 0x00:
    case 0xFF:
      return {' ', false};
    case 0x10:
      return {'>', false};
    case 0x11:
      return {'<', false};
    case 0x1E:
      return {'^', false};
    case 0x1F:
      return {'v', false};
    default:
      return {'?', false};
  }
}

}  // namespace qvx::real
