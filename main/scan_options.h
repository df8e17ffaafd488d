// The command line's options of the channel lists and the scanner:
// --channels, --scan, --scan-settle, --scan-hold, --priority-interval,
// --search and --autostore, parsed into channels::ChannelsOptions.
#pragma once

#include <cstdio>

#include "channels/channels.h"

namespace qvx {

// Their codes, after the other long options'.
enum ScanOption {
  OPT_CHANNELS = 512,
  OPT_SCAN,
  OPT_SCAN_SETTLE,
  OPT_SCAN_HOLD,
  OPT_PRIORITY_INTERVAL,
  OPT_SEARCH,
  OPT_AUTOSTORE,
};

// Whether `code` is one of them.
inline bool is_scan_option(int code) { return code >= OPT_CHANNELS && code <= OPT_AUTOSTORE; }
// Takes one of them; false, with the message written to standard error
// ("PROGRAM: --scan-hold takes ..."), on bad usage.
bool take_scan_option(int code, const char* argument, channels::ChannelsOptions& options,
                      const char* program);
// What they need of each other, once all are read; false with the message.
bool scan_options_usable(const channels::ChannelsOptions& options, const char* program);
// Their paragraph of --help.
void scan_options_help(FILE* to);

}  // namespace qvx
