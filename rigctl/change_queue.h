// The changes asked of the receiver from beside the panel (the network
// server's clients; the web panel is to be the second asker), run one at a
// time in the order they were asked, at the next exchange boundary of the
// control phase: between two reads of the polling pass, or after the
// pass's key step, through perform(): the same receiver commands and
// checks as the panel's keys and frequency editor. Fixed room, no heap.
//
//   change_queue_put(change, done, tag)   asks; false when the queue is full
//   done(tag, change, rprt)               called once per change asked: after it
//                                         ran, with its RPRT number, or with
//                                         RPRT_NOT_REACHABLE when the link was
//                                         lost first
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
// An asker's `tag` is its own: the server gives each client's slot number.
#pragma once

#include <cstdint>

#include "rigctl/protocol.h"

namespace qvx::rigctl {

constexpr int CHANGE_QUEUE_ROOM = 1088;  // every network client once, and room for another asker

using ChangeDone = void (*)(uint32_t tag, const Change& change, int rprt);

bool change_queue_put(const Change& change, ChangeDone done, uint32_t tag);
bool change_queue_cancel(uint32_t tag, ChangeDone done);
// 0, or RC_TIMEOUT once the link is lost (what remained is answered RPRT -5).
int change_queue_run(bool inside_pass);
void change_queue_pass_done();
void change_queue_fail_all();
int change_queue_waiting();  // changes asked and not yet run
void change_queue_reset();   // empty, for the tests

}  // namespace qvx::rigctl
