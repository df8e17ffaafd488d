/*
 * Turns frames into readable trace text. trace_line() prints the time, direction and bytes of a
 * frame and has describe() put it in words; describe() checks the envelope, strips it, and picks
 * the request or the reply reader by the destination address. Numbers are written nibble by
 * nibble, so a spoiled digit shows up in its place instead of hiding the whole reading. No state
 * is kept between calls.
 */
#include "sim/trace.h"

#include <algorithm>
#include <cstdio>

#include "sim/receiver.h"

namespace qvx::sim {

namespace {

// A nibble above 9 stays visible as a question mark: 0x2A comes out as "2?".
char digit(int nibble) { return nibble <= 9 ? static_cast<char>('0' + nibble) : '?'; }

std::string digits(std::initializer_list<int> nibbles) {
  std::string s;
  for (int n : nibbles) s += digit(n);
  return s;
}

std::string frequency_text(const uint8_t* five) {
  std::string d;
  // The lowest digits travel first, so the bytes are read backwards: 00 00 52 46 01 gives
  // 0146520000.
  for (int i = 4; i >= 0; --i) d += digits({five[i] >> 4, five[i] & 0x0F});
  // Ten digits in hertz, shown in megahertz with six decimals.
  size_t lead = d.find_first_not_of('0');
  // Drops at most three leading zeros, so one digit stays before the point: 0146520000 becomes
  // 146.520000, and ten zeros, where the search finds nothing, become 0.000000.
  std::string mhz = d.substr(std::min<size_t>(lead, 3), 4 - std::min<size_t>(lead, 3));
  return mhz + "." + d.substr(4) + " MHz";
}

std::string level_text(uint8_t b) { return digits({b >> 4, b & 0x0F}); }

// Tests lengths as the receiver does, and before indexing, so a short or empty body is not read
// past its end.
std::string describe_request(uint8_t dst, const Bytes& b) {
  std::string who = dst == ADDR_TALLYMETER ? " (Tallymeter)" : "";
  size_t n = b.size();
  if (n == 1 && b[0] == 0x03) return "read frequency";
  if (n == 1 && b[0] == 0x04) return "read mode";
  if (n == 6 && b[0] == 0x05) return "set frequency " + frequency_text(&b[1]);
  if (n == 2 && b[0] == 0x06) {
    const char* m = mode_name(b[1]);
    return std::string("set mode ") + (m ? m : "(unknown)");
  }
  if (n == 2 && b[0] == 0x15 && b[1] == 0x02) return "read signal strength";
  if (n < 2 || b[0] != 0x7F) return "unknown command" + who;
  const uint8_t sub = b[1];
  const size_t data = n - 2;
  auto on_off = [&](const char* what, const char* on, const char* off) {
    if (data != 1) return std::string(what) + " (bad data)";
    return std::string(what) + " " + (b[2] == 1 ? on : b[2] == 0 ? off : "(bad data)");
  };
  static constexpr uint8_t WITHOUT_DATA[] = {0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
                                             0x0A, 0x0B, 0x12, 0x14, 0x16, 0xD3};
  // Covers the commands that take no data; the others judge their own data in the switch.
  const std::string bad =
      std::find(std::begin(WITHOUT_DATA), std::end(WITHOUT_DATA), sub) != std::end(WITHOUT_DATA) && data != 0
          ? " (bad length)"
          : "";
  switch (sub) {
    case 0x03:
      return "tape relay on" + bad;
    case 0x04:
      return "tape relay off" + bad;
    case 0x05:
      return "read status" + bad;
    case 0x06:
      return "read CTCSS" + bad;
    case 0x07:
      return "read DCS" + bad;
    case 0x08:
      return "read DTMF digit" + bad;
    case 0x09:
      return "identity query" + who + bad;
    case 0x0A:
      return "speaker on" + bad;
    case 0x0B:
      return "speaker off" + bad;
    case 0x11:
      return on_off("decoder", "LTR", "DCS");
    case 0x12:
      return "read LTR data" + bad;
    case 0x13:
      return on_off("volume/squelch", "computer control", "front panel");
    case 0x14:
      return "read volume" + bad;
    case 0x15:
      return data == 1 ? "set volume " + level_text(b[2]) : "set volume (bad data)";
    case 0x16:
      return "read squelch" + bad;
    case 0x17:
      return data == 1 ? "set squelch " + level_text(b[2]) : "set squelch (bad data)";
    case 0x18:
      return on_off("scan", "on", "off");
    case 0x19:
      return data == 1 ? "read memory " + level_text(b[2]) : "read memory (bad data)";
    case 0xD2:
      if (data != 6) return "command set switch (bad data)";
      // b[7] is the sixth data byte, after 7F, D2 and the five code bytes; the description does
      // not spell out the code.
      return b[7] == 1   ? "switch to emulation"
             : b[7] == 0 ? "switch to native"
                         : "command set switch (bad data)";
    case 0xD3:
      return "store operating parameters" + bad;
  }
  return "unknown command" + who;
}

// Needs three or four bytes, which describe_reply() has checked; four mark the native form.
std::string status_text(const Bytes& s) {
  struct Bit {
    size_t index;
    uint8_t mask;
    const char* name;
    bool emulation;
  };
  // The text follows the order of this table. The last column tells whether a bit is also shown
  // for the three-byte emulation form.
  static constexpr Bit BITS[] = {
      {0, 0x10, "squelch open", true},
      {0, 0x20, "CTCSS", true},
      {0, 0x40, "NRZ", true},
      {0, 0x02, "DTMF waiting", true},
      {0, 0x04, "DTMF overrun", true},
      {0, 0x01, "computer control", false},
      {1, 0x01, "tape", true},
      {1, 0x02, "speaker", true},
      {1, 0x10, "audio", true},
      {1, 0x04, "search window", true},
      {1, 0x20, "search", false},
      {1, 0x40, "scan", false},
      {2, 0x01, "frequency received", false},
      {2, 0x02, "mode received", false},
      {2, 0x04, "pipeline received", false},
  };
  const bool native = s.size() == 4;
  std::string out = native ? "status:" : "status (emulation):";
  // A closed squelch is the absence of a bit, so the table cannot name it.
  if (!(s[0] & 0x10)) out += " squelch closed,";
  for (const auto& bit : BITS)
    if ((native || bit.emulation) && (s[bit.index] & bit.mask)) out += std::string(" ") + bit.name + ",";
  if (native) {
    uint8_t sel = s[3] & 0x07;
    out += sel == 0 ? " NRZ=DCS" : sel == 1 ? " NRZ=LTR" : " NRZ=?";
  } else if (out.back() == ',') {
    // No NRZ part follows here, so the last comma must go: 10 02 00 reads "status (emulation):
    // squelch open, speaker".
    out.pop_back();
  }
  return out;
}

// Goes by the command bytes that the receiver repeats at the front of its data replies. A length
// that does not fit leaves the switch and ends as an unexpected reply.
std::string describe_reply(uint8_t src, const Bytes& b) {
  if (b.size() == 1 && b[0] == ACCEPT) return "accepted";
  if (b.size() == 1 && b[0] == REFUSE) return "refused";
  const size_t n = b.size();
  if (n == 6 && b[0] == 0x03) return "frequency " + frequency_text(&b[1]);
  if (n == 2 && b[0] == 0x04) {
    const char* m = mode_name(b[1]);
    return std::string("mode ") + (m ? m : "(unlisted " + level_text(b[1]) + ")");
  }
  if (n == 4 && b[0] == 0x15 && b[1] == 0x02)
    return "signal -" + digits({b[2] & 0x0F, b[3] >> 4, b[3] & 0x0F}) + " dBm";
  if (n < 2 || b[0] != 0x7F) return "unexpected reply";
  const size_t data = n - 2;
  switch (b[1]) {
    case 0x05:
      if (data == 4 || data == 3) return status_text(Bytes(b.begin() + 2, b.end()));
      break;
    case 0x06:
      if (data == 2)
        return "CTCSS " + digits({b[2] >> 4, b[2] & 0x0F, b[3] >> 4}) + "." + digit(b[3] & 0x0F) + " Hz";
      break;
    case 0x07:
      if (data == 2) return "DCS " + digits({b[2] & 0x0F, b[3] >> 4, b[3] & 0x0F});
      break;
    case 0x08:
      if (data == 1) {
        static constexpr char KEYS[] = "0123456789ABCD*#";
        auto code = from_bcd(b[2]);
        // 99 is the receiver's answer when no digit waits, so it is tested before the key range.
        // 0x12 is 12 and picks C; 0x16 decodes to 16, past the last key, and is shown as unlisted.
        if (code == 99) return "DTMF none";
        if (code && *code < 16) return std::string("DTMF ") + KEYS[*code];
        return "DTMF (unlisted " + level_text(b[2]) + ")";
      }
      break;
    case 0x09:
      if (data == 5) {
        std::string id(b.begin() + 2, b.begin() + 5);
        return std::string(src == ADDR_TALLYMETER ? "Tallymeter " : "") + "identity " + id + ", firmware " +
               digit(b[5] >> 4) + "." + digit(b[5] & 0x0F);
      }
      break;
    case 0x12:
      if (data == 6)
        return "LTR area " + digits({b[2] & 0x0F}) + " goto " + level_text(b[3]) + " home " +
               level_text(b[4]) + " id " + digits({b[5] & 0x0F, b[6] >> 4, b[6] & 0x0F}) + " free " +
               level_text(b[7]);
      break;
    case 0x14:
      if (data == 1) return "volume " + level_text(b[2]);
      break;
    case 0x16:
      if (data == 1) return "squelch " + level_text(b[2]);
      break;
    case 0x19:
      // The channel number comes after the five frequency bytes, hence b[7] ahead of b[2]; the
      // mode byte is not shown.
      if (data == 8) return "memory " + level_text(b[7]) + ": " + frequency_text(&b[2]);
      break;
  }
  return "unexpected reply";
}

}  // namespace

std::string describe(const Bytes& f) {
  if (f.size() < 5 || f[0] != PREAMBLE || f[1] != PREAMBLE || f.back() != END) return "not a frame";
  const uint8_t dst = f[2], src = f[3];
  Bytes body(f.begin() + 4, f.end() - 1);
  if (dst == ADDR_CONTROLLER) return describe_reply(src, body);
  if (src != ADDR_CONTROLLER || (dst != ADDR_RECEIVER && dst != ADDR_TALLYMETER))
    return "not for a station here";
  return describe_request(dst, body);
}

std::string trace_line(double t, bool inbound, const Bytes& f, const std::string& note) {
  size_t from = 0, to = f.size();
  while (from < to && f[from] == PREAMBLE) ++from;
  // Trimming affects only the printed bytes; describe() still gets the whole frame. Testing to >
  // from first keeps an empty frame, or one of nothing but preambles, from being indexed.
  if (to > from && f[to - 1] == END) --to;
  std::string bytes = hex(Bytes(f.begin() + static_cast<long>(from), f.begin() + static_cast<long>(to)));
  char head[32];
  std::snprintf(head, sizeof head, "%.6f %s ", t, inbound ? "->" : "<-");
  std::string line = head;
  line += bytes;
  // Pads short dumps so that the descriptions line up; a longer one pushes its description to the
  // right.
  if (bytes.size() < 35) line.append(35 - bytes.size(), ' ');
  line += ' ';
  line += describe(f);
  if (!note.empty()) line += " [" + note + "]";
  return line;
}

// The ~~ stands where a frame line has its arrow, so events without bytes keep the same time
// format.
std::string trace_note(double t, const std::string& text) {
  char head[32];
  std::snprintf(head, sizeof head, "%.6f ~~ ", t);
  return head + text;
}

}  // namespace qvx::sim
