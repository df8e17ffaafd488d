// The commands that change the receiver: their arguments are checked when
// the line comes in; the change itself runs between passes, through the
// same receiver commands, checks and panel texts as the panel's keys and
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
  // As the F key: a scan held on a channel (its normal passes run) ends.
  services_operator_tunes();
  return rprt_of(Write_frequency(static_cast<int32_t>(hertz)));
}

int demodulate(int wanted) {
  if (driven_elsewhere()) return RPRT_REFUSED;
  if (mode == wanted) return RPRT_OK;
  return rprt_of(switch_mode(wanted));
}

// What the changes set since the receiver was last read back. The status
// and the levels are read once a pass; a change made between two reads
// comes after its pass read them, so until a pass that began after it
// has read them again, the next change takes them from here.
struct Made {
  int value = -1;  // -1: none; take the shared state
  uint32_t until = 0;
};
Made made_tape, made_speaker, made_remote, made_volume, made_squelch;
uint32_t passes_read = 0;
bool in_pass = false;

void remember(Made& m, int value) { m = {value, passes_read + (in_pass ? 2u : 1u)}; }
int believed(const Made& m, int shared) { return m.value >= 0 ? m.value : shared; }
void forget_read_back(Made& m) {
  if (m.value >= 0 && m.until <= passes_read) m = {};
}

int volume_now() { return believed(made_volume, leading_number(volume_setting, sizeof volume_setting, 0)); }
int squelch_now() {
  return believed(made_squelch, leading_number(squelch_setting, sizeof squelch_setting, 0));
}

int write_level(bool volume, int step) {
  int rprt = rprt_of(volume ? Write_volume(step) : Write_squelch(step));
  if (rprt == RPRT_OK) remember(volume ? made_volume : made_squelch, step);
  return rprt;
}

// A level set while the front panel has the levels takes them over, as the
// R key does: computer control, then both levels, the other as it stands.
int take_over(int volume, int squelch) {
  int rprt = rprt_of(Enable_remote_volume_squelch());
  if (rprt == RPRT_OK) remember(made_remote, 1);
  if (rprt == RPRT_OK) rprt = write_level(true, volume);
  if (rprt == RPRT_OK) rprt = write_level(false, squelch);
  return rprt;
}

int level(ChangeKind which, int step) {
  bool volume = which == ChangeKind::SET_VOLUME;
  if (believed(made_remote, volume_squelch_control_status != 0)) return write_level(volume, step);
  if (volume) return take_over(step, squelch_now());
  return take_over(volume_now(), step);
}

int mute(bool off) {
  if (scanning()) return RPRT_REFUSED;  // the receiver switches the speaker itself
  if ((believed(made_speaker, speaker_control != 0) == 0) == off) return RPRT_OK;
  int rprt = rprt_of(switch_speaker(!off));
  if (rprt == RPRT_OK) remember(made_speaker, off ? 0 : 1);
  return rprt;
}

int tape(bool closed) {
  if ((believed(made_tape, tape_control != 0) != 0) == closed) return RPRT_OK;
  int rprt = rprt_of(switch_tape(closed));
  if (rprt == RPRT_OK) remember(made_tape, closed ? 1 : 0);
  return rprt;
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
    begin_line(reply, nullptr);
    put_level_list(reply.out, true);
    end_line(reply);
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
    begin_line(reply, nullptr);
    put(reply.out, FUNCTION_LIST);
    end_line(reply);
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
    begin_line(reply, nullptr);
    put(reply.out, VFO_LIST);
    end_line(reply);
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

void pass_read_back() {
  ++passes_read;
  for (Made* m : {&made_tape, &made_speaker, &made_remote, &made_volume, &made_squelch}) forget_read_back(*m);
}

void forget_changes() {
  for (Made* m : {&made_tape, &made_speaker, &made_remote, &made_volume, &made_squelch}) *m = {};
}

int perform(const Change& change, bool inside_pass) {
  in_pass = inside_pass;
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
    case ChangeKind::SET_MEMORY:
    case ChangeKind::SCAN:
    case ChangeKind::STEP:
      return perform_memory_scan(change);
    case ChangeKind::NONE:
      break;
  }
  return RPRT_OK;
}

}  // namespace qvx::rigctl
