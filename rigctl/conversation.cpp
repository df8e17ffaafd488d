// One client's conversation: lines assembled from whatever the socket
// gives, each command of a line answered in turn in the form it asked for.
#include <cstring>

#include "rigctl/capabilities.h"
#include "rigctl/parse.h"
#include "rigctl/table.h"

namespace qvx::rigctl {

namespace {

constexpr Form PLAIN = {false, '\n'};

// The line is done; a prefix left at its end waits for the next line's
// command, as rigctld takes it.
void release(Client& c) {
  c.ready = false;
  c.queued = false;
  c.overlong = false;
  c.length = 0;
  c.at = 0;
  c.change = {};
}

void put_report(Answer& out, int rprt) {
  put(out, "RPRT ");
  put_int(out, rprt);
  put_char(out, '\n');
}

// Bytes a terminal would act on are shown as '?'.
void put_shown(Answer& out, Token text) {
  for (int k = 0; k < text.length; ++k) {
    char ch = text.text[k];
    put_char(out, ch >= 32 && ch < 127 ? ch : '?');
  }
}

// Extended answers begin with the command's name and its words as given;
// in VFO mode the VFO comes first ("currVFO" when none was sent). A text
// argument comes after one blank as it stands, its own leading blanks
// kept, as rigctld echoes it.
void header(Reply& reply, const Client& c, const Command& cmd) {
  if (!reply.extended()) return;
  put(reply.out, cmd.long_name);
  put_char(reply.out, ':');
  if (c.vfo_mode) {
    put_char(reply.out, ' ');
    if (c.words.vfo_length > 0)
      put_shown(reply.out, vfo_word(c));
    else
      put(reply.out, "currVFO");
  }
  if (cmd.layout & TEXT_ARG) {
    int rest = c.words.rest_at;
    if (rest < c.length) put_char(reply.out, ' ');
    put_shown(reply.out, {c.line + rest, c.length - rest});
    return;
  }
  for (int i = 0; i < c.words.args; ++i) {
    put_char(reply.out, ' ');
    put_shown(reply.out, arg(c, i));
  }
}

void ending(Reply& reply, const Command& cmd, int rprt) {
  if (cmd.layout & BARE && rprt == RPRT_OK) return;
  if (reply.extended()) {
    if (!reply.own_line) put_char(reply.out, reply.separator());
  } else if (rprt == RPRT_OK && !(cmd.layout & PLAIN_REPORT)) {
    return;
  }
  put_report(reply.out, rprt);
}

bool waits_in(Phase phase) { return phase == Phase::FINDING || phase == Phase::STARTING; }

// The number a command answers with before it runs, or RPRT_OK. Until the
// receiver is first found a read or a change waits for it; once it is
// lost they answer RPRT -5 at once.
int precheck(const Client& c, const Command& cmd, const View& view) {
  if (cmd.kind == Kind::LACKING) return RPRT_NOT_AVAILABLE;
  if (cmd.kind == Kind::READ || cmd.kind == Kind::CHANGE) {
    if (view.phase == Phase::LOST) return RPRT_NOT_REACHABLE;
    if (view.phase == Phase::FINDING) return c.gave_up ? RPRT_NOT_REACHABLE : RPRT_WAIT;
  }
  // In VFO mode another VFO than the receiver's one is not there; a word
  // that names no VFO stands for the current one, as rigctld takes it.
  if (c.words.vfo_length > 0 && vfo_named(vfo_word(c)) == VfoWord::OTHER) return RPRT_NOT_AVAILABLE;
  bool list = (cmd.layout & LISTS) && c.words.args == 1 && same(arg(c, 0), "?");
  if (c.words.args < cmd.needed && !list) return RPRT_BAD_ARGUMENT;
  return RPRT_OK;
}

// Where the command began, to start it again once it may be answered.
struct Mark {
  int16_t at;
  bool prefixed;
  Form prefix;
  int length;
};

Outcome answer_one(Client& c, const View& view, Answer& out, const Mark& mark) {
  const Command& cmd = table_entry(c.words.command);
  c.form = c.prefixed ? c.prefix : PLAIN;
  // \chk_vfo answers in its form and leaves the prefix for the next command.
  if (!(cmd.layout & BARE)) c.prefixed = false;
  if (cmd.kind == Kind::QUIT) {
    put_report(out, RPRT_OK);
    release(c);
    return Outcome::QUIT;
  }
  Reply reply{out, c.form};
  if (!(cmd.layout & BARE)) header(reply, c, cmd);
  int rprt = precheck(c, cmd, view);
  if (rprt == RPRT_OK) {
    c.change = {};
    rprt = cmd.run(reply, view, c);
  }
  if (rprt == RPRT_WAIT) {
    out.length = mark.length;
    c.at = mark.at;
    c.prefixed = mark.prefixed;
    c.prefix = mark.prefix;
    return Outcome::WAITING;
  }
  c.gave_up = false;
  if (rprt == RPRT_OK && c.change.kind != ChangeKind::NONE) {
    out.length = mark.length;
    c.queued = true;
    return Outcome::QUEUED;
  }
  ending(reply, cmd, rprt);
  return Outcome::NONE;
}

}  // namespace

int need(const View& view, const Client& c, uint8_t fields) {
  if ((view.known & fields) == fields) return RPRT_OK;
  if (waits_in(view.phase) && !c.gave_up) return RPRT_WAIT;
  return RPRT_NOT_REACHABLE;
}

bool settled(const View& view, const Client& c, uint8_t fields) {
  return (view.known & fields) == fields || !waits_in(view.phase) || c.gave_up;
}

void begin_item(Reply& reply, const char* label) {
  if (!reply.extended()) return;
  put_char(reply.out, reply.separator());
  if (!label) return;
  put(reply.out, label);
  put(reply.out, ": ");
}

void end_item(Reply& reply) {
  if (!reply.extended()) put_char(reply.out, '\n');
}

void item(Reply& reply, const char* label, const char* value) {
  begin_item(reply, label);
  put(reply.out, value);
  end_item(reply);
}

void item_int(Reply& reply, const char* label, int64_t value) {
  begin_item(reply, label);
  put_int(reply.out, value);
  end_item(reply);
}

void begin_line(Reply& reply, const char* label) { begin_item(reply, label); }

void end_line(Reply& reply) {
  put_char(reply.out, '\n');
  reply.own_line = true;
}

void client_reset(Client& c, const DtmfLog* dtmf) {
  std::memset(&c, 0, sizeof c);
  c.separator = '\n';
  if (dtmf) c.dtmf_read = dtmf->heard;
}

// CR is a blank, as rigctld takes it: CR LF lines work, and a lone CR
// separates two commands.
size_t take(Client& c, const char* data, size_t size) {
  size_t used = 0;
  while (used < size && !c.ready) {
    char ch = data[used++];
    if (ch == '\n') {
      if (c.discarding) {
        c.discarding = false;
      } else {
        c.ready = true;
      }
    } else if (c.discarding) {
      // dropped
    } else if (c.length < MAX_LINE) {
      c.line[c.length++] = ch == '\r' ? ' ' : ch;
    } else {
      c.overlong = true;
      c.ready = true;
      c.discarding = true;
    }
  }
  return used;
}

bool take_end(Client& c) {
  c.discarding = false;  // an overlong last line has had its answer
  if (!c.ready && c.length > 0) c.ready = true;
  return line_ready(c);
}

Outcome answer(Client& c, const View& view, Answer& out) {
  if (!line_ready(c)) return Outcome::NONE;
  if (c.overlong) {
    put_report(out, RPRT_BAD_ARGUMENT);
    release(c);
    return Outcome::ANSWERED;
  }
  c.line[c.length] = '\0';
  for (;;) {
    if (out.length > ANSWER_BYTES - MAX_ANSWER) return Outcome::FULL;
    Mark mark{c.at, c.prefixed, c.prefix, out.length};
    int index = next_command(c);
    if (index == LINE_END) {
      release(c);
      return Outcome::ANSWERED;
    }
    if (index == NO_COMMAND) continue;  // rigctld answers nothing to what it does not know
    Outcome step = answer_one(c, view, out, mark);
    if (step != Outcome::NONE) return step;
  }
}

void finish(Client& c, int rprt, Answer& out) {
  if (!c.queued) return;
  const Command& cmd = table_entry(c.words.command);
  Reply reply{out, c.form};
  header(reply, c, cmd);
  ending(reply, cmd, rprt);
  c.queued = false;
  c.change = {};
  // A line that ended with the change is done: the client's next line may come.
  int rest = c.at;
  while (rest < c.length && (c.line[rest] == ' ' || c.line[rest] == '\t' || c.line[rest] == '\r')) ++rest;
  if (rest >= c.length) release(c);
}

}  // namespace qvx::rigctl
