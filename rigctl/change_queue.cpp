/*
 * Holds asked changes in a fixed ring and reports outcomes through the askers' callbacks. Putting
 * and cancelling touch only the ring; a run takes entries from the front and performs them. Once
 * the link is lost, they are answered as unreachable instead.
 */
#include "rigctl/change_queue.h"

#include "link/codes.h"
#include "link/link.h"

namespace qvx::rigctl {

namespace {

struct Asked {
  Change change;
  ChangeDone done;  // nullptr: cancelled
  uint32_t tag;
};

Asked ring[CHANGE_QUEUE_ROOM];
int head = 0;  // the oldest
int waiting = 0;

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
  // Wraps past the end: with head 1087 and 2 waiting, the slot is 1089 % 1088 = 1.
  ring[(head + waiting) % CHANGE_QUEUE_ROOM] = {change, done, tag};
  ++waiting;
  return true;
}

bool change_queue_cancel(uint32_t tag, ChangeDone done) {
  for (int i = 0; i < waiting; ++i) {
    Asked& a = ring[(head + i) % CHANGE_QUEUE_ROOM];
    if (a.done == done && a.tag == tag) {
      // The slot keeps its place, still counted in waiting, until it is taken from the front.
      a.done = nullptr;
      return true;
    }
  }
  return false;
}

// The changes asked meanwhile (during a change's exchanges) come after
// those counted here, at the next boundary.
int change_queue_run(bool inside_pass) {
  // Tests waiting too, as a callback may empty the queue before n runs out.
  for (int n = waiting; n > 0 && waiting > 0; --n) {
    Asked a = take_oldest();
    if (!a.done) continue;
    int rprt = link_lost_now() ? RPRT_NOT_REACHABLE : perform(a.change, inside_pass);
    a.done(a.tag, a.change, rprt);
  }
  return link_lost_now() ? RC_TIMEOUT : 0;
}

void change_queue_fail_all() {
  while (waiting > 0) {
    Asked a = take_oldest();
    if (a.done) a.done(a.tag, a.change, RPRT_NOT_REACHABLE);
  }
}

void change_queue_pass_done() { pass_read_back(); }

int change_queue_waiting() { return waiting; }

// Drops waiting entries without calling their callbacks.
void change_queue_reset() {
  head = 0;
  waiting = 0;
  forget_changes();
}

}  // namespace qvx::rigctl
