// quorvix-sim: the receiver (and its Tallymeter accessory) on a
// pseudo-terminal or a serial device, for running and testing the control
// program without hardware.
#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "sim/control_input.h"
#include "sim/engine.h"
#include "sim/station_file.h"
#include "sim/trace.h"

namespace {

using namespace qvx::sim;

const char* USAGE =
    "Usage: quorvix-sim [OPTION]...\n"
    "Plays the Quorvix receiver (bus address 80) and the Tallymeter accessory (90)\n"
    "on one serial line at 9600 baud, 8N1. By default the line is a new\n"
    "pseudo-terminal whose path is printed as the first line on stdout:\n"
    "\"pty /dev/pts/N\". Control commands are read from stdin, one per line, when\n"
    "stdin is not a terminal (a pipe, a file) or with --stdin-control; so started\n"
    "with & from an interactive shell it runs on without being stopped. End of\n"
    "input on stdin is not an end of the simulator.\n"
    "\n"
    "Line:\n"
    "  --link PATH           also make a symlink PATH to the pseudo-terminal (an\n"
    "                        existing symlink is replaced); removed at exit\n"
    "  --device PATH         use this serial device instead of a pseudo-terminal\n"
    "                        (raw, 9600 8N1); the first line is then \"device PATH\"\n"
    "  --turnaround MS       pause from a request's last byte to the reply\n"
    "                        (default 2, max 100)\n"
    "  --control PATH        also read control commands from the FIFO PATH (made\n"
    "                        if missing, and then removed at exit); answers go to\n"
    "                        stdout\n"
    "  --stdin-control       read control commands from stdin even when it is a\n"
    "                        terminal\n"
    "  --trace FILE          write every frame both ways with its decoding; - for\n"
    "                        stderr\n"
    "\n"
    "Receiver:\n"
    "  --scenario quiet|lively|band\n"
    "                        what the receiver hears (default quiet: nothing);\n"
    "                        lively: transmissions opening the squelch, signal,\n"
    "                        CTCSS, DCS/LTR, DTMF, wherever it is tuned; band:\n"
    "                        stations on their own frequencies in a few bands\n"
    "  --stations FILE       the band model with the stations of FILE instead of\n"
    "                        the built-in band (format below)\n"
    "  --settle MS           band model: how long the squelch, signal and decoders\n"
    "                        still show the frequency before a tune (default 5,\n"
    "                        max 1000)\n"
    "  --seed N              seed of the lively and band schedules and of the\n"
    "                        noise (default 1)\n"
    "  --cellular            the unit tunes the cellular bands 824-849 and 869-894\n"
    "                        MHz\n"
    "  --no-cellular         it does not (the default)\n"
    "  --firmware X.Y        firmware version in the identity reply (default 2.4)\n"
    "  --memory-zero-empty   memory channel 0 holds no frequency\n"
    "  --emulation           start in the KT418 emulation command set\n"
    "  --no-tallymeter       no accessory at address 90\n"
    "  The access code of the command-set switch is QUORVIX_ACCESS_CODE (ten hex\n"
    "  digits, the five bytes in order; default 4B54343138, \"KT418\"), the same\n"
    "  setting as the program's.\n"
    "\n"
    "Faults (also as control commands, below):\n"
    "  --refuse CMD[:N]      refuse requests starting with hex CMD, N times\n"
    "                        (default always); repeatable, e.g. --refuse 7F05:3\n"
    "  --invalid             reads answer digits above 9 and unlisted codes\n"
    "  --silent              answer nothing\n"
    "  --silent-after S      answer nothing from S seconds after start\n"
    "  --echo                echo every byte the program sends\n"
    "  --noise               random bytes between frames\n"
    "  --answer-twice        every reply goes out twice\n"
    "  --answer-late         each request gets the reply to the one before\n"
    "  --identity XYZ        answer the identity query with XYZ\n"
    "  --dtmf-flood          a DTMF digit waits in every status\n"
    "  -h, --help            this text\n"
    "  -V, --version         the version\n"
    "\n"
    "A stations file holds one station a line ('#' starts a comment):\n"
    "  FREQ_MHZ DBM [mode=NFM|WFM|AM] [tone=HZ|dcs=CODE|ltr=A,GG,HH,III,FF]\n"
    "      [dtmf=DIGITS] [on=SECONDS off=SECONDS|silent]\n"
    "for example \"146.61 -70 tone=88.5 on=8 off=25\": without on= and off= a\n"
    "station is always on the air, silent ones only when keyed (quorvix-sim(1)).\n"
    "\n"
    "A signal whose default ends a process ends the simulator the same way, once\n"
    "the --link symlink and the --control FIFO it made are removed. A control line\n"
    "longer than 4096 bytes is dropped whole and answered \"error: line too long\n"
    "...\"; control bytes that an answer repeats are written as \\xNN, so that every\n"
    "answer is one line.\n"
    "\n";

// The handler does nothing but store the number; the event loop tests it and cleans up outside the
// handler. If several signals come in, the last one stored decides how the process ends.
volatile std::sig_atomic_t stop_signal = 0;
void on_signal(int sig) { stop_signal = sig; }

// What the simulator made in the file system and must take away on every
// way out; fixed buffers, as a crash handler reads them.
char made_link[4096];
char made_fifo[4096];

// A path that does not fit is stored as empty, not cut short, because a shortened path could name
// some other file and remove_made() would then unlink that.
void remember(char (&slot)[4096], const std::string& path) {
  std::snprintf(slot, sizeof slot, "%s", path.size() < sizeof slot ? path.c_str() : "");
}

// Only unlink and stores: safe in a signal handler.
void remove_made() {
  // An empty buffer means there is nothing to take away. Clearing both afterwards makes a second
  // call harmless, for instance when a crash follows the normal clean-up.
  if (made_link[0]) unlink(made_link);
  if (made_fifo[0]) unlink(made_fifo);
  made_link[0] = made_fifo[0] = '\0';
}

// Signals sent from outside end the event loop; those raised by a fault of
// the simulator itself cannot wait for it. Either way the signal is raised
// again at the end, so that the exit status tells why.
constexpr int STOP_SIGNALS[] = {SIGINT,    SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGXCPU, SIGXFSZ, SIGSTKFLT};
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP};
// The actions in force before ours, at the same index as in CRASH_SIGNALS, for on_crash() to put
// back.
struct sigaction before_crash[std::size(CRASH_SIGNALS)];

