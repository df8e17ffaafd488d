#include "platform/real/cp437.h"

namespace qvx::real {
namespace {

// Glyphs of the codes below 0x20 and from 0x7F on; 0x20-0x7E are ASCII.
constexpr char16_t LOW[32] = {
    u' ',      u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC',
};

constexpr char16_t HIGH[129] = {
    u'\u2302',  // 0x7F
    // 0x80
    u'\u00C7',
    u'\u00FC',
    u'\u00E9',
    u'\u00E2',
    u'\u00E4',
    u'\u00E0',
    u'\u00E5',
    u'\u00E7',
    u'\u00EA',
    u'\u00EB',
    u'\u00E8',
    u'\u00EF',
    u'\u00EE',
    u'\u00EC',
    u'\u00C4',
    u'\u00C5',
    // 0x90
    u'\u00C9',
    u'\u00E6',
    u'\u00C6',
    u'\u00F4',
    u'\u00F6',
    u'\u00F2',
    u'\u00FB',
    u'\u00F9',
    u'\u00FF',
    u'\u00D6',
    u'\u00DC',
    u'\u00A2',
    u'\u00A3',
    u'\u00A5',
    u'\u20A7',
    u'\u0192',
    // 0xA0
    u'\u00E1',
    u'\u00ED',
    u'\u00F3',
    u'\u00FA',
    u'\u00F1',
    u'\u00D1',
    u'\u00AA',
    u'\u00BA',
    u'\u00BF',
    u'\u2310',
    u'\u00AC',
    u'\u00BD',
    u'\u00BC',
    u'\u00A1',
    u'\u00AB',
    u'\u00BB',
    // 0xB0
    u'\u2591',
    u'\u2592',
    u'\u2593',
    u'\u2502',
    u'\u2524',
    u'\u2561',
    u'\u2562',
    u'\u2556',
    u'\u2555',
    u'\u2563',
    u'\u2551',
    u'\u2557',
    u'\u255D',
    u'\u255C',
    u'\u255B',
    u'\u2510',
    // 0xC0
    u'\u2514',
    u'\u2534',
    u'\u252C',
    u'\u251C',
    u'\u2500',
    u'\u253C',
    u'\u255E',
    u'\u255F',
    u'\u255A',
    u'\u2554',
    u'\u2569',
    u'\u2566',
    u'\u2560',
    u'\u2550',
    u'\u256C',
    u'\u2567',
    // 0xD0
    u'\u2568',
    u'\u2564',
    u'\u2565',
    u'\u2559',
    u'\u2558',
    u'\u2552',
    u'\u2553',
    u'\u256B',
    u'\u256A',
    u'\u2518',
    u'\u250C',
    u'\u2588',
    u'\u2584',
    u'\u258C',
    u'\u2590',
    u'\u2580',
    // 0xE0
    u'\u03B1',
    u'\u00DF',
    u'\u0393',
    u'\u03C0',
    u'\u03A3',
    u'\u03C3',
    u'\u00B5',
    u'\u03C4',
    u'\u03A6',
    u'\u0398',
    u'\u03A9',
    u'\u03B4',
    u'\u221E',
    u'\u03C6',
    u'\u03B5',
    u'\u2229',
    // 0xF0
    u'\u2261',
    u'\u00B1',
    u'\u2265',
    u'\u2264',
    u'\u2320',
    u'\u2321',
    u'\u00F7',
    u'\u2248',
    u'\u00B0',
    u'\u2219',
    u'\u00B7',
    u'\u221A',
    u'\u207F',
    u'\u00B2',
    u'\u25A0',
    u'\u00A0',
};

// VT100 alternate-set letters: q horizontal, x vertical, l m k j corners,
// t u w v tees, n cross, a checker board, 0 block.
Fallback line_drawing(uint8_t code) {
  switch (code) {
    case 0xC4:
    case 0xCD:
      return {'q', true};
    case 0xB3:
    case 0xBA:
      return {'x', true};
    case 0xDA:
    case 0xC9:
    case 0xD5:
    case 0xD6:
      return {'l', true};
    case 0xBF:
    case 0xBB:
    case 0xB8:
    case 0xB7:
      return {'k', true};
    case 0xC0:
    case 0xC8:
    case 0xD4:
    case 0xD3:
      return {'m', true};
    case 0xD9:
    case 0xBC:
    case 0xBE:
    case 0xBD:
      return {'j', true};
    case 0xC3:
    case 0xCC:
    case 0xC6:
    case 0xC7:
      return {'t', true};
    case 0xB4:
    case 0xB9:
    case 0xB5:
    case 0xB6:
      return {'u', true};
    case 0xC2:
    case 0xCB:
    case 0xD1:
    case 0xD2:
      return {'w', true};
    case 0xC1:
    case 0xCA:
    case 0xCF:
    case 0xD0:
      return {'v', true};
    case 0xC5:
    case 0xCE:
    case 0xD7:
    case 0xD8:
      return {'n', true};
    case 0xB0:
      return {'h', true};
    case 0xB1:
    case 0xB2:
      return {'a', true};
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
    case 0xFE:
      return {'0', true};
    case 0x18:
      return {'-', true};
    case 0x19:
      return {'.', true};
    case 0x1A:
      return {'+', true};
    case 0x1B:
      return {',', true};
    case 0x04:
      return {'`', true};
    case 0x07:
    case 0xF9:
    case 0xFA:
      return {'~', true};
    case 0xF8:
      return {'f', true};
    case 0xF1:
      return {'g', true};
    case 0xF3:
      return {'y', true};
    case 0xF2:
      return {'z', true};
    case 0xE3:
      return {'{', true};
    case 0x9C:
      return {'}', true};
    default:
      return {0, false};
  }
}

}  // namespace

char32_t cp437_to_unicode(uint8_t code) {
  if (code < 0x20) return LOW[code];
  if (code < 0x7F) return code;
  return HIGH[code - 0x7F];
}

int unicode_to_cp437(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  for (int i = 1; i < 129; ++i)
    if (HIGH[i] == c) return 0x7F + i;
  return -1;
}

Fallback cp437_fallback(uint8_t code) {
  if (code >= 0x20 && code < 0x7F) return {static_cast<char>(code), false};
  if (code == 0) return {' ', false};
  Fallback f = line_drawing(code);
  if (f.acs) return f;
  switch (code) {
    case 0x1E:
      return {'^', false};
    case 0x1F:
      return {'v', false};
    case 0x10:
      return {'>', false};
    case 0x11:
      return {'<', false};
    case 0xFF:
      return {' ', false};
    default:
      return {'?', false};
  }
}

}  // namespace qvx::real
