// The trace's words for any frame: the bytes between a preamble and FD as
// a receiver, noise or another station may send them.
//
// Input: a byte giving the size of the caller's buffer (1 to 256), then the
// frame's body. Checked: the words and the hex stay inside the buffer,
// end in its NUL, hold printable ASCII alone (each a line of the trace),
// and the hex is every byte's two digits, cut where the buffer ends.
#include "commands/frame_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char CANARY = '\x7F';

void check_text(const std::vector<char>& buffer, size_t size) {
  const char* end = static_cast<const char*>(std::memchr(buffer.data(), '\0', size));
  if (!end) std::abort();  // not terminated inside the buffer
  for (const char* c = buffer.data(); c < end; ++c)
    if (*c < 0x20 || *c > 0x7E) std::abort();
  for (size_t i = size; i < buffer.size(); ++i)
    if (buffer[i] != CANARY) std::abort();  // written past the buffer
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t room = static_cast<size_t>(data[0]) + 1;
  const uint8_t* body = data + 1;
  int length = static_cast<int>(size - 1 > 64 ? 64 : size - 1);

  std::vector<char> words(room + 16, CANARY);
  qvx::describe_frame(body, length, words.data(), room);
  check_text(words, room);

  std::vector<char> hex(room + 16, CANARY);
  qvx::frame_hex(body, length, hex.data(), room);
  check_text(hex, room);
  std::string want;
  for (int i = 0; i < length; ++i) {
    char pair[4];
    std::snprintf(pair, sizeof pair, i ? " %02X" : "%02X", body[i]);
    want += pair;
  }
  size_t shown = std::strlen(hex.data());
  if (shown > want.size() || want.compare(0, shown, hex.data(), shown) != 0) std::abort();
  if (shown < want.size() && shown + 1 < room) std::abort();  // cut while there was room
  return 0;
}