// Cleans up at once, as the event loop may never run again, then restores the earlier action and
// raises the signal anew. Without restoring it first, raise() would enter this handler again and
// again.
void on_crash(int sig) {
  remove_made();
  for (size_t i = 0; i < std::size(CRASH_SIGNALS); ++i)
    if (CRASH_SIGNALS[i] == sig) sigaction(sig, &before_crash[i], nullptr);
  raise(sig);
}

// Blocked but while waiting in ppoll, so that none is missed.
sigset_t install_signals() {
  sigset_t stop;
  sigemptyset(&stop);
  // Gives the signal its handler and also adds it to the set that main blocks. Doing both in one
  // place keeps a signal from having a handler but no block, when it could arrive just before the
  // wait and go unnoticed.
  auto catch_stop = [&](int sig) {
    sigaddset(&stop, sig);
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigaction(sig, &sa, nullptr);
  };
  for (int sig : STOP_SIGNALS) catch_stop(sig);
  // The real-time signals have a loop of their own because glibc works out SIGRTMIN and SIGRTMAX
  // at run time, so they cannot stand in the constexpr list.
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) catch_stop(sig);
  // These are not added to the returned set. A fault raised by the running code cannot wait until
  // ppoll, and Linux kills a process whose fault signal is blocked without calling the handler.
  for (size_t i = 0; i < std::size(CRASH_SIGNALS); ++i) {
    struct sigaction sa {};
    sa.sa_handler = on_crash;
    // Leaves the signal unblocked inside its own handler, so that the raise() in on_crash() takes
    // effect there and then.
    sa.sa_flags = SA_NODEFER;
    sigaction(CRASH_SIGNALS[i], &sa, &before_crash[i]);
  }
  return stop;
}

