#include "main/options.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>

namespace qvx {
namespace {

const char* program_name = "quorvix";

void usage(FILE* to) {
  std::fprintf(to,
               "Usage: %s [OPTIONS] [DEVICE]\n"
               "Control panel for the Quorvix receiver on a serial line (9600 baud, 8N1).\n"
               "\n"
               "  -d, --device DEVICE   the serial device behind COM1; skips the title and\n"
               "                        the port dialog and searches on it at once\n"
               "      --log FILE        append a record of every transmission heard (time,\n"
               "                        frequency, mode, signal, CTCSS, DCS, LTR, DTMF) and\n"
               "                        of the program's events to FILE\n"
               "      --log-format FMT  csv (the default; a header line in a new file) or\n"
               "                        jsonl (one JSON object a line)\n"
               "      --alert REGEX     ring the bell and show the transmission on the notice\n"
               "                        line when its findings match REGEX, a POSIX extended\n"
               "                        expression (may be given several times); the text\n"
               "                        matched is like 'CTCSS=100.0 DCS=023 LTR=023 DTMF=911'\n"
               "  -h, --help            show this help and exit\n"
               "  -V, --version         show the version and exit\n",
               program_name);
}

int bad_usage() {
  std::fprintf(stderr, "Try '%s --help' for more information.\n", program_name);
  return 2;
}

enum { OPT_LOG = 256, OPT_LOG_FORMAT, OPT_ALERT };

constexpr option LONG_OPTIONS[] = {
    {"device", required_argument, nullptr, 'd'},
    {"log", required_argument, nullptr, OPT_LOG},
    {"log-format", required_argument, nullptr, OPT_LOG_FORMAT},
    {"alert", required_argument, nullptr, OPT_ALERT},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

int parse_options(int argc, char** argv, Options& options) {
  if (argc > 0 && argv[0] && *argv[0]) program_name = argv[0];
  opterr = 1;  // getopt_long names what is wrong, as "quorvix: ..."
  for (;;) {
    int c = getopt_long(argc, argv, "d:hV", LONG_OPTIONS, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'd':
        options.device = optarg;
        break;
      case OPT_LOG:
        // Standard output is the panel's terminal.
        if (std::strcmp(optarg, "-") == 0) {
          std::fprintf(stderr, "%s: --log: '-' (standard output) is the panel's terminal; name a file\n",
                       program_name);
          return bad_usage();
        }
        options.log = optarg;
        break;
      case OPT_LOG_FORMAT:
        if (std::strcmp(optarg, "csv") == 0) {
          options.log_format = LogFormat::csv;
        } else if (std::strcmp(optarg, "jsonl") == 0) {
          options.log_format = LogFormat::jsonl;
        } else {
          std::fprintf(stderr, "%s: --log-format: '%s' is neither csv nor jsonl\n", program_name, optarg);
          return bad_usage();
        }
        break;
      case OPT_ALERT:
        if (options.alert_count == MAX_ALERTS) {
          std::fprintf(stderr, "%s: --alert: at most %d patterns\n", program_name, MAX_ALERTS);
          return bad_usage();
        }
        options.alerts[options.alert_count++] = optarg;
        break;
      case 'h':
        usage(stdout);
        return 0;
      case 'V':
        std::printf("quorvix %s\n", QVX_VERSION);
        return 0;
      default:
        return bad_usage();
    }
  }
  if (optind < argc && !options.device) options.device = argv[optind++];
  if (optind < argc) {
    std::fprintf(stderr, "%s: unexpected argument '%s'\n", program_name, argv[optind]);
    return bad_usage();
  }
  return -1;
}

}  // namespace qvx
