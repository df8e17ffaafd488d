// The commands that change the receiver: their arguments are checked when
// the line comes in; the change itself runs between passes, through the
// same receiver commands, checks and panel texts as the panel's keys and
// frequency editor.
#include <cmath>

#include "commands/commands.h"
#include "control/control.h"
#include "rigctl/capabilities.h"
#include "rigctl/table.h"
#include "state/receiver.h"

namespace qvx::rigctl {

namespace {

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

// What the receiver's answer means to the client.
int rprt_of(int result) {
  if (result == RC_TIMEOUT) return RPRT_NOT_REACHABLE;
  if (command_refused(result)) return RPRT_REFUSED;
  return RPRT_OK;
}

// While the receiver scans, or a part sweeps it (control/services.h), it is
// not the client's to tune: the F key is ignored while scanning, and a tune
// between a sweep's exchanges would spoil its point and be undone by the
// next.
bool driven_elsewhere() { return scanning() || services_pass_taken(); }

int tune(int64_t hertz) {
  if (driven_elsewhere()) return RPRT_REFUSED;
  if (frequency_refusal(hertz)) return RPRT_BAD_ARGUMENT;
  return rprt_of(Write_frequency(static_cast<int32_t>(hertz)));
}

int demodulate(int wanted) {
  if (driven_elsewhere()) return RPRT_REFUSED;
  if (mode == wanted) return RPRT_OK;
  return rprt_of(switch_mode(wanted));
}

// A level set while the front panel has the levels takes them over, as the
// R key does: computer control, then both levels, the other as it stands.
int take_over(int volume, int squelch) {
  int rprt = rprt_of(Enable_remote_volume_squelch());
  if (rprt == RPRT_OK) rprt = rprt_of(Write_volume(volume));
  if (rprt == RPRT_OK) rprt = rprt_of(Write_squelch(squelch));
  return rprt;
}

int level(ChangeKind which, int step) {
  bool volume = which == ChangeKind::SET_VOLUME;
  if (volume_squelch_control_status) return rprt_of(volume ? Write_volume(step) : Write_squelch(step));
  if (volume) return take_over(step, leading_number(squelch_setting, sizeof squelch_setting, 0));
  return take_over(leading_number(volume_setting, sizeof volume_setting, 0), step);
}

int mute(bool off) {
  if (scanning()) return RPRT_REFUSED;  // the receiver switches the speaker itself
  if ((speaker_control == 0) == off) return RPRT_OK;
  return rprt_of(switch_speaker(!off));
}

int tape(bool closed) {
  if ((tape_control != 0) == closed) return RPRT_OK;
  return rprt_of(switch_tape(closed));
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
    begin_item(reply, nullptr);
    put_mode_list(reply.out);
    end_item(reply);
    return RPRT_OK;
  }
  const HamlibMode* m = mode_named(arg(c, 0));
  int64_t passband;
  if (!m || (c.args > 1 && !parse_decimal(arg(c, 1), 0, true, &passband))) return RPRT_BAD_ARGUMENT;
  return queue(c, ChangeKind::SET_MODE, m->mode);
}

int set_level(Reply& reply, const View&, Client& c) {
  Token name = arg(c, 0);
  if (same(name, "?")) {
    begin_item(reply, nullptr);
    put_level_list(reply.out, true);
    end_item(reply);
    return RPRT_OK;
  }
  ChangeKind which = same(name, "AF")    ? ChangeKind::SET_VOLUME
                     : same(name, "SQL") ? ChangeKind::SET_SQUELCH
                                         : ChangeKind::NONE;
  int step;
  if (which == ChangeKind::NONE || c.args < 2 || !level_step(arg(c, 1), &step)) return RPRT_BAD_ARGUMENT;
  return queue(c, which, step);
}

int set_func(Reply& reply, const View&, Client& c) {
  if (same(arg(c, 0), "?")) {
    item(reply, nullptr, FUNCTION_LIST);
    return RPRT_OK;
  }
  int64_t on;
  if (!same(arg(c, 0), FUNCTION_MUTE) || c.args < 2 || !parse_decimal(arg(c, 1), 0, true, &on) ||
      (on != 0 && on != 1))
    return RPRT_BAD_ARGUMENT;
  return queue(c, ChangeKind::SET_MUTE, on);
}

int set_vfo(Reply&, const View&, Client& c) {
  return same(arg(c, 0), VFO_NAME) || same(arg(c, 0), "currVFO") ? RPRT_OK : RPRT_NOT_AVAILABLE;
}

int tape_on(Reply&, const View&, Client& c) { return queue(c, ChangeKind::SET_TAPE, 1); }
int tape_off(Reply&, const View&, Client& c) { return queue(c, ChangeKind::SET_TAPE, 0); }

int perform(const Change& change) {
  switch (change.kind) {
    case ChangeKind::SET_FREQUENCY:
      return tune(change.value);
    case ChangeKind::SET_MODE:
      return demodulate(static_cast<int>(change.value));
    case ChangeKind::SET_VOLUME:
    case ChangeKind::SET_SQUELCH:
      return level(change.kind, static_cast<int>(change.value));
    case ChangeKind::SET_MUTE:
      return mute(change.value != 0);
    case ChangeKind::SET_TAPE:
      return tape(change.value != 0);
    case ChangeKind::NONE:
      break;
  }
  return RPRT_OK;
}

}  // namespace qvx::rigctl
