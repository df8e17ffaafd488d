#include "main/options.h"

#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/panel_keys.h"
#include "main/scan_options.h"
#include "platform/platform.h"
#include "web/web_part.h"

namespace qvx {
namespace {

const char* program_name = "quorvix";

void usage(FILE* to) {
  char keys[2048];
  key_summary(keys, sizeof keys, 80);
  std::fprintf(to,
               "Usage: %s [OPTIONS] [DEVICE]\n"
               "Control panel for the Quorvix receiver on a serial line (9600 baud, 8N1).\n"
               "Without DEVICE or --com it starts at the title screen and asks for the port.\n"
               "\n"
               "  -d, --device DEVICE   the serial device behind COM1 for this run (a path, or a\n"
               "                        name in /dev or /dev/serial/by-id); skips the title and\n"
               "                        the port dialog and searches on it at once\n"
               "      --com N           the same for the device mapped to COM N (1-4)\n"
               "  -l, --list-ports      list the serial devices and the COM1-4 mapping\n"
               "      --log FILE        append a record of every transmission heard (time,\n"
               "                        frequency, mode, signal, CTCSS, DCS, LTR, DTMF) and\n"
               "                        of the program's events to FILE\n"
               "      --log-format FMT  csv (the default; a header line in a new file) or\n"
               "                        jsonl (one JSON object a line)\n"
               "      --alert REGEX     ring the bell and show the transmission on the notice\n"
               "                        line when its findings match REGEX, a POSIX extended\n"
               "                        expression (may be given several times); the text\n"
               "                        matched is like 'CTCSS=100.0 DCS=023 LTR=023 DTMF=911'\n"
               "      --rigctld[=[ADDRESS:]PORT]\n"
               "                        serve Hamlib's rigctld protocol (default %s:%d;\n"
               "                        an IPv6 address in brackets: [::1]:%d)\n"
               "      --rigctld-clients N\n"
               "                        serve up to N clients at once (1-%d, default %d);\n"
               "                        when all places are taken, the client idle longest\n"
               "                        (%d s at least) is closed for a new one\n"
               "      --web[=[ADDRESS:]PORT]\n"
               "                        serve the web panel, the receiver's state and controls\n"
               "                        in a browser (default %s:%d); beyond loopback it\n"
               "                        needs --web-password-file\n"
               "      --web-password-file FILE\n"
               "                        the page's password: the one line of FILE, which\n"
               "                        others than its owner and group may not read\n"
               "      --web-cert FILE --web-key FILE\n"
               "                        serve the page over HTTPS with this certificate and\n"
               "                        key (PEM files)\n"
               "      --headless        no terminal: search on the DEVICE (or --com N) and\n"
               "                        serve it until SIGTERM; needs --rigctld, --web, --log\n"
               "                        or --sweep with --sweep-out\n"
               "      --sweep LOW:HIGH[:STEP]\n"
               "                        open the band scope at once on LOW to HIGH MHz in\n"
               "                        steps of STEP kHz (default: the finest raster step\n"
               "                        LOW lies on), e.g. 144:148 or 460:470:12.5\n"
               "      --sweep-out FILE  append every sweep of the band scope to FILE as CSV\n"
               "                        (time,frequency_hz,dbm; a header line in a new file)\n"
               "  -h, --help            show this help and exit\n"
               "  -V, --version         show the version and exit\n"
               "\n",
               program_name, rigctl::DEFAULT_ADDRESS, rigctl::DEFAULT_PORT, rigctl::DEFAULT_PORT,
               NET_MAX_CLIENTS, rigctl::CLIENTS_DEFAULT, rigctl::IDLE_SECONDS, web::DEFAULT_ADDRESS,
               web::DEFAULT_PORT);
  scan_options_help(to);
  std::fprintf(to,
               "\n"
               "%s"
               "\n"
               "Settings (environment):\n"
               "  QUORVIX_COM1..4      the device behind each COM port (default /dev/ttyS0..3)\n"
               "  QUORVIX_ACCESS_CODE  access code of the command-set switch, ten hex digits\n"
               "  ESCDELAY             milliseconds to wait for a lone Escape (default 25)\n"
               "\n"
               "Exit status: 0 done, 1 the terminal cannot run the panel, the server cannot\n"
               "listen or an answer cannot be written, 2 bad usage or setting\n",
               keys);
}

int bad_usage() { return point_to_help(); }

int bad_usage(const char* what, const char* arg) {
  std::fprintf(stderr, "%s: %s '%s'\n", program_name, what, arg);
  return bad_usage();
}

// Long options without a short form.
enum {
  OPT_COM = 256,
  OPT_LOG,
  OPT_LOG_FORMAT,
  OPT_ALERT,
  OPT_RIGCTLD,
  OPT_RIGCTLD_CLIENTS,
  OPT_HEADLESS,
  OPT_WEB,
  OPT_WEB_PASSWORD_FILE,
  OPT_WEB_CERT,
  OPT_WEB_KEY,
};
// The band scope's.
enum { OPT_SWEEP = 320, OPT_SWEEP_OUT };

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

bool set_web(const char* value, Options& options) {
  options.web = true;
  const char* why = nullptr;
  if (!value) {
    std::snprintf(options.web_address.host, sizeof options.web_address.host, "%s", web::DEFAULT_ADDRESS);
    options.web_address.port = web::DEFAULT_PORT;
    return true;
  }
  if (rigctl::parse_server_address(value, options.web_address, &why)) return true;
  std::fprintf(stderr, "%s: --web=%s: %s\n", program_name, value, why);
  return false;
}

// The password, the certificate and the key are the web panel's; a
// certificate is nothing without its key.
bool web_options_usable(const Options& options) {
  const char* lone = options.web_password_file ? "--web-password-file"
                     : options.web_cert        ? "--web-cert"
                     : options.web_key         ? "--web-key"
                                               : nullptr;
  if (lone && !options.web) {
    std::fprintf(stderr, "%s: %s needs --web\n", program_name, lone);
    return false;
  }
  if (!options.web_cert != !options.web_key) {
    std::fprintf(stderr, "%s: --web-cert and --web-key go together: HTTPS needs both\n", program_name);
    return false;
  }
  return true;
}

// Without a screen the program needs a device to search on and something
// to do with the receiver.
bool headless_usable(const Options& options) {
  bool sweeps = options.sweep && options.sweep_out;
  const char* missing = !options.device_path && !options.com  ? "a DEVICE or --com N"
                        : options.sweep && !options.sweep_out ? "--sweep-out FILE with --sweep"
                        : options.sweep_out && !options.sweep ? "--sweep with --sweep-out"
                        : !options.rigctld && !options.log && !options.web && !sweeps
                            ? "--rigctld, --web or --log, or --sweep with --sweep-out"
                            : nullptr;
  if (!missing) return true;
  std::fprintf(stderr, "%s: --headless needs %s\n", program_name, missing);
  return false;
}

constexpr option LONG_OPTIONS[] = {
    {"device", required_argument, nullptr, 'd'},
    {"com", required_argument, nullptr, OPT_COM},
    {"list-ports", no_argument, nullptr, 'l'},
    {"log", required_argument, nullptr, OPT_LOG},
    {"log-format", required_argument, nullptr, OPT_LOG_FORMAT},
    {"alert", required_argument, nullptr, OPT_ALERT},
    {"rigctld", optional_argument, nullptr, OPT_RIGCTLD},
    {"rigctld-clients", required_argument, nullptr, OPT_RIGCTLD_CLIENTS},
    {"headless", no_argument, nullptr, OPT_HEADLESS},
    {"web", optional_argument, nullptr, OPT_WEB},
    {"web-password-file", required_argument, nullptr, OPT_WEB_PASSWORD_FILE},
    {"web-cert", required_argument, nullptr, OPT_WEB_CERT},
    {"web-key", required_argument, nullptr, OPT_WEB_KEY},
    // Channel lists and scanning (main/scan_options.h)
    {"channels", required_argument, nullptr, OPT_CHANNELS},
    {"scan", no_argument, nullptr, OPT_SCAN},
    {"scan-settle", required_argument, nullptr, OPT_SCAN_SETTLE},
    {"scan-hold", required_argument, nullptr, OPT_SCAN_HOLD},
    {"priority-interval", required_argument, nullptr, OPT_PRIORITY_INTERVAL},
    {"search", required_argument, nullptr, OPT_SEARCH},
    {"autostore", required_argument, nullptr, OPT_AUTOSTORE},
    {"sweep", required_argument, nullptr, OPT_SWEEP},
    {"sweep-out", required_argument, nullptr, OPT_SWEEP_OUT},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// 1 to `top`, or 0 for anything else.
int number_up_to(const char* text, int top) {
  char* end = nullptr;
  long n = std::strtol(text, &end, 10);
  return *text && !*end && n >= 1 && n <= top ? static_cast<int>(n) : 0;
}

// --sweep and --sweep-out; false after saying what is wrong.
bool take_sweep_option(int option, const char* value, Options& options) {
  if (option == OPT_SWEEP_OUT) {
    if (std::strcmp(value, "-") == 0) {
      std::fprintf(stderr, "%s: --sweep-out: '-' (standard output) is the panel's terminal; name a file\n",
                   program_name);
      return false;
    }
    options.sweep_out = value;
    return true;
  }
  char why[RANGE_MESSAGE];
  if (!parse_frequency_range(value, &options.sweep_range, why, sizeof why)) {
    std::fprintf(stderr, "%s: --sweep '%s': %s\n", program_name, value, why);
    return false;
  }
  options.sweep = true;
  return true;
}

}  // namespace

int point_to_help() {
  std::fprintf(stderr, "Try '%s --help' for more information.\n", program_name);
  return 2;
}

int parse_options(int argc, char** argv, Options& options) {
  if (argc > 0 && argv[0] && *argv[0]) program_name = argv[0];
  opterr = 1;  // getopt_long names what is wrong, as "quorvix: ..."
  optind = 1;
  for (;;) {
    int c = getopt_long(argc, argv, "d:lhV", LONG_OPTIONS, nullptr);
    if (c == -1) break;
    if (is_scan_option(c)) {
      if (!take_scan_option(c, optarg, options.channels, program_name)) return bad_usage();
      continue;
    }
    switch (c) {
      case 'd':
        options.device_path = optarg;
        break;
      case OPT_RIGCTLD:
        if (!set_rigctld(optarg, options)) return bad_usage();
        break;
      case OPT_RIGCTLD_CLIENTS:
        options.rigctld_clients = number_up_to(optarg, NET_MAX_CLIENTS);
        if (!options.rigctld_clients) {
          std::fprintf(stderr, "%s: --rigctld-clients takes a number from 1 to %d, not '%s'\n", program_name,
                       NET_MAX_CLIENTS, optarg);
          return bad_usage();
        }
        break;
      case OPT_HEADLESS:
        options.headless = true;
        break;
      case OPT_WEB:
        if (!set_web(optarg, options)) return bad_usage();
        break;
      case OPT_WEB_PASSWORD_FILE:
        options.web_password_file = optarg;
        break;
      case OPT_WEB_CERT:
        options.web_cert = optarg;
        break;
      case OPT_WEB_KEY:
        options.web_key = optarg;
        break;
      case OPT_COM:
        options.com = number_up_to(optarg, COM_PORTS);
        if (!options.com) return bad_usage("--com takes a port number from 1 to 4, not", optarg);
        break;
      case 'l':
        options.list_ports = true;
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
          return bad_usage("--log-format takes csv or jsonl, not", optarg);
        }
        break;
      case OPT_ALERT:
        if (options.alert_count == MAX_ALERTS) {
          std::fprintf(stderr, "%s: --alert: at most %d patterns\n", program_name, MAX_ALERTS);
          return bad_usage();
        }
        options.alerts[options.alert_count++] = optarg;
        break;
      case OPT_SWEEP:
      case OPT_SWEEP_OUT:
        if (!take_sweep_option(c, optarg, options)) return bad_usage();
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
  if (optind < argc && !options.device_path) options.device_path = argv[optind++];
  if (optind < argc) return bad_usage("unexpected argument", argv[optind]);
  if (options.device_path && options.com)
    return bad_usage("--com and a device exclude each other:", options.device_path);
  if (options.headless && !headless_usable(options)) return bad_usage();
  if (!web_options_usable(options)) return bad_usage();
  if (!scan_options_usable(options.channels, program_name)) return bad_usage();
  if (options.rigctld_clients && !options.rigctld) {
    std::fprintf(stderr, "%s: --rigctld-clients needs --rigctld\n", program_name);
    return bad_usage();
  }
  return -1;
}

}  // namespace qvx
