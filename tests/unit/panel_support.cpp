/*
 * Plays the receiver's end of the serial line and the user's end of the keyboard for tests. Each
 * request reaches answer(), which picks a reply from the command byte, or from the subcommand
 * after 7F, and reads or changes the fields the test can set. The key script lives apart in
 * file-level variables: type_keys() fills them and registers a service, which then takes one entry
 * at each pass boundary.
 */
#include "tests/unit/panel_support.h"

#include "control/services.h"
#include "link/keys.h"
#include "link/link.h"

namespace qvx::test {
namespace {

// Packed decimal, lowest pair first, so the loop runs from r[9] down: 00 00 52 46 01 gives
// 146520000.
int32_t frequency_of(const Bytes& r) {
  int32_t hz = 0;
  for (int i = 9; i >= 5; --i) hz = hz * 100 + (r[i] >> 4) * 10 + (r[i] & 0x0F);
  return hz;
}

Bytes frequency_bytes(int32_t hz) {
  Bytes b;
  for (int i = 0; i < 5; ++i) {
    int pair = hz % 100;
    hz /= 100;
    b.push_back(static_cast<uint8_t>((pair / 10) << 4 | pair % 10));
  }
  return b;
}

uint8_t bcd(int v) { return static_cast<uint8_t>((v / 10) << 4 | v % 10); }

// One script for the whole program: a new type_keys() call replaces the old one.
std::vector<uint16_t> keys_to_type;
size_t next_key = 0;
int pass_number = 0;
std::function<void(int)> each_pass;

int typed_between_passes() {
  ++pass_number;
  // Runs before the key is pushed, with passes counted from 1.
  if (each_pass) each_pass(pass_number);
  if (next_key < keys_to_type.size()) {
    uint16_t k = keys_to_type[next_key++];
    if (k) fake::push_key(k);
  } else if (!fake::keys_waiting() && kbhp == kbtp) {
    fake::push_char(KEY_CTRL_X);  // again after each pass: a key list takes the first as its key
  }
  return 0;
}

}  // namespace

PanelReceiver::PanelReceiver() {
  // The handler keeps this object's address, so the object must stay where it was built while the
  // line is in use.
  line.otherwise([this](const Bytes& r) { return answer(r); });
}

Bytes PanelReceiver::answer(const Bytes& r) {
  // What the callback changes here already shows in this request's answer.
  if (on_request) on_request(r);
  if (r[2] == ADDR_TALLYMETER) return reply_frame({0x7F, 0x09, 'T', 'M', '1', 0x10, 0});
  // For commands other than 7F, c1 stays 0 and matches no subcommand, so unknown ones end at the
  // plain acknowledgement.
  uint8_t c0 = r[4], c1 = c0 == 0x7F ? r[5] : 0;
  switch (c0) {
    case 0x03: {
      Bytes body = {0x03};
      for (uint8_t b : frequency_bytes(hz)) body.push_back(b);
      return reply_frame(body);
    }
    case 0x04:
      return reply_frame({0x04, mode_byte});
    case 0x05: {
      int32_t to = frequency_of(r);
      // The bounds are exclusive: 823.995 MHz is taken, 824 MHz refused.
      bool in_cellular = (to > 823'995'000 && to < 849'000'000) || (to > 868'995'000 && to < 894'000'000);
      // A refused tune leaves hz as it was.
      if (refuse_at(to) || (!cellular && in_cellular)) return nak();
      hz = to;
      return ack();
    }
    case 0x06:
      mode_byte = r[5];
      return ack();
    case 0x15:
      return reply_frame({0x15, 0x02, 0x00, 0x85});
  }
  switch (c1) {
    case 0x05: {
      bool open = open_at(hz);
      uint8_t flags = open ? 0x10 : 0;
      // Tone and code are flagged only while the squelch is open.
      if (open && tone_at(hz)) flags |= 0x20;
      if (open && code_at(hz) && dcs_decoder) flags |= 0x40;
      uint8_t switches = static_cast<uint8_t>((speaker_on ? 0x02 : 0) | (scanning ? 0x40 : 0));
      return reply_frame({0x7F, 0x05, flags, switches, 0, static_cast<uint8_t>(dcs_decoder ? 0x00 : 0x01)});
    }
    case 0x06: {  // CTCSS: "ddd.d" from four packed digits
      // 885 (88.5 Hz) goes out as 08 85.
      int t = tone_at(hz);
      return reply_frame({0x7F, 0x06, bcd(t / 100), bcd(t % 100)});
    }
    case 0x07: {  // DCS: three octal digits
      int c = code_at(hz);
      return reply_frame({0x7F, 0x07, bcd(c / 100), bcd(c % 100)});
    }
    case 0x08:
      return reply_frame({0x7F, 0x08, 0x99});  // no DTMF digit
    case 0x09:
      return reply_frame({0x7F, 0x09, 'Q', 'V', 'X', 0x24, 0});
    case 0x0A:
    case 0x0B:
      speaker_on = c1 == 0x0A;
      return ack();
    case 0x11:
      dcs_decoder = r[6] == 0x00;
      return ack();
    case 0x14:
      return reply_frame({0x7F, 0x14, 0x42});
    case 0x16:
      return reply_frame({0x7F, 0x16, 0x07});
    case 0x19:
      return reply_frame({0x7F, 0x19, 0x00, 0x00, 0x00, 0x45, 0x01, 0, 0, 0});
  }
  return ack();
}

std::vector<std::string> PanelReceiver::sent() const {
  std::vector<std::string> out;
  // Requests to another address keep their address pair.
  for (std::string s : line.request_hex()) out.push_back(s.rfind("80 E0 ", 0) == 0 ? s.substr(6) : s);
  return out;
}

void type_keys(const std::vector<uint16_t>& keys, std::function<void(int pass)> after_pass) {
  keys_to_type = keys;
  next_key = 0;
  pass_number = 0;
  each_pass = std::move(after_pass);
  add_service({.between_passes = typed_between_passes});
}

}  // namespace qvx::test
