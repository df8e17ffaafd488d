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
               "      --rigctld[=[ADDRESS:]PORT]\n"
               "                        serve Hamlib's rigctld protocol (default %s:%d;\n"
               "                        an IPv6 address in brackets: [::1]:%d)\n"
               "      --headless        no terminal: search and serve a DEVICE until SIGTERM;\n"
               "                        needs --rigctld (or --log)\n"
               "  -h, --help            show this help and exit\n"
               "  -V, --version         show the version and exit\n",
               program_name, rigctl::DEFAULT_ADDRESS, rigctl::DEFAULT_PORT, rigctl::DEFAULT_PORT);
}

// Long options without a short form.
enum : int {
  OPT_RIGCTLD = 0x100,
  OPT_HEADLESS,
};

int bad_usage() {
  std::fprintf(stderr, "Try '%s --help' for more information.\n", program_name);
  return 2;
}

bool set_rigctld(const char* value, Options& options) {
  options.rigctld = true;
  const char* why = nullptr;
  if (!value) {
    std::snprintf(options.rigctld_address.host, sizeof options.rigctld_address.host, "%s",
                  rigctl::DEFAULT_ADDRESS);
    options.rigctld_address.port = rigctl::DEFAULT_PORT;
    return true;
  }
  if (rigctl::parse_server_address(value, options.rigctld_address, &why)) return true;
  std::fprintf(stderr, "%s: --rigctld=%s: %s\n", program_name, value, why);
  return false;
}

// Without a screen the program needs a device to search on and something
// to do with the receiver.
bool headless_usable(const Options& options) {
  const char* missing = !options.device ? "a DEVICE" : !options.rigctld ? "--rigctld or --log" : nullptr;
  if (!missing) return true;
  std::fprintf(stderr, "%s: --headless needs %s\n", program_name, missing);
  return false;
}

constexpr option LONG_OPTIONS[] = {
    {"device", required_argument, nullptr, 'd'},      {"rigctld", optional_argument, nullptr, OPT_RIGCTLD},
    {"headless", no_argument, nullptr, OPT_HEADLESS}, {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},           {nullptr, 0, nullptr, 0},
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
      case OPT_RIGCTLD:
        if (!set_rigctld(optarg, options)) return bad_usage();
        break;
      case OPT_HEADLESS:
        options.headless = true;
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
  if (options.headless && !headless_usable(options)) return bad_usage();
  return -1;
}

}  // namespace qvx
