// The page's channel list: the current list of the program's channel lists
// (control/memory.h, which the channels part provides), row by row in the
// order of its numbers.
#pragma once

#include "web/state.h"

namespace qvx::web {

// The rows of the current list; 0 without one. Also starts a page afresh.
int channel_count();
// Row `index`: a page's rows are asked one after the other, after its
// count, so each goes on from the one before. False past the end.
bool channel_row(int index, ChannelRow& row);

}  // namespace qvx::web
