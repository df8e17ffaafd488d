// The channel lists and the scanner as the network server asks for them
// (control/memory.h): the current list's channels, a tune to one, the scan.
#include "channels/memory_part.h"

#include "channels/banks.h"
#include "channels/scan_run.h"
#include "control/memory.h"
#include "link/codes.h"
#include "scan/tones.h"

namespace qvx::channels {
namespace {

bool channel(int32_t number, MemoryChannel* out) {
  int b = current_bank();
  int32_t index = channel_index(b, number);
  if (index < 0) return false;
  const Channel& c = bank(b)[index];
  out->number = c.location;
  out->hz = c.hz;
  out->mode = c.mode;
  out->ctcss_tenths = c.ctcss == NO_TONE ? 0 : c.ctcss;
  out->dcs_code = c.dcs == NO_CODE ? 0 : c.dcs;
  out->locked_out = locked_out(c);
  out->priority = c.mark == Mark::priority;
  copy_utf8(out->name, CHANNEL_NAME_BYTES, c.name);
  return true;
}

bool numbers(int32_t* first, int32_t* last) {
  if (bank_count() == 0 || bank(current_bank()).size() == 0) return false;
  *first = *last = bank(current_bank())[0].location;
  for (const Channel& c : bank(current_bank())) {
    if (c.location < *first) *first = c.location;
    if (c.location > *last) *last = c.location;
  }
  return true;
}

int tune(int32_t number, const char** why) {
  int32_t index = channel_index(current_bank(), number);
  if (index < 0) {
    *why = "no such channel";
    return RC_REJECTED;
  }
  return tune_channel(current_bank(), index, why);
}

bool scan(ScanAsk ask, const char** why) {
  switch (ask) {
    case ScanAsk::lists:
      return scan_begin(ScanKind::list, ALL_BANKS, why);
    case ScanAsk::search:
      return scan_begin(ScanKind::search, ALL_BANKS, why);
    case ScanAsk::priority:
      return scan_begin(ScanKind::priority, ALL_BANKS, why);
    case ScanAsk::stop:
      break;
  }
  scan_end("the network");
  return true;
}

// The channel the scan is on, locked out for this run as the channel
// view's L locks one out: the scanner passes it by from now on.
bool lockout(const char** why) {
  const ScanTarget* on = scan_active() ? scan_tuned() : nullptr;
  if (!on || on->bank < 0) {
    *why = "the program's scan is on no channel of a list";
    return false;
  }
  (bank(on->bank).begin() + on->index)->temporary_lockout = true;
  return true;
}

}  // namespace

void memory_part_start() {
  set_memory({.channel = channel, .numbers = numbers, .tune = tune, .scan = scan, .lockout = lockout});
}

}  // namespace qvx::channels
