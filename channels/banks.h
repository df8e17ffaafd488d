// The channel lists the program runs with: one bank per --channels file,
// in the order given, each with what this run heard on its channels, and
// the bank the channel view and the network's memory commands are on.
#pragma once

#include <cstdint>

#include "scan/channel_list.h"

namespace qvx::channels {

constexpr int MAX_BANKS = 16;

// What the scanner heard on a channel this run.
struct ChannelStats {
  uint32_t hits = 0;          // times the scan stopped on it
  int64_t last_heard_ms = 0;  // UTC of the last stop; 0: never
};

// Loads the list at `path` as the next bank. Every message (a refused row,
// or the file refused as a whole) goes to `say`, one line each ("PATH: line
// 14: REASON"), with a last line counting the refused rows a load did not
// name. False when the file is refused as a whole: no bank is added.
bool bank_load(const char* path, void (*say)(const char* line));

int bank_count();
ChannelList& bank(int b);
// The rows of bank `b`'s file that its load refused.
int32_t bank_refused(int b);
ChannelStats& stats(int b, int index);
// Every bank's list, for a scan's plan.
ChannelList* const* bank_lists();
// The channels of every bank.
int64_t channel_total();

// The bank shown and asked about (the channel view, the network's E and h).
int current_bank();
void set_current_bank(int b);

// The channel numbered `number` in bank `b`: its index, or -1.
int32_t channel_index(int b, int32_t number);

// No bank (for the tests).
void banks_reset();

}  // namespace qvx::channels
