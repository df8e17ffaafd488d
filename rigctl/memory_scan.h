// Hamlib's memory, scan, VFO operation and tuning step commands as this
// receiver answers them, with the program's channel lists for its memory
// (control/memory.h): E and e (set_mem, get_mem), h (get_channel), g
// (scan), G (vfo_op), N and n (set_ts, get_ts). Answered in rigctld's
// layouts (docs/rigctl-reference.md).
#pragma once

#include <cstdint>

#include "rigctl/protocol.h"
#include "rigctl/table.h"

namespace qvx::rigctl {

int set_mem(Reply&, const View&, Client&);
int get_mem(Reply&, const View&, Client&);
int get_channel(Reply&, const View&, Client&);
int scan(Reply&, const View&, Client&);
int vfo_op(Reply&, const View&, Client&);
int set_ts(Reply&, const View&, Client&);
int get_ts(Reply&, const View&, Client&);

// The changes these commands queue (SET_MEMORY, SCAN, STEP) run at an
// exchange boundary through control's change queue (control/changes.cpp).

// What is offered, for \dump_state and \dump_caps: Hamlib's bits of the
// VFO operations (UP, DOWN), and the names each followed by a blank, as
// the "?" lists give them ("UP DOWN ", "MEM PRIO PROG STOP ").
uint64_t vfo_op_bits();
void put_vfo_ops(Answer& out);
void put_scan_ops(Answer& out);
// The channel numbers of the current list as \dump_caps's Memories line
// gives them ("\t1..250:   \tMEM\n" and its caps), nothing without a list.
void put_memories(Answer& out);

}  // namespace qvx::rigctl
