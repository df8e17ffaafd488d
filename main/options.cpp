#include "main/options.h"

#include <getopt.h>
#include <limits.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/panel_keys.h"
#include "main/scan_options.h"
#include "main/settings_file.h"
#include "platform/platform.h"
#include "web/web_part.h"

namespace qvx {
namespace {

// The one name in every message, whatever path the program was started by.
constexpr char PROGRAM[] = "quorvix";
// The head of the messages an option's check writes: the program's name,
// or while the settings file is read, that with the file and the line
// ("quorvix: /home/op/.config/quorvix/quorvix.conf:3").
const char* program_name = PROGRAM;
char file_place[PATH_MAX + 64];

// The settings file this run reads ("" for none): --config FILE, else the
// place the XDG base directories give it.
char settings_path[PATH_MAX];
bool settings_required = false;  // named by --config: it must be there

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
               "      --com1 DEVICE .. --com4 DEVICE\n"
               "                        the device behind COM1 to COM4 of the port dialog (as\n"
               "                        QUORVIX_COM1..4, which it overrides)\n"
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
               "                        in a browser (default %s:%d); beyond\n"
               "                        loopback it needs --web-password-file\n"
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
               "      --trace FILE      write every frame to and from the receiver, decoded,\n"
               "                        every network line and what the link finds to FILE\n"
               "                        ('-': standard error), timed to the microsecond\n"
               "      --config FILE     read the settings from FILE\n"
               "      --no-config       read no settings file\n"
               "  -h, --help            show this help and exit\n"
               "  -V, --version         show the version and exit\n"
               "\n",
               PROGRAM, rigctl::DEFAULT_ADDRESS, rigctl::DEFAULT_PORT, rigctl::DEFAULT_PORT, NET_MAX_CLIENTS,
               rigctl::CLIENTS_DEFAULT, rigctl::IDLE_SECONDS, web::DEFAULT_ADDRESS, web::DEFAULT_PORT);
  scan_options_help(to);
  std::fprintf(to,
               "\n"
               "%s"
               "\n"
               "Settings file: %s\n"
               "  the long options as 'key = value' lines (device = /dev/ttyUSB0,\n"
               "  rigctld = 4533, headless = yes, alert = DTMF=911 ...); the command line\n"
               "  overrides them\n"
               "\n"
               "Settings (environment):\n"
               "  QUORVIX_COM1..4      the device behind each COM port (default /dev/ttyS0..3)\n"
               "  QUORVIX_ACCESS_CODE  access code of the command-set switch, ten hex digits\n"
               "  ESCDELAY             milliseconds to wait for a lone Escape (default 25)\n"
               "  NO_COLOR             any value: no colours, drawn as on a terminal without\n"
               "\n"
               "Exit status: 0 done, 1 the terminal cannot run the panel, the server cannot\n"
               "listen or an answer cannot be written, 2 bad usage or setting\n",
               keys, *settings_path ? settings_path : "none (--no-config, or no HOME)");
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
  OPT_COM1,
  OPT_COM2,
  OPT_COM3,
  OPT_COM4,
  OPT_TRACE,
  OPT_CONFIG,
  OPT_NO_CONFIG,
  OPT_WEB,
  OPT_WEB_PASSWORD_FILE,
  OPT_WEB_CERT,
  OPT_WEB_KEY,
};
// The band scope's.
enum { OPT_SWEEP = 320, OPT_SWEEP_OUT };

// The value is null when --rigctld stands alone. getopt_long takes an optional argument only when
// it is joined with '=', so in "--rigctld 5000" the 5000 is a positional argument and ends up as
// the device.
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

bool all_digits(const char* text) { return *text && std::strspn(text, "0123456789") == std::strlen(text); }

