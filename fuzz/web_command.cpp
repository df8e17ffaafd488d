// The web panel's command reader fed arbitrary messages, as a browser (or
// anything that reaches the socket) may send them.
//
// Checked: every message is either a command or refused with a reason that
// is one line of text; a command holds a known action with its argument in
// the range the page's protocol gives it, and an id in 0..2^31-1 or none;
// written out again as JSON, it reads back as the same command; the
// answers it would get (done, refused, error) are strict JSON of bounded
// length; reading never looks beyond the message (ASan).
#include <cstring>
#include <vector>

#include "fuzz/common.h"
#include "platform/platform.h"
#include "state/receiver.h"
#include "web/command.h"
#include "web/encode.h"
#include "web/json_in.h"
#include "web/json_out.h"

namespace qvx::fuzz {
namespace {

using namespace web;

bool in_range(const Command& c) {
  switch (c.action) {
    case Action::tune:
      return c.value >= 1 && c.value <= 2147483647;
    case Action::step:
      return c.value >= -100 && c.value <= 100 && c.value != 0;
    case Action::mode:
      return c.value == MODE_NFM || c.value == MODE_WFM || c.value == MODE_AM;
    case Action::volume:
    case Action::squelch:
      return c.value >= 0 && c.value <= 99;
    case Action::levels:
    case Action::relay:
    case Action::speaker:
    case Action::scan:
    case Action::search:
      return c.value == 0 || c.value == 1;
    case Action::decoder:
      return c.value == NRZ_DCS || c.value == NRZ_LTR;
    case Action::lockout:
      return c.value == 0;
    case Action::channel:
      return c.value >= 1 && c.value <= 999999;
    case Action::channels:
      return c.value >= 0 && c.value <= 999999;
  }
  return false;
}

const char* argument_of(Action a) {
  switch (a) {
    case Action::tune:
      return "hz";
    case Action::step:
      return "steps";
    case Action::mode:
      return "mode";
    case Action::volume:
    case Action::squelch:
      return "level";
    case Action::levels:
      return "control";
    case Action::relay:
    case Action::speaker:
      return "on";
    case Action::decoder:
      return "decoder";
    case Action::scan:
    case Action::search:
      return "run";
    case Action::lockout:
      return nullptr;
    case Action::channel:
      return "number";
    case Action::channels:
      return "from";
  }
  return nullptr;
}

// The command as the page would write it.
int write_again(const Command& c, char* out, int size) {
  JsonOut j(out, size);
  j.begin_object();
  j.text_member("cmd", action_name(c.action));
  if (const char* arg = argument_of(c.action)) {
    j.key(arg);
    switch (c.action) {
      case Action::mode:
        j.string(c.value == MODE_NFM ? "nfm" : c.value == MODE_WFM ? "wfm" : "am");
        break;
      case Action::levels:
        j.string(c.value ? "remote" : "local");
        break;
      case Action::decoder:
        j.string(c.value == NRZ_LTR ? "ltr" : "dcs");
        break;
      case Action::relay:
      case Action::speaker:
      case Action::scan:
      case Action::search:
        j.boolean(c.value != 0);
        break;
      default:
        j.number(c.value);
    }
  }
  if (c.id >= 0) j.number_member("id", c.id);
  j.end_object();
  return j.length();
}

void check_answer(int length, const char* text) {
  FUZZ_CHECK(length > 0 && length <= WEB_MESSAGE_BYTES);
  static JsonObject object;
  JsonError e;
  // The answers are flat but for nothing: the reader takes them whole.
  FUZZ_CHECK(length > WEB_INPUT_BYTES || read_object(text, length, object, e));
}

}  // namespace
}  // namespace qvx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qvx::web;
  using namespace qvx::fuzz;
  if (size > static_cast<size_t>(qvx::WEB_INPUT_BYTES) * 2) return 0;
  // A copy of exactly the message's size, so that ASan sees any read past it.
  std::vector<char> message(data, data + size);
  Command c{};
  char why[COMMAND_ERROR];
  std::memset(why, 'x', sizeof why);
  bool ok = parse_command(message.data(), static_cast<int>(message.size()), c, why, sizeof why);
  FUZZ_CHECK(c.id >= -1 && c.id <= 2147483647);
  static char out[qvx::WEB_MESSAGE_BYTES + 1];
  if (!ok) {
    FUZZ_CHECK(std::memchr(why, '\0', sizeof why) != nullptr);
    FUZZ_CHECK(std::strlen(why) > 0 && std::strchr(why, '\n') == nullptr);
    check_answer(encode_error(c.id, why, out, sizeof out), out);
    return 0;
  }
  FUZZ_CHECK(in_range(c));
  char again[512];
  int n = write_again(c, again, sizeof again);
  FUZZ_CHECK(n > 0);
  Command back{};
  FUZZ_CHECK(parse_command(again, n, back, why, sizeof why));
  FUZZ_CHECK(back.action == c.action && back.value == c.value && back.id == c.id);
  check_answer(encode_done(action_name(c.action), c.id, out, sizeof out), out);
  check_answer(encode_refused(action_name(c.action), c.id, "Frequency out of range", out, sizeof out), out);
  return 0;
}
