#include "web/panel.h"

#include "platform/platform.h"
#include "web/encode.h"

namespace qvx::web {
namespace {

// A change asked and not yet done; its ticket is its place here.
struct Pending {
  bool used;
  int browser;  // -1: gone, the answer has nowhere to go
  Command change;
};

ProgramSide program{};
bool running = false;
PanelState shown{};  // the state as the browsers have it
Pending pending[WEB_PENDING_CHANGES];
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

void answer(int browser, const Command& c, const char* refusal) {
  const char* name = action_name(c.action);
  send(browser, refusal ? encode_refused(name, c.id, refusal, message, sizeof message)
                        : encode_done(name, c.id, message, sizeof message));
}

void ask_change(int browser, const Command& c) {
  int ticket = 0;
  while (ticket < WEB_PENDING_CHANGES && pending[ticket].used) ++ticket;
  if (ticket == WEB_PENDING_CHANGES) {
    error(browser, c.id, WHY_BUSY);
    return;
  }
  pending[ticket] = {true, browser, c};
  const char* refusal = program.ask ? program.ask(c, ticket) : "not available";
  if (!refusal) return;
  pending[ticket].used = false;
  answer(browser, c, refusal);
}

void take_message(int browser, const char* text, int length) {
  Command c;
  char why[COMMAND_ERROR];
  if (!parse_command(text, length, c, why, sizeof why)) {
    error(browser, c.id, why);
    return;
  }
  if (is_change(c.action))
    ask_change(browser, c);
  else
    answer_channels(browser, c);
}

// A browser that went takes its waiting changes with it: they were asked
// for from a page nobody looks at any more. One that runs now ends
// unanswered.
void forget_browser(int browser) {
  for (int t = 0; t < WEB_PENDING_CHANGES; ++t) {
    Pending& p = pending[t];
    if (!p.used || p.browser != browser) continue;
    if (program.cancel && program.cancel(t))
      p.used = false;
    else
      p.browser = -1;
  }
}

}  // namespace

void panel_start(const ProgramSide& side) {
  program = side;
  running = true;
  shown = PanelState{};
  for (Pending& p : pending) p.used = false;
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

void panel_change_done(int ticket, const char* refusal) {
  if (ticket < 0 || ticket >= WEB_PENDING_CHANGES || !pending[ticket].used) return;
  Pending& p = pending[ticket];
  p.used = false;
  if (running && p.browser >= 0) answer(p.browser, p.change, refusal);
}

void panel_stop() {
  running = false;
  for (Pending& p : pending) p.used = false;
}

const PanelState& panel_state() { return shown; }

}  // namespace qvx::web
