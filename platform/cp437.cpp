#include "platform/cp437.h"

#include "platform/platform.h"

namespace qvx {
namespace {

// Glyphs of the codes below 0x20 (0 shown blank) and from 0x7F on; the
// codes 0x20-0x7E are ASCII. Sixteen codes a line.
constexpr char16_t LOW[] =
    u" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼"
    u"►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
constexpr char16_t HIGH[] =
    u"⌂"                       // 0x7F
    u"ÇüéâäàåçêëèïîìÄÅ"        // 0x80
    u"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"        // 0x90
    u"áíóúñÑªº¿⌐¬½¼¡«»"        // 0xA0
    u"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"        // 0xB0
    u"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"        // 0xC0
    u"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"        // 0xD0
    u"αßΓπΣσµτΦΘΩδ∞φε∩"        // 0xE0
    u"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";  // 0xF0
static_assert(sizeof LOW / sizeof LOW[0] == 32 + 1 && sizeof HIGH / sizeof HIGH[0] == 129 + 1);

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

int cp437_code_of(char32_t c) {
  int code = unicode_to_cp437(c);
  if (code >= 0x20 && code != 0x7F) return code;
  for (int i = 1; i < 0x20; ++i)
    if (LOW[i] == c) return i;
  return c == U'⌂' ? 0x7F : -1;
}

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

namespace {

// The next character of UTF-8 `s` at `*at`, moving past it; -1 for a byte
// that begins no well-formed character (it is passed alone).
int32_t next_character(const unsigned char* s, int* at) {
  unsigned char b = s[*at];
  int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
  if (extra < 0) {
    ++*at;
    return -1;
  }
  int32_t c = extra == 0 ? b : b & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    if ((s[*at + i] & 0xC0) != 0x80) {
      ++*at;
      return -1;
    }
    c = c << 6 | (s[*at + i] & 0x3F);
  }
  *at += extra + 1;
  return c;
}

}  // namespace

int cp437_from_utf8(const char* text, char* out, int cells) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  int n = 0, at = 0;
  while (s[at] && n < cells) {
    int32_t c = next_character(s, &at);
    int code = c < 0x20 ? -1 : unicode_to_cp437(static_cast<char32_t>(c));
    out[n++] = static_cast<char>(code < 0 ? '?' : code);
  }
  out[n] = '\0';
  return n;
}

}  // namespace qvx
