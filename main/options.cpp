#include "main/options.h"

#include <getopt.h>

#include <cstdio>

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
               "  -h, --help            show this help and exit\n"
               "  -V, --version         show the version and exit\n",
               program_name);
}

int bad_usage() {
  std::fprintf(stderr, "Try '%s --help' for more information.\n", program_name);
  return 2;
}

constexpr option LONG_OPTIONS[] = {
    {"device", required_argument, nullptr, 'd'},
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