// Main has the stop signals blocked, so the default action is restored first and the signal then
// unblocked; otherwise raise() would only leave it pending. The parent then sees a death by that
// signal. Should the process survive, it exits with the number a shell would show, such as 143 for
// SIGTERM (128 + 15).
[[noreturn]] void end_by_signal(int sig) {
  std::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

double monotonic_s() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The simulator's time 0, on the system's monotonic clock: the trace names
// it so that its times can be lined up with another program's.
const double start_s = monotonic_s();

// The time passed to the engine from the event loop. The monotonic clock does not jump when the
// system time is set, so due times and the order of bytes hold.
double since_start() { return monotonic_s() - start_s; }

// Raw mode matters on both kinds of port: a terminal's echo, line editing or CR and LF translation
// would change or hold back the binary frames.
bool make_raw(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return false;
  cfmakeraw(&t);
  // Clears the size, parity, second stop bit and hardware flow control before setting eight data
  // bits. CLOCAL then ignores the modem lines, and CREAD lets bytes in.
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  // A pseudo-terminal does not slow down for its speed setting; there the pace of 9600 baud comes
  // from the engine's Line.
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  return tcsetattr(fd, TCSANOW, &t) == 0;
}

// The port owns both descriptors. An fd of -1 means there is no line, a state the simulator keeps
// running in until "reopen".
struct Port {
  int fd = -1;          // pty master or the device
  int slave_hold = -1;  // our own open slave: the master never sees a hang-up
  std::string path;     // slave path or device path
  bool is_device = false;
};

// Can be called on a port that is already closed. The path and the kind stay, so a device can be
// opened again by the same path.
void close_port(Port& p) {
  if (p.fd >= 0) close(p.fd);
  if (p.slave_hold >= 0) close(p.slave_hold);
  p.fd = p.slave_hold = -1;
}

// Fills in the port only when every step has worked; on failure it closes what it opened and
// leaves the port as it was. The error text is built before close(), which could change errno.
bool open_pty(Port& p, std::string& err) {
  int m = posix_openpt(O_RDWR | O_NOCTTY);
  if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0) {
    err = std::string("pseudo-terminal: ") + std::strerror(errno);
    if (m >= 0) close(m);
    return false;
  }
  const char* name = ptsname(m);
  int s = name ? open(name, O_RDWR | O_NOCTTY) : -1;
  if (s < 0 || !make_raw(s)) {
    err = std::string("pseudo-terminal slave: ") + std::strerror(errno);
    if (s >= 0) close(s);
    close(m);
    return false;
  }
  // With a blocking master, a write to a full queue would stop the event loop, control commands
  // included.
  fcntl(m, F_SETFL, fcntl(m, F_GETFL) | O_NONBLOCK);
  p.fd = m;
  p.slave_hold = s;
  // ptsname() returns a buffer of its own that a later call may overwrite, so the path is copied.
  p.path = name;
  return true;
}

