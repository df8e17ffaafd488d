// Control characters in caret notation, as stty and less show them: ^@ to
// ^_ for the codes below a space, ^? for DEL. Text from outside (a device
// path, a name from the command line) may hold a newline or an escape
// sequence; shown so, it stays on its one line, on the panel's notice line
// as in a journal, and cannot forge a line of its own.
#pragma once

#include <cstddef>

namespace qvx::real {

inline bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Puts `c` as shown into `out` (room for two bytes); returns how many.
inline size_t put_caret(char c, char* out) {
  auto u = static_cast<unsigned char>(c);
  if (!is_control(u)) {
    out[0] = c;
    return 1;
  }
  out[0] = '^';
  out[1] = static_cast<char>(u ^ 0x40);
  return 2;
}

// The length of `text` as shown.
inline size_t caret_length(const char* text) {
  size_t n = 0;
  for (const char* p = text; *p; ++p) n += is_control(static_cast<unsigned char>(*p)) ? 2 : 1;
  return n;
}

}  // namespace qvx::real
