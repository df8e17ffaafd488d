/*
 * Cuts a byte stream that comes in arbitrary chunks into lines, keeping the unfinished line and
 * the overlong mark from one feed() to the next, and turns answers into single output lines.
 */
#include "sim/control_input.h"

#include <algorithm>
#include <cstring>

namespace qvx::sim {

void ControlInput::feed(const char* data, size_t n) {
  size_t at = 0;
  while (at < n) {
    const char* nl = static_cast<const char*>(std::memchr(data + at, '\n', n - at));
    const size_t end = nl ? static_cast<size_t>(nl - data) : n;
    // partial_ holds at most MAX_LINE bytes here, so there is room for at least one more: with
    // 4000 held, up to 97 are taken.
    if (!overlong_) {
      // One byte past the bound is enough to know the line is too long.
      partial_.append(data + at, std::min(end - at, MAX_LINE + 1 - partial_.size()));
      if (partial_.size() > MAX_LINE) {
        overlong_ = true;
        partial_.clear();
      }
    }
    if (!nl) return;
    at = end + 1;
    if (overlong_) {
      overlong_ = false;
      on_overlong_();
    } else {
      std::string line;
      // The swap empties partial_ before the callback runs, so the next line starts from nothing.
      line.swap(partial_);
      on_line_(line);
    }
  }
}

std::string answer_line(const std::string& text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() + 1);
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      // ESC, 0x1B, comes out as \x1B: high digit 1, low digit B.
      out += HEX[c >> 4];
      out += HEX[c & 0x0F];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '\n';
  return out;
}

}  // namespace qvx::sim
