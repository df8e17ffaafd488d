// Shared helpers of the unit tests: every global back to its start value,
// and a scripted receiver on the fake serial line.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "link/frame.h"
#include "platform/fake/fake.h"
#include "state/pass_reading.h"
#include "state/receiver.h"

namespace qvx::test {

using fake::Bytes;

// Fake platform, link, receiver state, fields' screen, editor, DTMF history,
// access code, services: all as at program start. The clock advances 50 us per poll.
void reset_all();

// A reply frame from the receiver to the program: FE FE E0 80 <body> FD.
Bytes reply_frame(const Bytes& body);
inline Bytes ack() { return reply_frame({0xFB}); }
inline Bytes nak() { return reply_frame({0xFA}); }
// The receiver's answer to the identity query (7F 09): the three characters
// of its name, then its firmware version byte and 00.
Bytes identity_reply(const char* id, uint8_t version = 0x24);
// The parts one after the other in one byte string.
Bytes concat(std::initializer_list<Bytes> parts);

// The receiver as a search leaves it: at its bus address and in its native
// command set. At program start both are 0 until a search has run.
inline void receiver_found() {
  address = ADDR_RECEIVER;
  device = DEVICE_NATIVE;
}

// The receiver side of the fake line: each request frame the program sends
// is answered by the next entry of the script (an empty entry: silence).
// When the script runs dry the fallback answers (default: silence). The
// receiver is taken as found (receiver_found()); a test of the search sets
// address and device back to their start values.
class ScriptedReceiver {
 public:
  ScriptedReceiver();
  ~ScriptedReceiver();
  void then(const Bytes& reply) { script_.push_back(reply); }
  void then_silence(int exchanges = 1) {
    for (int i = 0; i < exchanges; ++i) script_.push_back({});
  }
  void otherwise(std::function<Bytes(const Bytes& request)> fn) { fallback_ = std::move(fn); }
  const std::vector<Bytes>& requests() const { return requests_; }
  // Requests without preamble and FD: "80 E0 7F 05" style, for readable asserts.
  std::vector<std::string> request_hex() const;
  int left() const { return static_cast<int>(script_.size()); }

 private:
  std::deque<Bytes> script_;
  std::vector<Bytes> requests_;
  std::function<Bytes(const Bytes&)> fallback_;
};

// Everything as at program start, then a scripted receiver on the line. The
// reset is a base so that it runs before the receiver attaches to the fake.
struct Reset {
  Reset() { reset_all(); }
};
struct ResetLine : Reset {
  ScriptedReceiver rx;
};

// What a pass that read the shared state as it stands now would hand the
// parts beside the panel, with the DTMF digit it collected (0: none).
PassReading reading(char digit = 0);

// A request frame as the program writes it into `command`: FE FE <dst> E0
// <body> FD, then the FF marker.
void put_command(uint8_t destination, const Bytes& body);

std::string hex(const Bytes& b);                 // "FE FE 80 E0 03 FD"
std::string text_at(int col, int row, int len);  // console characters
std::string text(const char* s);                 // a C text as std::string (for asserts)

}  // namespace qvx::test
