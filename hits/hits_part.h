// The hits view beside the panel: this run's table of the transmissions
// heard (hits/hits_table.h), fed with every transmission the activity
// log's tracker finishes, whether or not a log file is written (main hands
// them on: a part reads no other part's), and the view that shows it. The
// tracker reads each polling pass's reading: the view costs the line
// nothing.
#pragma once

#include <cstdint>

#include "activity/record.h"
#include "hits/hits_table.h"
#include "scan/channel_list.h"

namespace qvx::hits {

// What the part reaches beyond itself; each may be null.
struct HitsLinks {
  // The loaded channel list, whose channels name the frequencies.
  const ChannelList* (*channels)() = nullptr;
  // Adds `hz`, heard in `mode`, to the autostore list; false with the reason
  // in `why`.
  bool (*autostore)(int32_t hz, int mode, const char** why) = nullptr;
};

// Adds H to the panel's key table; before the command line is read, so
// that --help lists it. False when the table takes no more.
bool hits_add_key();
// Sets the table up and registers the view (control/views.h). False when
// the memory is not there.
bool hits_start(const HitsLinks& links);
// The H key: opens the view. 0.
int hits_open(int);
bool hits_view_shown();
// A finished transmission (activity_listen's listener).
void hits_take(const Record& record);
HitsTable& hits_table();
// Bumped by every transmission taken, so that the view redraws only then.
uint32_t hits_generation();
const ChannelList* hits_channels();
// The autostore list takes `hz`: false with the reason in `why`.
bool hits_autostore(int32_t hz, int mode, const char** why);

// For the tests: as before hits_start.
void hits_reset();

}  // namespace qvx::hits