// A DEVICE of digits alone that names no file is a number that lost its
// option: a port for --rigctld given as a word of its own (--rigctld 4533,
// where the value needs the '='), or a COM port's. A device that is there
// but is no serial device (/dev/null, a file, a folder) would be searched
// on for ever, so both are refused as tio and picocom refuse them.
bool device_usable(const char* name) {
  DeviceCheck found = check_device(name);
  if (found == DeviceCheck::missing && all_digits(name)) {
    long n = std::strtol(name, nullptr, 10);
    if (std::strlen(name) == 1 && n >= 1 && n <= COM_PORTS)
      std::fprintf(stderr, "%s: '%s' is no device; did you mean --com %s?\n", program_name, name, name);
    else
      std::fprintf(stderr, "%s: '%s' is no device; did you mean --rigctld=%s?\n", program_name, name, name);
    return false;
  }
  if (found != DeviceCheck::not_serial) return true;
  std::fprintf(stderr,
               "%s: '%s' is not a serial device; name the receiver's serial device; %s --list-ports lists "
               "them\n",
               program_name, name, PROGRAM);
  return false;
}

constexpr option LONG_OPTIONS[] = {
    {"device", required_argument, nullptr, 'd'},
    {"com", required_argument, nullptr, OPT_COM},
    {"com1", required_argument, nullptr, OPT_COM1},
    {"com2", required_argument, nullptr, OPT_COM2},
    {"com3", required_argument, nullptr, OPT_COM3},
    {"com4", required_argument, nullptr, OPT_COM4},
    {"list-ports", no_argument, nullptr, 'l'},
    {"log", required_argument, nullptr, OPT_LOG},
    {"log-format", required_argument, nullptr, OPT_LOG_FORMAT},
    {"alert", required_argument, nullptr, OPT_ALERT},
    {"rigctld", optional_argument, nullptr, OPT_RIGCTLD},
    {"rigctld-clients", required_argument, nullptr, OPT_RIGCTLD_CLIENTS},
    {"headless", no_argument, nullptr, OPT_HEADLESS},
    {"trace", required_argument, nullptr, OPT_TRACE},
    {"config", required_argument, nullptr, OPT_CONFIG},
    {"no-config", no_argument, nullptr, OPT_NO_CONFIG},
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
constexpr char SHORT_OPTIONS[] = "d:lhV";

// What the command line is about before anything is taken from it: the
// options it gives, and the answers and the settings file it asks for.
struct Asked {
  static constexpr int CODES = 1024;  // above every option's code
  bool given[CODES] = {};
  bool help = false;
  bool version = false;
  const char* config = nullptr;
  bool no_config = false;
};

// The options that act on the command line alone rather than set
// anything: no settings file gives them.
bool command_line_only(int code) {
  return code == 'h' || code == 'V' || code == 'l' || code == OPT_CONFIG || code == OPT_NO_CONFIG;
}

// The port to search on is one choice, made by a device or by --com: the
// command line's either way replaces the settings file's.
int choice_of(int code) { return code == OPT_COM ? 'd' : code; }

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

// One option and its value (getopt's optarg, which the settings file sets
// as getopt does) into `options`. Returns -1 to go on, or 2 for bad usage
// with the message written.
int take_option(int c, Options& options) {
  if (is_scan_option(c))
    return take_scan_option(c, optarg, options.channels, program_name) ? -1 : bad_usage();
  switch (c) {
    case 'd':
      if (!device_usable(optarg)) return bad_usage();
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
    case OPT_COM:
      options.com = number_up_to(optarg, COM_PORTS);
      if (!options.com) return bad_usage("--com takes a port number from 1 to 4, not", optarg);
      break;
    case OPT_COM1:
    case OPT_COM2:
    case OPT_COM3:
    case OPT_COM4:
      options.com_devices[c - OPT_COM1] = optarg;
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
    case OPT_TRACE:
      options.trace = optarg;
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
    case OPT_SWEEP:
    case OPT_SWEEP_OUT:
      if (!take_sweep_option(c, optarg, options)) return bad_usage();
      break;
    case 'h':  // answered before anything is taken (ask)
    case 'V':
    case OPT_CONFIG:
    case OPT_NO_CONFIG:
      break;
    default:
      return bad_usage();
  }
  return -1;
}

// ---- The command line ----

// getopt's own messages ("quorvix: unrecognized option '--bogus'") name
// argv[0]: the program's one name stands there while it reads.
struct NamedArgs {
  char** argv;
  char* invoked;
  explicit NamedArgs(char** a) : argv(a), invoked(a[0]) { argv[0] = const_cast<char*>(PROGRAM); }
  ~NamedArgs() { argv[0] = invoked; }
  NamedArgs(const NamedArgs&) = delete;
  NamedArgs& operator=(const NamedArgs&) = delete;
};

// Reads the command line for what it gives, without taking any of it yet.
// Returns -1 to go on, or 2 with getopt's message written.
int ask(int argc, char** argv, Asked& asked) {
  opterr = 1;
  optind = 0;  // getopt starts afresh (a test parses many command lines)
  for (int c; (c = getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS, nullptr)) != -1;) {
    if (c == '?' || c == ':') return bad_usage();
    if (c >= 0 && c < Asked::CODES) asked.given[choice_of(c)] = true;
    if (c == 'h') asked.help = true;
    if (c == 'V') asked.version = true;
    if (c == OPT_CONFIG) asked.config = optarg;
    if (c == OPT_NO_CONFIG) asked.no_config = true;
  }
  if (optind < argc) asked.given['d'] = true;  // the DEVICE
  if (asked.config && asked.no_config) {
    std::fprintf(stderr, "%s: --config and --no-config exclude each other\n", program_name);
    return bad_usage();
  }
  return -1;
}

