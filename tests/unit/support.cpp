/*
 * Puts the shared state back to a known start and builds the byte frames that pass between
 * controller and receiver. A frame is two 0xFE, the destination, the sender, a body and 0xFD, so
 * replies and commands differ in the order of the addresses. While a ScriptedReceiver lives, it
 * answers requests through the fake's peer hook and keeps them for request_hex().
 */
#include "tests/unit/support.h"

#include <cstdio>

#include "commands/commands.h"
#include "control/control.h"
#include "link/link.h"
#include "platform/platform.h"
#include "screen/fields.h"

namespace qvx::test {

void reset_all() {
  screen_reset();  // draws the table's labels, so before the console's reset
  fake::reset();
  fake::set_poll_us(50);
  link_reset();
  receiver_reset();
  session_reset();
  commands_reset();
  control_reset();
  window(1, 1, SCREEN_COLS, SCREEN_ROWS);
  textcolor(WHITE);
  textbackground(BLACK);
}

Bytes reply_frame(const Bytes& body) {
  // Built byte by byte: GCC 12 warns falsely on insert() into a small vector.
  Bytes f;
  f.reserve(body.size() + 5);
  for (uint8_t b : {uint8_t{0xFE}, uint8_t{0xFE}, ADDR_CONTROLLER, ADDR_RECEIVER}) f.push_back(b);
  for (uint8_t b : body) f.push_back(b);
  f.push_back(0xFD);
  return f;
}

Bytes identity_reply(const char* id, uint8_t version) {
  return reply_frame({0x7F, 0x09, uint8_t(id[0]), uint8_t(id[1]), uint8_t(id[2]), version, 0x00});
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts)
    for (uint8_t b : p) out.push_back(b);  // not insert(): GCC 12 warns falsely on it
  return out;
}

PassReading reading(char digit) {
  PassReading r;
  take_reading(r, digit);
  return r;
}

// The shared buffer must have room for the body and six bytes more: a 3-byte body fills places 4
// to 6, 0xFD goes in 7 and END_MARKER in 8.
void put_command(uint8_t destination, const Bytes& body) {
  size_t i = 0;
  for (uint8_t b : {uint8_t{0xFE}, uint8_t{0xFE}, destination, ADDR_CONTROLLER}) command[i++] = b;
  for (uint8_t b : body) command[i++] = b;
  command[i++] = 0xFD;
  command[i] = END_MARKER;
}

ScriptedReceiver::ScriptedReceiver() {
  receiver_found();
  // The hook holds this object's address, so the object must stay where it is until the destructor
  // takes the hook away. Script entries go first, in order, then the fallback; an empty entry uses
  // up its turn and sends nothing.
  fake::set_peer([this](const Bytes& req) {
    requests_.push_back(req);
    Bytes r;
    if (!script_.empty()) {
      r = script_.front();
      script_.pop_front();
    } else if (fallback_) {
      r = fallback_(req);
    }
    if (!r.empty()) fake::reply(r);
  });
}

ScriptedReceiver::~ScriptedReceiver() { fake::set_peer(nullptr); }

std::vector<std::string> ScriptedReceiver::request_hex() const {
  std::vector<std::string> out;
  for (const Bytes& r : requests_) {
    Bytes inner;
    size_t i = 0;
    while (i < r.size() && r[i] == 0xFE) ++i;
    for (; i < r.size() && r[i] != 0xFD; ++i) inner.push_back(r[i]);
    out.push_back(hex(inner));
  }
  return out;
}

std::string hex(const Bytes& b) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < b.size(); ++i) {
    std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", b[i]);
    s += buf;
  }
  return s;
}

// Gives the raw characters, those hidden by their colours included, where seen() shows blanks.
std::string text_at(int col, int row, int len) {
  std::string s;
  for (int i = 0; i < len; ++i) s.push_back(static_cast<char>(screen_cell(col + i, row).ch));
  return s;
}

std::string text(const char* s) { return std::string(s); }

}  // namespace qvx::test
