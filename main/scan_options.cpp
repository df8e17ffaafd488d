/*
 * Turns the scanner's command line options into fields of ChannelsOptions, in two passes. Each
 * option is first taken alone as it is read, its number or range checked and stored; once all are
 * in, a second check looks at what they need of each other. Both report bad usage on standard
 * error and return false. The help text prints the scanner's default timings from their constants.
 */
#include "main/scan_options.h"

#include <cmath>
#include <cstdlib>

#include "commands/frequency_range.h"

namespace qvx {
namespace {

constexpr int SETTLE_MAX_MS = 5000;
constexpr double SECONDS_MAX = 3600;
// Shorter than this, a priority look would come between every channel.
constexpr double PRIORITY_INTERVAL_MIN = 0.1;

// A number of seconds from `least` to SECONDS_MAX ("2", "0.5"), or -1.
double seconds(const char* text, double least) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  // An empty text or trailing characters are refused, so "2s" fails at the 's'. The isfinite test
  // is needed for "nan", which would pass both range comparisons, since they are false for it.
  if (!*text || *end || !std::isfinite(v) || v < least || v > SECONDS_MAX) return -1;
  return v;
}

}  // namespace

bool take_scan_option(int code, const char* argument, channels::ChannelsOptions& o, const char* program) {
  switch (code) {
    case OPT_CHANNELS:
      // Checked before the write below, so the index stays under MAX_BANKS; the lists keep the
      // order of the command line.
      if (o.list_count == channels::MAX_BANKS) {
        std::fprintf(stderr, "%s: --channels: at most %d lists\n", program, channels::MAX_BANKS);
        return false;
      }
      o.lists[o.list_count++] = argument;
      return true;
    case OPT_SCAN:
      o.scan.scan_at_start = true;
      return true;
    case OPT_SCAN_SETTLE: {
      char* end = nullptr;
      long ms = std::strtol(argument, &end, 10);
      // A number too large for long comes back from strtol as LONG_MAX and fails the upper limit
      // here, so errno need not be read.
      if (!*argument || *end || ms < 0 || ms > SETTLE_MAX_MS) {
        std::fprintf(stderr, "%s: --scan-settle takes milliseconds from 0 to %d, not '%s'\n", program,
                     SETTLE_MAX_MS, argument);
        return false;
      }
      o.scan.settings.settle_ms = static_cast<int>(ms);
      return true;
    }
    case OPT_SCAN_HOLD:
      // Stored before it is checked: after a refusal the field holds -1.
      o.scan.settings.hold_s = seconds(argument, 0);
      if (o.scan.settings.hold_s >= 0) return true;
      std::fprintf(stderr, "%s: --scan-hold takes seconds from 0 to %g, not '%s'\n", program, SECONDS_MAX,
                   argument);
      return false;
    case OPT_PRIORITY_INTERVAL:
      o.scan.settings.priority_interval_s = seconds(argument, PRIORITY_INTERVAL_MIN);
      if (o.scan.settings.priority_interval_s >= 0) return true;
      std::fprintf(stderr, "%s: --priority-interval takes seconds from %g to %g, not '%s'\n", program,
                   PRIORITY_INTERVAL_MIN, SECONDS_MAX, argument);
      return false;
    case OPT_SEARCH: {
      char why[RANGE_MESSAGE];
      if (!parse_frequency_range(argument, &o.scan.range, why, sizeof why)) {
        std::fprintf(stderr, "%s: --search %s: %s\n", program, argument, why);
        return false;
      }
      // Set only once the range has parsed; scan_options_usable relies on it to know that a search
      // was given.
      o.scan.has_range = true;
      return true;
    }
    case OPT_AUTOSTORE:
      o.autostore = argument;
      return true;
    // No message here, unlike the other refusals: callers pick out the codes with is_scan_option
    // first.
    default:
      return false;
  }
}

// Runs after the last option, so their order is free: --autostore may come before its --search.
bool scan_options_usable(const channels::ChannelsOptions& o, const char* program) {
  if (o.scan.scan_at_start && o.list_count == 0 && !o.scan.has_range) {
    std::fprintf(stderr, "%s: --scan needs --channels FILE or --search LOW:HIGH\n", program);
    return false;
  }
  if (o.autostore && !o.scan.has_range) {
    std::fprintf(stderr, "%s: --autostore needs --search LOW:HIGH (the search finds what it stores)\n",
                 program);
    return false;
  }
  return true;
}

void scan_options_help(FILE* to) {
  std::fprintf(to,
               "Channel lists and scanning (docs/channel-lists.md):\n"
               "      --channels FILE   load a channel list, CHIRP or RadioReference CSV; repeat\n"
               "                        for more lists (banks 0, 1, ... in the order given);\n"
               "                        the C key shows them; a file is written only on a save\n"
               "      --scan            scan the lists (or search, with only --search) as soon\n"
               "                        as the receiver is found\n"
               "      --search LOW:HIGH[:STEP]\n"
               "                        the range to search, in MHz, STEP in kHz (default: the\n"
               "                        raster LOW is on), e.g. 144:148:12.5\n"
               "      --autostore FILE  keep each frequency the search finds as a channel of\n"
               "                        this CHIRP list, written on a save and at the end\n"
               "      --scan-settle MS  wait after each tune before the squelch is read\n"
               "                        (default %d)\n"
               "      --scan-hold SECONDS\n"
               "                        go on when the squelch has been closed this long on a\n"
               "                        channel the scan stopped on (default %g)\n"
               "      --priority-interval SECONDS\n"
               "                        look at the channels marked P this often (default %g)\n",
               SCAN_SETTLE_MS, SCAN_HOLD_S, PRIORITY_INTERVAL_S);
}

}  // namespace qvx