// Takes the command line into `options`, after the settings file.
int take_command_line(int argc, char** argv, Options& options) {
  opterr = 0;  // ask() has said all there is to say about its form
  optind = 0;
  for (int c; (c = getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS, nullptr)) != -1;) {
    int status = take_option(c, options);
    if (status >= 0) return status;
  }
  if (optind < argc && !options.device_path) {
    if (!device_usable(argv[optind])) return bad_usage();
    options.device_path = argv[optind++];
  }
  if (optind < argc) return bad_usage("unexpected argument", argv[optind]);
  return -1;
}

// ---- The settings file ----

// Where it is: --config's FILE, else $XDG_CONFIG_HOME/quorvix/quorvix.conf
// (an absolute XDG_CONFIG_HOME only, as the XDG base directories say),
// else ~/.config/quorvix/quorvix.conf.
void find_settings(const Asked& asked) {
  settings_path[0] = '\0';
  settings_required = asked.config != nullptr;
  if (asked.no_config) return;
  if (asked.config) {
    std::snprintf(settings_path, sizeof settings_path, "%s", asked.config);
    return;
  }
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (xdg && xdg[0] == '/')
    std::snprintf(settings_path, sizeof settings_path, "%s/quorvix/quorvix.conf", xdg);
  else if (home && *home)
    std::snprintf(settings_path, sizeof settings_path, "%s/.config/quorvix/quorvix.conf", home);
}

// The file's values outlive its reading: they are the options of the run.
constexpr size_t SETTINGS_MOST = 65536;
char file_text[SETTINGS_MOST];
char kept_values[SETTINGS_MOST];
size_t kept_used = 0;

char* keep(const char* value) {
  size_t n = std::strlen(value) + 1;
  if (n > sizeof kept_values - kept_used) return nullptr;  // never: the values are less than the file
  char* at = kept_values + kept_used;
  std::memcpy(at, value, n);
  kept_used += n;
  return at;
}

struct FileReading {
  const Asked* asked;
  Options* options;
  int status;  // -1 while every line is taken, else the exit status
};

// yes/no and their like for an option that takes no value; -1: neither.
int truth(const char* value) {
  for (const char* yes : {"yes", "true", "on", "1"})
    if (std::strcmp(value, yes) == 0) return 1;
  for (const char* no : {"no", "false", "off", "0"})
    if (std::strcmp(value, no) == 0) return 0;
  return -1;
}

const option* option_named(const char* key) {
  for (const option* o = LONG_OPTIONS; o->name; ++o)
    if (std::strcmp(o->name, key) == 0) return o;
  return nullptr;
}

// The value as getopt would give it, in optarg; `wanted` false for an
// option switched off ("headless = no"). False, with the message written,
// for a value the option cannot have.
bool value_for(const option& o, const char* value, bool* wanted) {
  optarg = nullptr;
  *wanted = true;
  int t = truth(value);
  if (o.has_arg == required_argument || (o.has_arg == optional_argument && *value && t < 0)) {
    if (!*value) {
      std::fprintf(stderr, "%s: %s needs a value\n", program_name, o.name);
      return false;
    }
    optarg = keep(value);  // rigctld = 4533 as --rigctld=4533
    return true;
  }
  if (o.has_arg == optional_argument && !*value) return true;  // rigctld = as --rigctld
  if (t < 0) {
    std::fprintf(stderr, "%s: %s takes yes or no, not '%s'\n", program_name, o.name, value);
    return false;
  }
  *wanted = t == 1;
  return true;
}