bool open_device(Port& p, std::string& err) {
  // O_NONBLOCK also keeps open() from waiting for a carrier on a serial device, and O_NOCTTY keeps
  // the device from becoming our controlling terminal.
  int fd = open(p.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0 || !make_raw(fd)) {
    err = p.path + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  p.fd = fd;
  return true;
}

bool open_port(Port& p, std::string& err) { return p.is_device ? open_device(p, err) : open_pty(p, err); }

std::string port_line(const Port& p) { return (p.is_device ? "device " : "pty ") + p.path; }

// Points the link at the target, replacing an old symlink but leaving a regular file or a
// directory alone with an error.
bool relink(const std::string& link, const std::string& target, std::string& err) {
  struct stat st {};
  // lstat() looks at the link itself. stat() would follow it and report nothing there when it
  // dangles, as one left by an earlier run may.
  if (lstat(link.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      err = link + ": exists and is not a symlink";
      return false;
    }
    // symlink() does not overwrite, so the old name has to go first.
    unlink(link.c_str());
  }
  if (symlink(target.c_str(), link.c_str()) != 0) {
    err = link + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// Flushes after each line, since stdout on a pipe is buffered in blocks and a program waiting for
// its answer would not see it.
void say(const std::string& line) {
  std::string out = answer_line(line);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

[[noreturn]] void fail(const std::string& why) {
  // For failures once the simulator may have made its link or FIFO: exit() does not run the
  // clean-up, so it is called here.
  std::fprintf(stderr, "quorvix-sim: %s\n", why.c_str());
  remove_made();
  std::exit(2);
}

// A command line that cannot run: what is wrong, and where to look.
[[noreturn]] void bad_usage(const std::string& why) {
  // Called only before a link or FIFO is made, so there is nothing to take away.
  std::fprintf(stderr, "quorvix-sim: %s\nTry 'quorvix-sim --help' for more information.\n", why.c_str());
  std::exit(2);
}

std::vector<BandStation> stations_from(const std::string& path) {
  std::ifstream in(path);
  if (!in) bad_usage("--stations: " + path + ": " + std::strerror(errno));
  std::string why;
  auto stations = read_stations(in, path, why);
  if (!stations) bad_usage("--stations: " + why);
  return *stations;
}

// Goes through the same reader as a stations file, so the built-in band obeys the same format.
std::vector<BandStation> built_in_band() {
  std::istringstream in(BAND_SCENARIO);
  std::string why;
  auto stations = read_stations(in, "the built-in band", why);
  if (!stations) fail(why);  // a fault of the simulator itself
  return *stations;
}

// Lines from one control source, taken as they complete.
struct LineSource {
  int fd;
  // Keeps an unfinished line between reads. Each source has its own, so halves of lines from stdin
  // and the FIFO do not mix.
  ControlInput lines;
  bool open = true;
};

}  // namespace

// Options only fill in settings and a list of commands. The engine is built next and runs that
// list, signals are caught, and only then are the port, link and FIFO made, so that a signal from
// there on finds a loop that cleans up. The first line on stdout comes after that, and the event
// loop runs until quit or a signal.
int main(int argc, char** argv) {
  EngineConfig config;
  // Fault options are turned into control commands, so that they pass through the same checks as
  // when typed later. They run in the order given.
  std::vector<std::string> start_commands;
  std::string link, trace_path, control_path, scenario, stations_path;
  Port port;

  // Long options count from 256, above any single character, so they cannot clash with a short
  // one. Help and version use the letters themselves, so -h and --help end in the same case.
  enum {
    OPT_SCENARIO = 256,
    OPT_STATIONS,
    OPT_SETTLE,
    OPT_SEED,
    OPT_LINK,
    OPT_DEVICE,
    OPT_NO_TALLY,
    OPT_CELL,
    OPT_NO_CELL,
    OPT_FIRMWARE,
    OPT_MEM0,
    OPT_EMULATION,
    OPT_TURNAROUND,
    OPT_REFUSE,
    OPT_INVALID,
    OPT_SILENT,
    OPT_SILENT_AFTER,
    OPT_ECHO,
    OPT_NOISE,
    OPT_ANSWER_TWICE,
    OPT_ANSWER_LATE,
    OPT_IDENTITY,
    OPT_FLOOD,
    OPT_TRACE,
    OPT_CONTROL,
    OPT_STDIN_CONTROL,
    OPT_HELP = 'h',
    OPT_VERSION = 'V'
  };
  static const option OPTIONS[] = {{"scenario", required_argument, nullptr, OPT_SCENARIO},
                                   {"stations", required_argument, nullptr, OPT_STATIONS},
                                   {"settle", required_argument, nullptr, OPT_SETTLE},
                                   {"seed", required_argument, nullptr, OPT_SEED},
                                   {"link", required_argument, nullptr, OPT_LINK},
                                   {"device", required_argument, nullptr, OPT_DEVICE},
                                   {"no-tallymeter", no_argument, nullptr, OPT_NO_TALLY},
                                   {"cellular", no_argument, nullptr, OPT_CELL},
                                   {"no-cellular", no_argument, nullptr, OPT_NO_CELL},
                                   {"firmware", required_argument, nullptr, OPT_FIRMWARE},
                                   {"memory-zero-empty", no_argument, nullptr, OPT_MEM0},
                                   {"emulation", no_argument, nullptr, OPT_EMULATION},
                                   {"turnaround", required_argument, nullptr, OPT_TURNAROUND},
                                   {"refuse", required_argument, nullptr, OPT_REFUSE},
                                   {"invalid", no_argument, nullptr, OPT_INVALID},
                                   {"silent", no_argument, nullptr, OPT_SILENT},
                                   {"silent-after", required_argument, nullptr, OPT_SILENT_AFTER},
                                   {"echo", no_argument, nullptr, OPT_ECHO},
                                   {"noise", no_argument, nullptr, OPT_NOISE},
                                   {"answer-twice", no_argument, nullptr, OPT_ANSWER_TWICE},
                                   {"answer-late", no_argument, nullptr, OPT_ANSWER_LATE},
                                   {"identity", required_argument, nullptr, OPT_IDENTITY},
                                   {"dtmf-flood", no_argument, nullptr, OPT_FLOOD},
                                   {"trace", required_argument, nullptr, OPT_TRACE},
                                   {"control", required_argument, nullptr, OPT_CONTROL},
                                   {"stdin-control", no_argument, nullptr, OPT_STDIN_CONTROL},
                                   {"help", no_argument, nullptr, OPT_HELP},
                                   {"version", no_argument, nullptr, OPT_VERSION},
                                   {nullptr, 0, nullptr, 0}};

  bool stdin_control = !isatty(STDIN_FILENO);
  // getopt_long names the program by argv[0] in its messages: "quorvix-sim: ...",
  // however it was started, as every other message here.
  static char name[] = "quorvix-sim";
  if (argc > 0) argv[0] = name;
  for (int c; (c = getopt_long(argc, argv, "hV", OPTIONS, nullptr)) != -1;) {
    std::string arg = optarg ? optarg : "";
    switch (c) {
      case OPT_SCENARIO:
        if (arg != "quiet" && arg != "lively" && arg != "band")
          bad_usage("--scenario: quiet, lively or band");
        scenario = arg;
        break;
      case OPT_STATIONS:
        stations_path = arg;
        break;
      case OPT_SETTLE: {
        char* end = nullptr;
        double ms = std::strtod(arg.c_str(), &end);
        // The end pointer catches trailing text, as in "5ms". The range is written as a negated
        // test so that "nan", which strtod() accepts, fails it as well.
        if (arg.empty() || *end || !(ms >= 0 && ms <= 1000)) bad_usage("--settle: milliseconds, 0 to 1000");
        config.receiver.settle_s = ms / 1000;
        break;
      }
      case OPT_SEED: {
        char* end = nullptr;
        // Base 10 is named so that a leading zero does not make the number octal: 010 is ten.
        unsigned long v = std::strtoul(arg.c_str(), &end, 10);
        if (arg.empty() || *end) bad_usage("--seed: a number");
        config.receiver.seed = static_cast<uint32_t>(v);
        break;
      }
      case OPT_LINK:
        link = arg;
        break;
      case OPT_DEVICE:
        port.is_device = true;
        port.path = arg;
        break;
      case OPT_NO_TALLY:
        config.receiver.tallymeter = false;
        break;
      case OPT_CELL:
        config.receiver.cellular = true;
        break;
      case OPT_NO_CELL:
        config.receiver.cellular = false;
        break;
      case OPT_FIRMWARE:
        if (arg.size() != 3 || !std::isdigit(static_cast<unsigned char>(arg[0])) || arg[1] != '.' ||
            !std::isdigit(static_cast<unsigned char>(arg[2])))
          bad_usage("--firmware: a version such as 2.4");
        // Packed decimal, the major digit in the high nibble: "2.4" gives 2 << 4 | 4, which is
        // 0x24.
        config.receiver.firmware = static_cast<uint8_t>((arg[0] - '0') << 4 | (arg[2] - '0'));
        break;
      case OPT_MEM0:
        config.receiver.memory_zero_empty = true;
        break;
      case OPT_EMULATION:
        config.receiver.emulation = true;
        break;
      case OPT_TURNAROUND: {
        char* end = nullptr;
        double ms = std::strtod(arg.c_str(), &end);
        if (arg.empty() || *end || !(ms >= 0 && ms <= 100)) bad_usage("--turnaround: milliseconds, 0 to 100");
        config.turnaround_s = ms / 1000;
        break;
      }
      case OPT_REFUSE: {
        auto colon = arg.find(':');
        // "7F05:3" becomes "refuse 7F05 3", and "7F05" without a colon becomes "refuse 7F05
        // always". The count is not checked here but by the command itself.
        start_commands.push_back("refuse " + arg.substr(0, colon) + " " +
                                 (colon == std::string::npos ? "always" : arg.substr(colon + 1)));
        break;
      }
      case OPT_INVALID:
        start_commands.push_back("invalid on");
        break;
      case OPT_SILENT:
        start_commands.push_back("silent on");
        break;
      case OPT_SILENT_AFTER:
        // Counted from time 0, at which the start commands run, and not from the opening of the
        // port.
        start_commands.push_back("silent-after " + arg);
        break;
      case OPT_ECHO:
        start_commands.push_back("echo on");
        break;
      case OPT_NOISE:
        start_commands.push_back("noise on");
        break;
      case OPT_ANSWER_TWICE:
        start_commands.push_back("answer-twice on");
        break;
      case OPT_ANSWER_LATE:
        start_commands.push_back("answer-late on");
        break;
      case OPT_IDENTITY:
        start_commands.push_back("identity " + arg);
        break;
      case OPT_FLOOD:
        start_commands.push_back("dtmf-flood on");
        break;
      case OPT_TRACE:
        trace_path = arg;
        break;
      case OPT_CONTROL:
        control_path = arg;
        break;
      case OPT_STDIN_CONTROL:
        stdin_control = true;
        break;
      case OPT_HELP:
        std::fputs(USAGE, stdout);
        std::fputs(Engine::control_help(), stdout);
        return 0;
      case OPT_VERSION:
        std::printf("quorvix-sim %s\n", QVX_VERSION);
        return 0;
      default:
        std::fputs("Try 'quorvix-sim --help' for more information.\n", stderr);
        return 2;
    }
  }
  // getopt_long() has moved words that are not options to the end, so whatever is left from optind
  // on is unexpected.
  if (optind < argc) bad_usage(std::string("unexpected argument: ") + argv[optind]);
  if (port.is_device && !link.empty()) bad_usage("--link goes with a pseudo-terminal, not with --device");
  // --stations alone already selects the band model; only a different scenario named beside it is
  // a contradiction.
  if (!stations_path.empty() && !scenario.empty() && scenario != "band")
    bad_usage("--stations goes with --scenario band, not with --scenario " + scenario);
  // The band has no scenario value of its own: it runs as quiet, with its stations in
  // config.receiver.band. A stations file goes before the built-in band when both are asked for.
  config.receiver.scenario = scenario == "lively" ? Scenario::lively : Scenario::quiet;
  if (!stations_path.empty())
    config.receiver.band = stations_from(stations_path);
  else if (scenario == "band")
    config.receiver.band = built_in_band();
  // A variable that is set but empty counts as not set and leaves the default code in place.
  if (const char* code = std::getenv("QUORVIX_ACCESS_CODE"); code && *code) {
    auto parsed = parse_access_code(code);
    if (!parsed) fail("QUORVIX_ACCESS_CODE: not ten hex digits, or a byte FD, FE or FF");
    config.receiver.access_code = *parsed;
  }

  Engine engine(config);
  std::ofstream trace_file;
  std::function<void(const std::string&)> trace_sink;
  if (trace_path == "-") {
    trace_sink = [](const std::string& l) { std::cerr << l << std::endl; };
  } else if (!trace_path.empty()) {
    trace_file.open(trace_path, std::ios::out | std::ios::trunc);
    if (!trace_file) fail(trace_path + ": " + std::strerror(errno));
    // std::endl flushes every line, so the file can be followed while the simulator runs and keeps
    // its last frames if it crashes.
    trace_sink = [&](const std::string& l) { trace_file << l << std::endl; };
  }
  if (trace_sink) {
    char clock[64];
    std::snprintf(clock, sizeof clock, "clock: time 0 is %.6f s on CLOCK_MONOTONIC", start_s);
    trace_sink(trace_note(0, clock));
    engine.set_trace(trace_sink);
  }
  // Run after the trace is attached, so that these commands show up in it. An option whose command
  // does not answer "ok" ends the start, with the command's own error in the message.
  for (const auto& cmd : start_commands) {
    Answer a = engine.control(cmd, 0);
    if (a.text != "ok") bad_usage("option for \"" + cmd + "\": " + a.text);
  }

  // From here on a signal waits for the event loop, which then removes what
  // was made.
  // A UART shifts each byte out on time. Without this the kernel may let a
  // timed wait run up to 50 us late, and every reply's last byte with it.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  // during_poll receives the mask from before the block. ppoll() puts it in force only while it
  // waits, which is the one place where a stop signal can then be delivered.
  sigset_t blocked = install_signals(), during_poll;
  // With this, writing answers to a pipe whose reader has gone gives an error instead of ending
  // the process.
  std::signal(SIGPIPE, SIG_IGN);
  sigprocmask(SIG_BLOCK, &blocked, &during_poll);

  std::string err;
  // Opened before the link is made, because the kernel chooses the path of a pseudo-terminal only
  // now.
  if (!open_port(port, err)) fail(err);
  if (!link.empty()) {
    if (!relink(link, port.path, err)) fail(err);
    // Noted only once relink() has made it, so that a failed start does not remove a file that was
    // there before.
    remember(made_link, link);
  }
  // Declared empty and filled in below, because the sources need something to call before
  // run_command exists. They hold it by reference and are first fed in the event loop, after it
  // has been set.
  std::function<void(const std::string&)> take_line;
  auto source = [&](int fd, bool open) {
    return LineSource{
        fd,
        ControlInput([&](const std::string& line) { take_line(line); }, [] { say(ControlInput::TOO_LONG); }),
        open};
  };
  // A terminal on stdin belongs to the shell that started us in the
  // background: reading it would stop the simulator (SIGTTIN).
  std::vector<LineSource> sources;
  // Stdin has its place in the list even when it is not read; it is then marked closed and the
  // poll skips it.
  sources.push_back(source(STDIN_FILENO, stdin_control));
  if (!control_path.empty()) {
    // Only a FIFO made here is remembered for removal. One that already existed is used and left
    // in place at exit.
    if (mkfifo(control_path.c_str(), 0600) == 0)
      remember(made_fifo, control_path);
    else if (errno != EEXIST)
      fail(control_path + ": " + std::strerror(errno));
    // Held open for writing too, so that a writer going away is no end of input.
    int fd = open(control_path.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0) fail(control_path + ": " + std::strerror(errno));
    sources.push_back(source(fd, true));
  }

  // Printed only when the link and the FIFO are in place, so a program that waits for this line
  // can use both at once.
  say(port_line(port));

  bool quit = false;
  auto run_command = [&](const std::string& line) {
    // A blank line gets no answer at all; passed on, it would be answered as an empty command.
    if (line.find_first_not_of(" \t\r") == std::string::npos) return;
    // Read anew for each command, since several lines can come from one read and each may take
    // time.
    double now = since_start();
    Answer a = engine.control(line, now);
    switch (a.action) {
      case Action::hangup:
        // As an unplugged adapter takes its device node with it: a link left
        // pointing at the old pts number could lead the program to whatever
        // pseudo-terminal the kernel hands that number to next.
        close_port(port);
        // After the port is closed, so that the rest of a half-sent reply does not come out on the
        // next line.
        engine.line_down();
        if (!link.empty()) unlink(link.c_str());
        say(a.text);
        break;
      case Action::reopen:
        // Works on an open line as well, which is simply replaced. If opening fails, the simulator
        // goes on without a line and another "reopen" can be tried.
        close_port(port);
        engine.line_down();
        if (!open_port(port, err)) {
          say("error: " + err);
        } else if (!link.empty() && !relink(link, port.path, err)) {
          say("error: " + err);
        } else {
          say(port_line(port));
        }
        break;
      case Action::quit:
        say(a.text);
        quit = true;
        break;
      case Action::none:
        say(a.text);
        break;
    }
  };
  take_line = [&](const std::string& line) {
    // Lines that came in the same read after "quit" are dropped without an answer.
    if (!quit) run_command(line);
  };

  uint8_t buf[512];
  while (!quit && !stop_signal) {
    double now = since_start();
    // Writes each byte that is due by now, one per call. The time stays fixed during the loop, and
    // bytes due later are left for the next round.
    for (std::optional<uint8_t> b; port.fd >= 0 && (b = engine.output(now));) {
      // A full slave queue means nobody reads the line: the byte is lost, as on a wire.
      if (write(port.fd, &*b, 1) < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        // Losing the port does not end the simulator: the control input stays alive and can bring
        // a "reopen".
        std::fprintf(stderr, "quorvix-sim: %s: %s\n", port.path.c_str(), std::strerror(errno));
        close_port(port);
        engine.line_down();
      }
    }

    std::vector<pollfd> fds;
    // The port is entry 0 and source i is entry i + 1, also when one is closed, because poll()
    // skips a negative descriptor. With 4096 bytes waiting on the paced line, input is not asked
    // for, and the rest stays in the kernel's buffer.
    fds.push_back({port.fd, static_cast<short>(engine.wants_input() ? POLLIN : 0), 0});
    for (auto& s : sources) fds.push_back({s.open ? s.fd : -1, POLLIN, 0});
    double wake = engine.next_wakeup();
    timespec ts{}, *timeout = nullptr;
    if (wake != Line::NEVER && port.fd >= 0) {  // with no line, only control input can bring work
      // The clock is read again because the writes above took time. A wake-up already past, or
      // minus infinity, becomes a wait of zero. For 1.25 s left, tv_sec is 1 and tv_nsec
      // 250000000.
      double left = std::max(0.0, wake - since_start());
      ts.tv_sec = static_cast<time_t>(left);
      ts.tv_nsec = static_cast<long>((left - static_cast<double>(ts.tv_sec)) * 1e9);
      timeout = &ts;
    }
    if (ppoll(fds.data(), fds.size(), timeout, &during_poll) < 0) {
      // A stop signal ends the wait this way, and the loop condition then sees stop_signal.
      if (errno == EINTR) continue;
      fail(std::string("poll: ") + std::strerror(errno));
    }
    // Taken after the wait, so that input is stamped with the time it came in and not the time the
    // wait began.
    now = since_start();

    // Errors and hang-ups are reported even when POLLIN was not asked for, so a lost line is
    // noticed with a full backlog too.
    if (port.fd >= 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
      ssize_t n = read(port.fd, buf, sizeof buf);
      if (n > 0) {
        engine.input(buf, static_cast<size_t>(n), now);
      } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        std::fprintf(stderr, "quorvix-sim: %s: line lost\n", port.path.c_str());
        close_port(port);
        engine.line_down();
      }
    }
    // One read of up to 512 bytes for each source in a round. What remains makes the next poll
    // return at once, after the due bytes of the line have gone out.
    for (size_t i = 0; i < sources.size(); ++i) {
      LineSource& s = sources[i];
      if (!s.open || !(fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(s.fd, buf, sizeof buf);
      if (n <= 0) {
        // The end of one source closes only that source; the line and the other source carry on.
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) s.open = false;
        continue;
      }
      s.lines.feed(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
    }
  }

  close_port(port);
  remove_made();
  // Last, after the clean-up, because it does not return. An end by "quit" gives exit status 0
  // instead.
  if (stop_signal) end_by_signal(stop_signal);
  return 0;
}
