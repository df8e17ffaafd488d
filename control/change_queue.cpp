/*
 * A fixed ring holds the asked changes; a run takes them from the head, has perform_change() carry
 * them out and hands the result to the asker's callback. An entry leaves the ring before it runs,
 * so its callback may queue more. Once the link is lost, the callbacks get that answer and nothing
 * is sent.
 */
#include "control/change_queue.h"

#include "link/codes.h"
#include "link/link.h"

namespace qvx {

namespace {

struct Asked {
  Change change;
  ChangeDone done;  // nullptr: cancelled
  uint32_t tag;
};

Asked ring[CHANGE_QUEUE_ROOM];
int head = 0;  // the oldest
int waiting = 0;
bool running_inside_pass = false;

bool link_lost_now() { return count >= LINK_LOST; }

Asked take_oldest() {
  Asked a = ring[head];
  head = (head + 1) % CHANGE_QUEUE_ROOM;
  --waiting;
  return a;
}

}  // namespace

bool change_queue_put(const Change& change, ChangeDone done, uint32_t tag) {
  if (waiting == CHANGE_QUEUE_ROOM) return false;
  // With head at 1087 and two waiting, the next goes to (1087 + 2) % 1088, slot 1.
  ring[(head + waiting) % CHANGE_QUEUE_ROOM] = {change, done, tag};
  ++waiting;
  return true;
}

bool change_queue_cancel(uint32_t tag, ChangeDone done) {
  for (int i = 0; i < waiting; ++i) {
    Asked& a = ring[(head + i) % CHANGE_QUEUE_ROOM];
    if (a.done == done && a.tag == tag) {
      // The entry keeps its slot and its place in `waiting` until it is taken.
      a.done = nullptr;
      return true;
    }
  }
  return false;
}

// The changes asked meanwhile (during a change's exchanges) come after
// those counted here, at the next boundary.
int change_queue_run(bool inside_pass) {
  running_inside_pass = inside_pass;
  bool ran = false;
  // `waiting` is tested as well because a callback may empty the queue before n runs out.
  for (int n = waiting; n > 0 && waiting > 0; --n) {
    Asked a = take_oldest();
    if (!a.done) continue;
    ran = true;
    ChangeResult result = link_lost_now() ? ChangeResult{ChangeOutcome::not_reachable, WHY_LOST}
                                          : perform_change(a.change, inside_pass);
    a.done(a.tag, a.change, result);
  }
  running_inside_pass = false;
  return ran && link_lost_now() ? RC_TIMEOUT : 0;
}

bool change_queue_inside_pass() { return running_inside_pass; }

void change_queue_fail_all() {
  while (waiting > 0) {
    Asked a = take_oldest();
    if (a.done) a.done(a.tag, a.change, {ChangeOutcome::not_reachable, WHY_LOST});
  }
}

void change_queue_pass_done() { pass_read_back(); }

int change_queue_waiting() { return waiting; }

// Drops what waits without calling `done`.
void change_queue_reset() {
  head = 0;
  waiting = 0;
  forget_changes();
}

}  // namespace qvx
