// The changes asked of the receiver from beside the panel (the network
// server's clients, the web panel's browsers), run one at a time in the
// order they were asked, at the next exchange boundary of the control
// phase: between two reads of the polling pass, or after the pass's key
// step (control/services.cpp runs the queue there, before the parts'
// hooks), through perform_change(): the same receiver commands and checks
// as the panel's keys and frequency editor, and one set of words for a
// refusal. Fixed room, no heap.
//
//   change_queue_put(change, done, tag)   asks; false when the queue is full
//   done(tag, change, result)             called once per change asked: after it
//                                         ran, or, not reachable, when the link
//                                         was lost first
//   change_queue_cancel(tag, done)        the asker has gone: its change is not
//                                         run and `done` not called; false when
//                                         it is running now
//   change_queue_run(inside_pass)         at a boundary: runs what was asked
//                                         before it (a change asked meanwhile
//                                         waits for the next boundary);
//                                         inside_pass: between two reads
//   change_queue_pass_done()              a polling pass has read the receiver
//   change_queue_fail_all()               the link is lost
//
// An asker's `tag` is its own: the server gives each client's slot number,
// the web panel its browser's.
#pragma once

#include <cstdint>

namespace qvx {

// A change to run at an exchange boundary.
enum class ChangeKind : uint8_t {
  NONE,
  SET_FREQUENCY,  // value: hertz, not yet checked against the bands
  SET_MODE,       // value: MODE_NFM, MODE_WFM or MODE_AM
  SET_VOLUME,     // value: level 0..99; takes the levels over as the R key does
  SET_SQUELCH,    // value: level 0..99
  SET_MUTE,       // value: 1 speaker off, 0 on
  SET_TAPE,       // value: 1 relay closed (AOS), 0 open (LOS)
  SET_MEMORY,     // value: a channel number of the current list (control/memory.h)
  SCAN,           // value: a ScanAsk (control/memory.h)
  STEP,           // value: tuning steps (control/step_tuning.h) from the frequency read last, + up, - down
  SET_LEVEL_CONTROL,  // value: 1 the computer's (R), 0 the front panel's knobs (L)
  SET_DECODER,        // value: NRZ_DCS or NRZ_LTR (state/receiver.h), the / key's
  LOCKOUT,            // the channel the program's scan is on, locked out for this run
};
constexpr int CHANGE_KINDS = static_cast<int>(ChangeKind::LOCKOUT) + 1;

struct Change {
  ChangeKind kind;
  int64_t value;
};

// How a change ended, for the asker's own words (an RPRT number, a
// refusal on the page).
enum class ChangeOutcome : uint8_t {
  done,
  bad_argument,   // the frequency editor's checks refuse it
  refused,        // ignored now (the receiver scans, a part drives it) or refused by the receiver
  not_reachable,  // the link is lost
};
struct ChangeResult {
  ChangeOutcome outcome;
  const char* why;  // the refusal in the panel's words; "" when done
};

// The words of a refusal, one home for every asker.
constexpr char WHY_SCANNING[] = "ignored while the receiver scans: stop its scan first (O)";
constexpr char WHY_DRIVEN[] = "ignored while the band scope's sweep drives the receiver";
constexpr char WHY_RECEIVER_REFUSED[] = "the receiver refused the command";
constexpr char WHY_LOST[] = "the link to the receiver is lost";
constexpr char WHY_NO_LTR[] = "the KT418 command set has no LTR decoder: switch to the native one (M)";
constexpr char WHY_NO_LIST[] = "no channel list loaded: start the program with --channels FILE";
constexpr char WHY_NO_SCANNER[] = "the program's scan is not running in this program";

constexpr int CHANGE_QUEUE_ROOM = 1088;  // every network client once, and the web panel's

using ChangeDone = void (*)(uint32_t tag, const Change& change, const ChangeResult& result);

bool change_queue_put(const Change& change, ChangeDone done, uint32_t tag);
bool change_queue_cancel(uint32_t tag, ChangeDone done);
// 0, or RC_TIMEOUT once a change found the link lost (what remained is
// answered not reachable).
int change_queue_run(bool inside_pass);
// While a change runs: whether it runs between two reads of a pass, whose
// reading may have been taken before it.
bool change_queue_inside_pass();
void change_queue_pass_done();
void change_queue_fail_all();
int change_queue_waiting();  // changes asked and not yet run
void change_queue_reset();   // empty, for the tests

// Runs a change on the receiver. Only at an exchange boundary of the
// control phase: it sends receiver commands. `inside_pass`: between two
// reads of a polling pass, after its status read, so that what it sets
// stands until the next pass has read it.
ChangeResult perform_change(const Change& change, bool inside_pass = false);
// A polling pass has read the receiver back: what perform_change() set
// before that pass began is taken from the shared state again.
void pass_read_back();
// Nothing set is remembered: a new control phase reads everything anew.
void forget_changes();
// The frequency the last STEP tuned to.
int32_t stepped_to();

}  // namespace qvx