// One key of the file, taken as its long option is: into the run's options,
// unless the command line gives that option (or the environment its
// value), and then into a copy, so that its value is checked all the same.
int take_key(const FileReading& r, const char* key, const char* value) {
  const option* o = option_named(key);
  if (!o) {
    std::fprintf(stderr, "%s: unknown key '%s'; the keys are the long options (%s --help)\n", program_name,
                 key, PROGRAM);
    return bad_usage();
  }
  if (command_line_only(o->val)) {
    std::fprintf(stderr, "%s: '%s' is no setting; give --%s on the command line\n", program_name, key, key);
    return bad_usage();
  }
  bool wanted = false;
  if (!value_for(*o, value, &wanted)) return bad_usage();
  if (!wanted) return -1;
  bool overridden = r.asked->given[choice_of(o->val)];
  if (o->val >= OPT_COM1 && o->val <= OPT_COM4) {
    char variable[] = "QUORVIX_COM1";
    variable[sizeof variable - 2] = static_cast<char>('1' + (o->val - OPT_COM1));
    const char* set = std::getenv(variable);
    overridden = overridden || (set && *set);
  }
  static Options checked;
  if (overridden) checked = {};
  return take_option(o->val, overridden ? checked : *r.options);
}

bool take_line(void* context, int line, const char* key, const char* value) {
  auto& r = *static_cast<FileReading*>(context);
  std::snprintf(file_place, sizeof file_place, "%s: %s:%d", PROGRAM, settings_path, line);
  program_name = file_place;
  r.status = take_key(r, key, value);
  program_name = PROGRAM;
  return r.status < 0;
}

// Reads the settings file into `options`. Returns -1 to go on (also when
// the file of the usual place is not there), or 2 with the message written.
int read_settings(const Asked& asked, Options& options) {
  if (!*settings_path || (!settings_required && !file_exists(settings_path))) return -1;
  const char* why = nullptr;
  int64_t size = 0;
  int handle = file_open_read(settings_path, &size, &why);
  bool read =
      handle >= 0 && size < static_cast<int64_t>(SETTINGS_MOST) && file_read(handle, file_text, size, &why);
  if (handle >= 0) file_close(handle);
  if (handle >= 0 && size >= static_cast<int64_t>(SETTINGS_MOST)) why = "too large for a settings file";
  if (!read) {
    std::fprintf(stderr, "%s: %s: %s\n", PROGRAM, settings_path, why);
    return bad_usage();
  }
  FileReading r{&asked, &options, -1};
  char bad[128];
  int line = parse_settings({file_text, static_cast<size_t>(size)}, take_line, &r, bad, sizeof bad);
  if (line == 0) return -1;
  if (*bad) {
    std::fprintf(stderr, "%s: %s:%d: %s\n", PROGRAM, settings_path, line, bad);
    return bad_usage();
  }
  return r.status;
}

// The choices that hang together, once both the file and the command line
// are in.
int check_together(const Options& options) {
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

}  // namespace

int point_to_help() {
  std::fprintf(stderr, "Try '%s --help' for more information.\n", PROGRAM);
  return 2;
}

int parse_options(int argc, char** argv, Options& options) {
  if (argc < 1 || !argv[0]) return -1;
  NamedArgs named(argv);
  program_name = PROGRAM;
  kept_used = 0;
  Asked asked;
  int status = ask(argc, argv, asked);
  if (status >= 0) return status;
  find_settings(asked);
  if (asked.help) {
    usage(stdout);
    return 0;
  }
  if (asked.version) {
    std::printf("%s %s\n", PROGRAM, QVX_VERSION);
    return 0;
  }
  status = read_settings(asked, options);
  if (status >= 0) return status;
  status = take_command_line(argc, argv, options);
  if (status >= 0) return status;
  return check_together(options);
}

}  // namespace qvx
