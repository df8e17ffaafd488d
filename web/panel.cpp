#include "web/panel.h"

#include "platform/platform.h"
#include "web/encode.h"

namespace qvx::web {
namespace {

struct Pending {
  int browser;
  Command change;
};

ProgramSide program{};
bool running = false;
PanelState shown{};  // the state as the browsers have it
Pending pending[WEB_PENDING_CHANGES];
int pending_head = 0;
int pending_count = 0;
char message[WEB_MESSAGE_BYTES + 1];
ChannelRow rows[WEB_CHANNEL_ROWS];

void send(int browser, int length) {
  if (length > 0) web_send(browser, message, length);
}

void error(int browser, int64_t id, const char* why) {
  send(browser, encode_error(id, why, message, sizeof message));
}

void answer_channels(int browser, const Command& c) {
  int total = program.channel_count ? program.channel_count() : 0;
  int from = static_cast<int>(c.value);
  int count = 0;
  for (int i = from; i < total && count < WEB_CHANNEL_ROWS; ++i)
    if (program.channel_row(i, rows[count])) ++count;
  send(browser, encode_channels(from, total, rows, count, message, sizeof message));
}

void queue_change(int browser, const Command& c) {
  if (pending_count == WEB_PENDING_CHANGES) {
    error(browser, c.id, "busy: the changes already asked for are not done yet");
    return;
  }
  pending[(pending_head + pending_count) % WEB_PENDING_CHANGES] = {browser, c};
  ++pending_count;
}

void take_message(int browser, const char* text, int length) {
  Command c;
  char why[COMMAND_ERROR];
  if (!parse_command(text, length, c, why, sizeof why)) {
    error(browser, c.id, why);
    return;
  }
  if (is_change(c.action))
    queue_change(browser, c);
  else
    answer_channels(browser, c);
}

// A browser that went takes its queued changes with it: they were asked
// for from a page nobody looks at any more.
void forget_browser(int browser) {
  int kept = 0;
  for (int k = 0; k < pending_count; ++k) {
    const Pending& p = pending[(pending_head + k) % WEB_PENDING_CHANGES];
    if (p.browser != browser) pending[(pending_head + kept++) % WEB_PENDING_CHANGES] = p;
  }
  pending_count = kept;
}

Pending take_pending() {
  Pending p = pending[pending_head];
  pending_head = (pending_head + 1) % WEB_PENDING_CHANGES;
  --pending_count;
  return p;
}

}  // namespace

void panel_start(const ProgramSide& side) {
  program = side;
  running = true;
  shown = PanelState{};
  pending_head = pending_count = 0;
}

void panel_turn() {
  if (!running) return;
  for (WebEvent e = web_next_event(); e.kind != WebEventKind::none; e = web_next_event()) {
    switch (e.kind) {
      case WebEventKind::connected:
        send(e.browser, encode_state(shown, message, sizeof message));
        break;
      case WebEventKind::message:
        take_message(e.browser, e.text, e.length);
        break;
      case WebEventKind::refused:
        error(e.browser, -1, e.text);
        break;
      case WebEventKind::gone:
        forget_browser(e.browser);
        break;
      case WebEventKind::none:
        break;
    }
  }
}

void panel_publish(const PanelState& state) {
  if (!running) return;
  int length = encode_update(shown, state, message, sizeof message);
  if (length > 0) web_send_all(message, length);
  // An update too big for one message (not expected: the state's whole
  // fits) is left out; the next that fits carries the news.
  if (length >= 0) shown = state;
}

void panel_between_passes() {
  if (!running) return;
  while (pending_count > 0) {
    Pending p = take_pending();
    const char* refusal = program.perform ? program.perform(p.change) : "not available";
    const char* name = action_name(p.change.action);
    int length = refusal ? encode_refused(name, p.change.id, refusal, message, sizeof message)
                         : encode_done(name, p.change.id, message, sizeof message);
    send(p.browser, length);
  }
}

void panel_refuse_pending(const char* why) {
  while (pending_count > 0) {
    Pending p = take_pending();
    send(p.browser, encode_refused(action_name(p.change.action), p.change.id, why, message, sizeof message));
  }
}

void panel_stop() {
  running = false;
  pending_count = 0;
}

const PanelState& panel_state() { return shown; }

}  // namespace qvx::web
