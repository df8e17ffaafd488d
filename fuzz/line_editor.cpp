// The key queue, the line editor, the conversion of the typed megahertz
// and the band checks, fed arbitrary keystrokes.
//
// Input: a byte of settings (cellular capability; whether the receiver
// acknowledges, refuses or has gone silent; whether the operator types two
// keys per pass), then one key code per byte.
// Codes below 128 arrive as keys that carry that character, codes from 128
// as keys without one, whose scan code gives that key code (and 0 as
// Alt+0). Each key goes through the keyboard into the key queue, then one
// editor step runs, as in a pass of the control loop; a closed editor is
// opened again as the F key does, and a lost link is followed by what the
// next search pass resets. With two keys per pass both reach the keyboard
// before the queue is read: the second waits there and is the key of a
// later pass, so every key reaches the editor, in order.
//
// A model of the editor follows the same keys. On Enter it predicts the
// outcome of every text whose conversion is fixed (at most five characters
// before the point, at most six after it): the message, or the commands and
// the frequency sent. For any text, a frequency that goes out must lie in
// the bands and on the raster.
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "control/control.h"
#include "fuzz/common.h"
#include "link/link.h"
#include "platform/platform.h"
#include "tests/unit/support.h"

namespace qvx::fuzz {
namespace {

void press(uint8_t code) {
  if (code == 0) {
    fake::push_scan(0x81);  // Alt+0: key code 0, taken as no key
  } else if (code < 128) {
    fake::push_char(static_cast<char>(code));
  } else {
    // Keys without a character come with character byte 0 or FF.
    const auto scan = static_cast<uint8_t>(code - 127);
    fake::push_key(static_cast<uint16_t>(scan << 8 | (scan & 1 ? 0xFF : 0x00)));
  }
}

// The requests the entry sends for a value that passed the checks, each
// made `attempts` times: narrow FM always, then wide FM or AM by the band,
// then the frequency.
std::vector<std::string> requests_for(int64_t hertz, int attempts) {
  std::vector<std::string> commands = {"80 E0 06 05"};
  if (hertz >= 88'000'000 && hertz <= 108'000'000) commands.push_back("80 E0 06 06");
  if (hertz >= 109'000'000 && hertz <= 130'000'000) commands.push_back("80 E0 06 02");
  uint8_t bcd[5];
  int64_t rest = hertz;
  for (uint8_t& pair : bcd) {
    pair = static_cast<uint8_t>(rest % 10 | (rest / 10 % 10) << 4);
    rest /= 100;
  }
  commands.push_back("80 E0 05 " + test::hex(Bytes(bcd, bcd + 5)));
  std::vector<std::string> requests;
  for (const std::string& c : commands) requests.insert(requests.end(), attempts, c);
  return requests;
}

int mode_for(int64_t hertz) {
  if (hertz >= 88'000'000 && hertz <= 108'000'000) return MODE_WFM;
  if (hertz >= 109'000'000 && hertz <= 130'000'000) return MODE_AM;
  return MODE_NFM;
}

// The standard conversion of a text to a number, without its overflow:
// values far above the bands are all the same to the checks.
int64_t atol_saturating(const std::string& s) {
  constexpr int64_t HUGE_VALUE = 1'000'000'000'000;
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = i < s.size() && s[i] == '-';
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  int64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > HUGE_VALUE) v = HUGE_VALUE;
  }
  return negative ? -v : v;
}

// The outcome of Enter on `text`: whether the conversion is fixed for it,
// and then either the message or the value in hertz.
struct Outcome {
  bool known = false;
  bool converted = false;
  const char* message = nullptr;
  int64_t hertz = 0;
};

Outcome predict(const std::string& typed, bool cellular) {
  Outcome o;
  if (typed.empty()) return {true, false, NOTHING_TYPED, 0};
  std::string text = typed;
  size_t point = text.find('.');
  if (point == std::string::npos) {
    if (text.size() > 4) return {true, false, OUT_OF_RANGE, 0};
    point = text.size();
    text += '.';
  }
  const size_t decimals = text.size() - point - 1;
  if (point > 5 || decimals > 6) return o;
  std::string digits = text.substr(0, point) + text.substr(point + 1) + std::string(6 - decimals, '0');
  o.known = o.converted = true;
  o.hertz = atol_saturating(digits);
  o.message = entry_refusal(o.hertz, cellular);
  return o;
}

std::vector<std::string> requests_sent() {
  std::vector<std::string> out;
  for (const Bytes& f : fake::frames()) {
    Bytes inner(f.begin() + 2, f.end() - 1);
    out.push_back(test::hex(inner));
  }
  return out;
}

