// One client's conversation: lines assembled from whatever the socket
// gives, each answered in the layout the client asked for.
#include <cstring>

#include "rigctl/table.h"

namespace qvx::rigctl {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t'; }
bool is_form(char c) { return c == '+' || c == ';' || c == '|' || c == ','; }

void release(Client& c) {
  c.ready = false;
  c.queued = false;
  c.overlong = false;
  c.length = 0;
  c.change = {};
}

// Splits the line into the command word and up to MAX_ARGS arguments;
// false for a blank line. Arguments beyond those are ignored, as rigctld
// ignores what a command does not take.
bool split(Client& c, Token* word) {
  int at = 0;
  auto next = [&](Token* token) {
    while (at < c.length && is_space(c.line[at])) ++at;
    int start = at;
    while (at < c.length && !is_space(c.line[at])) ++at;
    *token = {c.line + start, at - start};
    return at > start;
  };
  c.form = 0;
  c.args = 0;
  if (!next(word)) return false;
  if (is_form(word->text[0])) {
    c.form = word->text[0];
    at = static_cast<int>(word->text - c.line) + 1;
    if (!next(word)) return true;  // a form without a command: unknown
  }
  c.rest_at = static_cast<int16_t>(at);
  Token token;
  for (; c.args < MAX_ARGS && next(&token); ++c.args) {
    c.arg_at[c.args] = static_cast<int16_t>(token.text - c.line);
    c.arg_length[c.args] = static_cast<int16_t>(token.length);
  }
  return true;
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

// Extended answers begin with the command's name and its arguments as
// given. A text argument comes after a blank as it stands, its own
// leading blanks kept, as rigctld echoes it.
void header(Reply& reply, const Client& c, const Command& cmd) {
  if (!reply.extended()) return;
  put(reply.out, cmd.long_name);
  put_char(reply.out, ':');
  if (cmd.layout & TEXT_ARG) {
    if (c.rest_at < c.length) put_char(reply.out, ' ');
    put_shown(reply.out, {c.line + c.rest_at, c.length - c.rest_at});
    return;
  }
  for (int i = 0; i < c.args; ++i) {
    put_char(reply.out, ' ');
    put_shown(reply.out, arg(c, i));
  }
}

void ending(Reply& reply, const Command& cmd, int rprt) {
  if (cmd.layout & BARE && rprt == RPRT_OK) return;
  if (reply.extended()) {
    put_char(reply.out, cmd.layout & REPORT_AFTER_NEWLINE ? '\n' : reply.separator());
  } else if (rprt == RPRT_OK && !(cmd.layout & PLAIN_REPORT)) {
    return;
  }
  put_report(reply.out, rprt);
}

Outcome answered(Client& c) {
  release(c);
  return Outcome::ANSWERED;
}

Outcome only_report(Client& c, Answer& out, int rprt) {
  put_report(out, rprt);
  return answered(c);
}

// The number an entry answers with before it runs, or RPRT_OK.
int precheck(const Client& c, const Command& cmd, const View& view) {
  if (cmd.kind == Kind::LACKING) return RPRT_NOT_AVAILABLE;
  if (cmd.kind != Kind::ALWAYS && !view.answering) return RPRT_NOT_REACHABLE;
  if (c.args < cmd.min_args) return RPRT_BAD_ARGUMENT;
  return RPRT_OK;
}

}  // namespace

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

void client_reset(Client& c, const DtmfLog* dtmf) {
  std::memset(&c, 0, sizeof c);
  if (dtmf) c.dtmf_read = dtmf->heard;
}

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
    } else if (c.discarding || ch == '\r') {
      // dropped
    } else if (c.length < MAX_LINE) {
      c.line[c.length++] = ch;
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
  out.length = 0;
  if (!line_ready(c)) return Outcome::NONE;
  if (c.overlong) return only_report(c, out, RPRT_BAD_ARGUMENT);
  c.line[c.length] = '\0';
  Token word;
  if (!split(c, &word)) {
    release(c);
    return Outcome::NONE;
  }
  c.command = find_command(word);
  if (c.command < 0) return only_report(c, out, RPRT_UNKNOWN);
  const Command& cmd = table_entry(c.command);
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
    if (rprt == RPRT_OK && c.change.kind != ChangeKind::NONE) {
      out.length = 0;
      c.queued = true;
      return Outcome::QUEUED;
    }
  }
  ending(reply, cmd, rprt);
  return answered(c);
}

void finish(Client& c, int rprt, Answer& out) {
  out.length = 0;
  if (!c.queued) return;
  const Command& cmd = table_entry(c.command);
  Reply reply{out, c.form};
  header(reply, c, cmd);
  ending(reply, cmd, rprt);
  release(c);
}

}  // namespace qvx::rigctl
