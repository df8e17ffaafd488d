// The commands that change the receiver: their arguments are checked when
// the line comes in; the change itself runs at an exchange boundary
// through the change queue (control/change_queue.h), with the same
// receiver commands, checks and panel texts as the panel's keys and
// frequency editor.
#include <cmath>
#include <initializer_list>

#include "commands/commands.h"
#include "control/control.h"
#include "rigctl/capabilities.h"
#include "rigctl/memory_scan.h"
#include "rigctl/table.h"
#include "state/receiver.h"

namespace qvx::rigctl {

namespace {

// A "?" list of what may be set: a line of its own, then the report.
void list(Reply& reply, void (*put_names)(Answer&, bool)) {
  begin_line(reply, nullptr);
  put_names(reply.out, true);
  end_line(reply);
}

void list(Reply& reply, const char* names) {
  begin_line(reply, nullptr);
  put(reply.out, names);
  end_line(reply);
}

int queue(Client& c, ChangeKind kind, int64_t value) {
  c.change = {kind, value};
  return RPRT_OK;
}

// A level 0.0-1.0 as the nearest receiver step.
bool level_step(Token text, int* step) {
  double level;
  if (!parse_double(text, &level) || !(level >= 0 && level <= 1)) return false;
  *step = static_cast<int>(std::floor(level * LEVEL_MAX + 0.5));
  return true;
}

}  // namespace

int set_freq(Reply&, const View&, Client& c) {
  int64_t hertz;
  if (!parse_decimal(arg(c, 0), 0, true, &hertz)) return RPRT_BAD_ARGUMENT;
  return queue(c, ChangeKind::SET_FREQUENCY, hertz);
}

// The passband is taken and let be: the receiver's filters are fixed.
int set_mode(Reply& reply, const View&, Client& c) {
  if (same(arg(c, 0), "?")) {
    list(reply, put_mode_list);
    return RPRT_OK;
  }
  const HamlibMode* m = mode_named(arg(c, 0));
  int64_t passband;
  if (!m || (c.words.args > 1 && !parse_decimal(arg(c, 1), 0, true, &passband))) return RPRT_BAD_ARGUMENT;
  return queue(c, ChangeKind::SET_MODE, m->mode);
}

// A level the receiver does not have cannot be set (RPRT -11, as rigctld
// answers for a radio without it); STRENGTH is a reading, not a setting.
int set_level(Reply& reply, const View&, Client& c) {
  Token name = arg(c, 0);
  if (same(name, "?")) {
    list(reply, put_level_list);
    return RPRT_OK;
  }
  ChangeKind which = same(name, "AF")    ? ChangeKind::SET_VOLUME
                     : same(name, "SQL") ? ChangeKind::SET_SQUELCH
                                         : ChangeKind::NONE;
  if (same(name, "STRENGTH")) return RPRT_BAD_ARGUMENT;
  if (which == ChangeKind::NONE) return RPRT_NOT_AVAILABLE;
  int step;
  if (c.words.args < 2 || !level_step(arg(c, 1), &step)) return RPRT_BAD_ARGUMENT;
  return queue(c, which, step);
}

int set_func(Reply& reply, const View&, Client& c) {
  if (same(arg(c, 0), "?")) {
    list(reply, FUNCTION_LIST);
    return RPRT_OK;
  }
  if (!same(arg(c, 0), FUNCTION_MUTE)) return RPRT_NOT_AVAILABLE;
  int64_t on;
  if (c.words.args < 2 || !parse_decimal(arg(c, 1), 0, true, &on) || (on != 0 && on != 1))
    return RPRT_BAD_ARGUMENT;
  return queue(c, ChangeKind::SET_MUTE, on);
}

// The one VFO is always selected; another of Hamlib's VFOs the receiver
// does not have. A word that names no VFO is refused and, as rigctld
// does, the rest of its line dropped.
int set_vfo(Reply& reply, const View&, Client& c) {
  Token word = arg(c, 0);
  if (same(word, "?")) {
    list(reply, VFO_LIST);
    return RPRT_OK;
  }
  switch (vfo_named(word)) {
    case VfoWord::OURS:
      return RPRT_OK;
    case VfoWord::OTHER:
      return RPRT_NOT_AVAILABLE;
    case VfoWord::UNKNOWN:
      break;
  }
  c.at = static_cast<int16_t>(c.length);
  return RPRT_BAD_ARGUMENT;
}

// Split off is how the receiver is; split on it cannot do.
int set_split_vfo(Reply&, const View&, Client& c) {
  int64_t split;
  if (!parse_decimal(arg(c, 0), 0, true, &split)) return RPRT_BAD_ARGUMENT;
  return split == 0 ? RPRT_OK : RPRT_NOT_AVAILABLE;
}

// The receiver's keys cannot be locked from here; unlocked they are.
int set_lock_mode(Reply&, const View&, Client& c) {
  int64_t locked;
  if (!parse_decimal(arg(c, 0), 0, true, &locked)) return RPRT_BAD_ARGUMENT;
  return locked == 0 ? RPRT_OK : RPRT_NOT_AVAILABLE;
}

int tape_on(Reply&, const View&, Client& c) { return queue(c, ChangeKind::SET_TAPE, 1); }
int tape_off(Reply&, const View&, Client& c) { return queue(c, ChangeKind::SET_TAPE, 0); }

int rprt_of(const ChangeResult& result) {
  switch (result.outcome) {
    case ChangeOutcome::done:
      return RPRT_OK;
    case ChangeOutcome::bad_argument:
      return RPRT_BAD_ARGUMENT;
    case ChangeOutcome::refused:
      return RPRT_REFUSED;
    case ChangeOutcome::not_reachable:
      break;
  }
  return RPRT_NOT_REACHABLE;
}

int perform(const Change& change, bool inside_pass) { return rprt_of(perform_change(change, inside_pass)); }

}  // namespace qvx::rigctl
