// Channel lists and scanning in the program: what main starts. The lists
// (--channels, a bank each), the autostore list (--autostore), the scanner
// part (--scan, --search and the scan's times), the channel view and the
// panel's scan line.
#pragma once

#include <cstddef>

#include "channels/banks.h"
#include "channels/scan_run.h"

namespace qvx::channels {

struct ChannelsOptions {
  const char* lists[MAX_BANKS] = {};  // --channels, in the order given
  int list_count = 0;
  const char* autostore = nullptr;  // --autostore
  ScanSetup scan;
};

// The panel's key for the channel view, before the command line is read.
void channels_keys();
// Loads the lists (each message, a line, to `say`: a refused row, a list
// refused) and checks the autostore file. False, with the reason, only
// when the autostore file cannot be used: the program does not start.
bool channels_prepare(const ChannelsOptions& options, void (*say)(const char* line), char* why, size_t size);
// Joins the program's loop: the scanner, the panel's line, the view, and at
// the program's end the autostore list written.
void channels_start(const ChannelsOptions& options);

// Everything as before (for the tests).
void channels_reset();

}  // namespace qvx::channels