bool message_shown(const char* text) {
  return test::text_at(5, 14, static_cast<int>(std::strlen(text))) == text;
}

}  // namespace
}  // namespace qvx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qvx;
  using namespace qvx::fuzz;
  Input in(data, size);
  reset();
  const uint8_t settings = in.next();
  cellular_capable = settings & 0x01;
  peer = peer_from(settings >> 1);
  fake::set_peer(answer_as_peer);
  fast_idle_line();
  const bool two_per_pass = settings & 0x08;
  entry = 1;

  std::string model;          // the text before the cursor, key_buf[0..pos)
  std::deque<uint8_t> typed;  // keys pressed and not yet taken by the editor
  while (!in.empty() || !typed.empty()) {
    for (int i = 0; i < (two_per_pass ? 2 : 1) && !in.empty(); ++i) {
      typed.push_back(in.next());
      press(typed.back());
      scan_kb();
    }
    scan_kb();
    const uint8_t code = typed.front();
    typed.pop_front();
    fake::clear_transmitted();
    const std::string before = model;
    const int32_t n_before = n_frequency;
    // A refused mode command leaves the mode the receiver last reported.
    const int mode_before = mode;
    auto mode_after = [&](int64_t hertz) { return peer == Peer::REFUSES ? mode_before : mode_for(hertz); };
    const int result = keyboard_entry();
    FUZZ_CHECK(result == 0 || result == RC_TIMEOUT);
    // The exchanges of the pass may have taken the next key into the queue.
    FUZZ_CHECK(static_cast<size_t>(fake::keys_waiting()) + (kbhp != kbtp ? 1 : 0) == typed.size());

    const auto key = static_cast<signed char>(code);
    bool entered = false;
    if (key >= 32 && key <= 126) {
      if (model.size() < KEY_BUF - 1) model += static_cast<char>(key);
    } else if (key == KEY_BACKSPACE) {
      if (!model.empty()) model.pop_back();
    } else if (key == KEY_ENTER) {
      entered = true;
      model.clear();
    } else if (key == KEY_ESC) {
      model.clear();
      FUZZ_CHECK(entry == 0);
    }

    FUZZ_CHECK(pos >= 0 && pos <= KEY_BUF - 1);
    FUZZ_CHECK(key_buf[KEY_BUF - 1] == '\0');
    FUZZ_CHECK(static_cast<size_t>(pos) == model.size());
    FUZZ_CHECK(std::memcmp(key_buf, model.data(), model.size()) == 0);
    if ((key >= 32 && key <= 126) || key == KEY_BACKSPACE) FUZZ_CHECK(key_buf[pos] == '\0');

    const std::vector<std::string> sent = requests_sent();
    FUZZ_CHECK(entered || sent.empty());
    check_requests_well_formed();
    // Whatever went out to tune lies in the bands and on the raster.
    int64_t tuned = -1;
    for (const Bytes& f : fake::frames()) {
      if (f[4] != 0x05) continue;
      FUZZ_CHECK(f.size() == 11);
      tuned = bcd_hertz(&f[5]);
      FUZZ_CHECK(entry_refusal(tuned, cellular_capable) == nullptr);
    }

    if (entered) {
      const Outcome o = predict(before, cellular_capable);
      if (o.known && o.message) {
        FUZZ_CHECK(sent.empty() && entry == 1 && result == 0 && message_shown(o.message));
        if (o.message == NOTHING_TYPED) FUZZ_CHECK(input_error == 1);
        if (!o.converted) FUZZ_CHECK(n_frequency == n_before);
        if (o.converted && o.hertz >= INT32_MIN && o.hertz <= INT32_MAX) FUZZ_CHECK(n_frequency == o.hertz);
      } else if (o.known && peer == Peer::SILENT) {
        // Narrow FM goes first, and its silence loses the link.
        FUZZ_CHECK(result == RC_TIMEOUT && entry == 1 && !sent.empty());
        for (const std::string& r : sent) FUZZ_CHECK(r == "80 E0 06 05");
      } else if (o.known) {
        FUZZ_CHECK(sent == requests_for(o.hertz, peer == Peer::REFUSES ? 4 : 1));
        FUZZ_CHECK(n_frequency == o.hertz && mode == mode_after(o.hertz) && entry == 0 && result == 0);
      } else if (sent.empty()) {
        FUZZ_CHECK(entry == 1 && result == 0);
        FUZZ_CHECK(message_shown(OUT_OF_RANGE) || message_shown(NOT_CELLULAR) ||
                   message_shown(INVALID_MULTIPLE));
      } else if (result == 0) {
        FUZZ_CHECK(tuned >= 0 && mode == mode_after(tuned) && entry == 0);
      }
    }

    if (result == RC_TIMEOUT) {
      // The search pass that follows a lost link resets the counter and the
      // cursor, and leaves the editor open.
      FUZZ_CHECK(entry == 1 && count == LINK_LOST);
      count = 0;
      previous = 0;
      pos = 0;
      model.clear();
    }
    if (entry == 0) entry = 1;  // the F key
  }
  fake::set_peer(nullptr);
  return 0;
}
