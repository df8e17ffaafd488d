// The changes asked from beside the panel, run at an exchange boundary
// through the same receiver commands, checks and panel texts as the
// panel's keys and frequency editor, and refused in one set of words
// (control/change_queue.h) whoever asked.
#include <initializer_list>

#include "commands/band_plan.h"
#include "commands/commands.h"
#include "control/change_queue.h"
#include "control/control.h"
#include "control/memory.h"
#include "control/step_tuning.h"
#include "state/receiver.h"
#include "state/session.h"

namespace qvx {

namespace {

constexpr ChangeResult DONE{ChangeOutcome::done, ""};

ChangeResult refused(const char* why) { return {ChangeOutcome::refused, why}; }

// What the receiver's answer means to the asker; `why` a refusal's own
// words, when the part that refused gave them.
ChangeResult result_of(int result, const char* why = nullptr) {
  if (result == RC_TIMEOUT) return {ChangeOutcome::not_reachable, WHY_LOST};
  if (command_refused(result)) return refused(why ? why : WHY_RECEIVER_REFUSED);
  return DONE;
}

// While the receiver scans, or a part sweeps it (control/services.h), the
// frequency and the mode are not the asker's: the F key is ignored while
// scanning, and a tune between a sweep's exchanges would spoil its point
// and be undone by the next.
const char* driven_elsewhere() {
  if (scanning()) return WHY_SCANNING;
  if (services_pass_taken()) return WHY_DRIVEN;
  return nullptr;
}

// What the changes set since the receiver was last read back. The status,
// the frequency and the levels are read once a pass; a change made between
// two reads comes after its pass read them, so until a pass that began
// after it has read them again, the next change takes them from here.
struct Made {
  int value = -1;  // -1: none; take the shared state
  uint32_t until = 0;
};
Made made_tape, made_speaker, made_remote, made_volume, made_squelch;
uint32_t passes_read = 0;
bool in_pass = false;
int32_t last_step = 0;

void remember(Made& m, int value) { m = {value, passes_read + (in_pass ? 2u : 1u)}; }
int believed(const Made& m, int shared) { return m.value >= 0 ? m.value : shared; }
void forget_read_back(Made& m) {
  if (m.value >= 0 && m.until <= passes_read) m = {};
}

int volume_now() { return believed(made_volume, leading_number(volume_setting, sizeof volume_setting, 0)); }
int squelch_now() {
  return believed(made_squelch, leading_number(squelch_setting, sizeof squelch_setting, 0));
}
bool remote_now() { return believed(made_remote, volume_squelch_control_status != 0) != 0; }

ChangeResult tune(int64_t hertz) {
  if (const char* why = driven_elsewhere()) return refused(why);
  if (const char* why = frequency_refusal(hertz)) return {ChangeOutcome::bad_argument, why};
  // As the F key: a scan held on a channel (its normal passes run) ends.
  services_operator_tunes();
  return result_of(Write_frequency(static_cast<int32_t>(hertz)));
}

// As the panel's step keys, `steps` of them at once: from the frequency
// read last, refused while the receiver scans by itself; the program's own
// scan ends first.
ChangeResult step(int64_t steps) {
  if (const char* why = driven_elsewhere()) return refused(why);
  int direction = steps < 0 ? -1 : 1;
  int32_t to = n_frequency;
  for (int64_t n = steps < 0 ? -steps : steps; n > 0 && to; --n)
    to = stepped_frequency(to, tuning_step, direction, cellular_capable != 0);
  if (!to) return {ChangeOutcome::bad_argument, FREQUENCY_OUT_OF_RANGE};  // past the tuning range's end
  services_operator_tunes();
  ChangeResult r = result_of(Write_frequency(to));
  if (r.outcome == ChangeOutcome::done) last_step = to;
  return r;
}

// A channel of the current list, as the channel view's Enter tunes it.
ChangeResult tune_channel(int32_t number) {
  if (scanning()) return refused(WHY_SCANNING);
  if (services_pass_taken()) return refused(WHY_DRIVEN);
  if (!memory().tune) return {ChangeOutcome::bad_argument, WHY_NO_LIST};
  const char* why = nullptr;
  int result = memory().tune(number, &why);
  return result_of(result, why);
}

ChangeResult scan(int ask) {
  if (!memory().scan) return refused(WHY_NO_SCANNER);
  const char* why = nullptr;
  return memory().scan(static_cast<ScanAsk>(ask), &why) ? DONE : refused(why ? why : WHY_NO_SCANNER);
}

ChangeResult lockout() {
  if (!memory().lockout) return refused(WHY_NO_SCANNER);
  const char* why = nullptr;
  return memory().lockout(&why) ? DONE : refused(why ? why : WHY_NO_SCANNER);
}

ChangeResult demodulate(int wanted) {
  if (const char* why = driven_elsewhere()) return refused(why);
  if (mode == wanted) return DONE;
  return result_of(switch_mode(wanted));
}

ChangeResult write_level(bool volume, int level) {
  ChangeResult r = result_of(volume ? Write_volume(level) : Write_squelch(level));
  if (r.outcome == ChangeOutcome::done) remember(volume ? made_volume : made_squelch, level);
  return r;
}

// Computer control, then both levels, as the R key takes them over.
ChangeResult take_over(int volume, int squelch) {
  ChangeResult r = result_of(Enable_remote_volume_squelch());
  if (r.outcome == ChangeOutcome::done) remember(made_remote, 1);
  if (r.outcome == ChangeOutcome::done) r = write_level(true, volume);
  if (r.outcome == ChangeOutcome::done) r = write_level(false, squelch);
  return r;
}

// A level set while the front panel has the levels takes them over, the
// other as it stands.
ChangeResult level(ChangeKind which, int step) {
  bool volume = which == ChangeKind::SET_VOLUME;
  if (remote_now()) return write_level(volume, step);
  if (volume) return take_over(step, squelch_now());
  return take_over(volume_now(), step);
}

// R and L: the levels to the computer (as they stand) or to the knobs.
ChangeResult level_control(bool remote) {
  if (remote_now() == remote) return DONE;
  if (remote) return take_over(volume_now(), squelch_now());
  ChangeResult r = result_of(Enable_local_volume_squelch());
  if (r.outcome == ChangeOutcome::done) remember(made_remote, 0);
  return r;
}

ChangeResult mute(bool off) {
  if (scanning()) return refused(WHY_SCANNING);  // the receiver switches the speaker itself
  if ((believed(made_speaker, speaker_control != 0) == 0) == off) return DONE;
  ChangeResult r = result_of(switch_speaker(!off));
  if (r.outcome == ChangeOutcome::done) remember(made_speaker, off ? 0 : 1);
  return r;
}

ChangeResult tape(bool closed) {
  if ((believed(made_tape, tape_control != 0) != 0) == closed) return DONE;
  ChangeResult r = result_of(switch_tape(closed));
  if (r.outcome == ChangeOutcome::done) remember(made_tape, closed ? 1 : 0);
  return r;
}

// As the / key: not while scanning, and the KT418 command set has none.
ChangeResult decoder(int wanted) {
  if (scanning()) return refused(WHY_SCANNING);
  if (device == DEVICE_EMULATION) return refused(WHY_NO_LTR);
  if (nrz_mode == wanted) return DONE;
  return result_of(switch_decoder(wanted));
}

}  // namespace

void pass_read_back() {
  ++passes_read;
  for (Made* m : {&made_tape, &made_speaker, &made_remote, &made_volume, &made_squelch}) forget_read_back(*m);
}

void forget_changes() {
  for (Made* m : {&made_tape, &made_speaker, &made_remote, &made_volume, &made_squelch}) *m = {};
}

int32_t stepped_to() { return last_step; }

ChangeResult perform_change(const Change& change, bool inside_pass) {
  in_pass = inside_pass;
  switch (change.kind) {
    case ChangeKind::SET_FREQUENCY:
      return tune(change.value);
    case ChangeKind::STEP:
      return step(change.value);
    case ChangeKind::SET_MODE:
      return demodulate(static_cast<int>(change.value));
    case ChangeKind::SET_VOLUME:
    case ChangeKind::SET_SQUELCH:
      return level(change.kind, static_cast<int>(change.value));
    case ChangeKind::SET_LEVEL_CONTROL:
      return level_control(change.value != 0);
    case ChangeKind::SET_MUTE:
      return mute(change.value != 0);
    case ChangeKind::SET_TAPE:
      return tape(change.value != 0);
    case ChangeKind::SET_DECODER:
      return decoder(static_cast<int>(change.value));
    case ChangeKind::SET_MEMORY:
      return tune_channel(static_cast<int32_t>(change.value));
    case ChangeKind::SCAN:
      return scan(static_cast<int>(change.value));
    case ChangeKind::LOCKOUT:
      return lockout();
    case ChangeKind::NONE:
      break;
  }
  return DONE;
}

}  // namespace qvx
