// The program: the command line and the settings, checked before the
// terminal is taken, then the panel's own main from title to exit, or the
// same search and control phase without a terminal.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "activity/activity_log.h"
#include "activity/alert.h"
#include "channels/banks.h"
#include "channels/channels.h"
#include "commands/commands.h"
#include "control/control.h"
#include "control/services.h"
#include "hits/hits_part.h"
#include "link/link.h"
#include "main/headless.h"
#include "main/options.h"
#include "main/web_links.h"
#include "platform/platform.h"
#include "rigctl/server.h"
#include "scope/band_scope.h"
#include "scope/sweep_file.h"
#include "trace/trace.h"
#include "web/web_part.h"

namespace {

constexpr int COM_BASES[qvx::COM_PORTS] = {qvx::COM1, qvx::COM2, qvx::COM3, qvx::COM4};

// The alert patterns and the log file, checked before the terminal is
// taken: either refused is bad usage. Returns -1 to go on, or the exit
// status.
int check_activity(const qvx::Options& options) {
  for (int i = 0; i < options.alert_count; ++i) {
    char why[160];
    if (!qvx::alert_add(options.alerts[i], why, sizeof why)) {
      std::fprintf(stderr, "quorvix: --alert '%s': %s\n", options.alerts[i], why);
      return qvx::point_to_help();
    }
  }
  const char* why = nullptr;
  if (options.log && !qvx::activity_open(options.log, options.log_format, &why)) {
    std::fprintf(stderr, "quorvix: %s: %s\n", options.log, why);
    return qvx::point_to_help();
  }
  if (options.sweep_out && !qvx::scope::sweep_file_open(options.sweep_out, &why)) {
    std::fprintf(stderr, "quorvix: %s: %s\n", options.sweep_out, why);
    return qvx::point_to_help();
  }
  return -1;
}

// The band scope, with its view on the panel or headless for the sweep
// file alone; false when the memory for a sweep is not there.
// The list whose channels the band scope marks: the one the channel view
// shows.
const qvx::ChannelList* shown_list() {
  namespace ch = qvx::channels;
  return ch::bank_count() > 0 ? &ch::bank(ch::current_bank()) : nullptr;
}

bool start_scope(const qvx::Options& options) {
  qvx::scope::ScopeSetup setup;
  setup.range_given = options.sweep;
  setup.range = options.sweep_range;
  setup.headless = options.headless;
  if (qvx::scope::scope_start(setup, shown_list)) return true;
  qvx::platform_stop();
  std::fprintf(stderr, "quorvix: no memory for the band scope's sweeps\n");
  return false;
}

// The activity log's tracker feeds the hits view in every run with the
// panel, whether or not a log file is written.
bool start_activity_and_hits() {
  if (!qvx::hits::hits_start({})) {
    qvx::platform_stop();
    std::fprintf(stderr, "quorvix: no memory for the hits view's table\n");
    return false;
  }
  qvx::activity_listen(qvx::transmission_finished);
  qvx::activity_start();
  return true;
}

void say_on_stderr(const char* line) { std::fprintf(stderr, "quorvix: %s\n", line); }

// A line about the program's servers at the start: stamped like the other
// lines of a program run headless, else on standard error before the
// terminal is taken.
void say_at_start(const qvx::Options& options, const char* line) {
  if (options.headless)
    qvx::headless_report(line);
  else
    say_on_stderr(line);
}

// The protocol has no password: beyond loopback, whoever reaches the port
// tunes the receiver. Said on standard error (stamped when headless) and
// on the notice line.
void warn_exposed(const qvx::Options& options, int port) {
  char line[400];
  std::snprintf(line, sizeof line,
                "warning: rigctld server listening on %s port %d, beyond loopback: any host on the network "
                "can tune the receiver",
                options.rigctld_address.host, port);
  say_at_start(options, line);
  qvx::rigctl::server_warn("rigctld open beyond loopback: any host on the network can tune the receiver");
}

// Why the server cannot listen, and what to do about it; stamped like the
// other lines of a program run headless.
void cannot_listen(const qvx::Options& options, int failure, const char* why) {
  const qvx::rigctl::ServerAddress& at = options.rigctld_address;
  char line[400];
  int n = std::snprintf(line, sizeof line, "cannot listen on %s port %d: %s", at.host, at.port, why);
  // Another rigctld, or another quorvix, serves that port already.
  if (failure == qvx::NET_PORT_IN_USE && n > 0 && static_cast<size_t>(n) < sizeof line)
    std::snprintf(line + n, sizeof line - static_cast<size_t>(n),
                  " (another rigctld or quorvix?); give a free one: --rigctld=%d",
                  at.port < 65535 ? at.port + 1 : at.port - 1);
  say_at_start(options, line);
  if (options.headless) qvx::error_lines_flush();
}

// Listens before the terminal is taken, so that a port in use is said
// plainly on the command line.
bool start_server(const qvx::Options& options) {
  const qvx::rigctl::ServerAddress& at = options.rigctld_address;
  char why[160];
  int port = qvx::net_listen(at.host, at.port, why, sizeof why);
  if (port < 0) {
    cannot_listen(options, port, why);
    return false;
  }
  int clients = options.rigctld_clients ? options.rigctld_clients : qvx::rigctl::CLIENTS_DEFAULT;
  qvx::rigctl::server_start(options.headless ? qvx::headless_report : nullptr, clients);
  if (options.headless) {
    char line[320];
    std::snprintf(line, sizeof line, "rigctld server listening on %s port %d", at.host, port);
    qvx::headless_report(line);
  }
  if (!qvx::net_loopback_only()) warn_exposed(options, port);
  return true;
}

// Where the page is, on standard error when headless (its terminal is the
// panel's otherwise).
void say_web_address(const qvx::Options& options, int port) {
  char line[400];
  std::snprintf(line, sizeof line, "web panel listening on %s port %d (%s)", options.web_address.host, port,
                options.web_cert ? "https" : "http");
  if (options.headless) qvx::headless_report(line);
  if (qvx::web_loopback_only()) return;
  std::snprintf(line, sizeof line,
                "warning: web panel listening on %s port %d, beyond loopback: whoever has its password can "
                "tune the receiver",
                options.web_address.host, port);
  say_at_start(options, line);
}

// The web panel listens before the terminal is taken, as the rigctld server
// does, after it (whose descriptor limit it then shares). Beyond loopback
// it needs a password: the page tunes the receiver. Returns -1 to go on,
// or the exit status.
int start_web(const qvx::Options& options) {
  static qvx::WebPassword password;
  char why[200];
  const qvx::rigctl::ServerAddress& at = options.web_address;
  if (options.web_password_file &&
      !qvx::web_read_password(options.web_password_file, password, why, sizeof why)) {
    std::fprintf(stderr, "quorvix: --web-password-file %s: %s\n", options.web_password_file, why);
    return qvx::point_to_help();
  }
  qvx::web::WebOptions web{at.host, at.port, password.set ? &password : nullptr, options.web_cert,
                           options.web_key};
  int port = qvx::web::web_part_start(web, why, sizeof why);
  if (port < 0) {
    std::fprintf(stderr, "quorvix: cannot serve the web panel on %s port %d: %s\n", at.host, at.port, why);
    return 1;
  }
  if (!qvx::web_loopback_only() && !password.set) {
    qvx::web::web_part_stop();
    std::fprintf(stderr,
                 "quorvix: --web=%s:%d is beyond loopback, where anyone on the network could tune the "
                 "receiver: give the page a password with --web-password-file FILE, or listen on 127.0.0.1\n",
                 at.host, at.port);
    return qvx::point_to_help();
  }
  qvx::web_links_start();
  say_web_address(options, port);
  return -1;
}

// The lists, each refusal said on standard error before the terminal is
// taken (the other lists and rows load); an autostore file that cannot be
// used is bad usage. Returns -1 to go on, or the exit status.
int check_channels(const qvx::Options& options) {
  char why[512];
  if (qvx::channels::channels_prepare(options.channels, say_on_stderr, why, sizeof why)) return -1;
  std::fprintf(stderr, "quorvix: --autostore %s\n", why);
  return qvx::point_to_help();
}

int run_without_terminal(const qvx::Options& options) {
  char com_name[8];
  std::snprintf(com_name, sizeof com_name, "COM%d", options.com);
  qvx::platform_start_headless();
  // The web panel's transmissions come from the activity log's tracker.
  if (options.web) qvx::activity_listen(qvx::web_transmission_finished);
  if (options.log || options.alert_count || options.web) qvx::activity_start();
  qvx::channels::channels_start(options.channels);
  qvx::headless_start(options.device_path ? options.device_path : com_name);
  if (options.sweep && !start_scope(options)) return 1;
  int rc = qvx::run_headless(COM_BASES[options.com - 1]);
  qvx::headless_report("stopped");
  return rc;
}

// --help, --version and --list-ports answer on standard output: one whose
// reader has gone is a failure to answer, said (when standard error can
// still say it) with exit status 1.
int answered(int status) {
  // An answer longer than the stream's buffer met the error on its way,
  // where errno still tells why.
  int earlier = std::ferror(stdout) ? errno : 0;
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  if (!errno) errno = earlier;
  if (errno)
    std::fprintf(stderr, "quorvix: write error: %s\n", std::strerror(errno));
  else
    std::fprintf(stderr, "quorvix: write error\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  qvx::platform_prepare();  // before anything opens a descriptor
  // --help's text goes out in one write: a reader that has gone is then
  // seen, with its reason, when answered() flushes it.
  static char answer_buffer[16384];
  std::setvbuf(stdout, answer_buffer, _IOFBF, sizeof answer_buffer);
  // The parts' keys on the panel, before --help lists the table.
  qvx::scope::scope_add_key();
  qvx::hits::hits_add_key();
  qvx::Options options;
  // The parts' panel keys, for --help's list of them.
  qvx::channels::channels_keys();
  int status = qvx::parse_options(argc, argv, options);
  if (status == 0) return answered(status);
  if (status > 0) return status;
  for (int com = 1; com <= qvx::COM_PORTS; ++com)
    if (options.com_devices[com - 1]) qvx::set_com_device(com, options.com_devices[com - 1]);
  if (options.list_ports) {
    qvx::list_ports();
    return answered(0);
  }
  const char* why = nullptr;
  if (!qvx::set_access_code(std::getenv("QUORVIX_ACCESS_CODE"), &why)) {
    std::fprintf(stderr, "quorvix: QUORVIX_ACCESS_CODE: %s\n", why);
    return qvx::point_to_help();
  }
  // The trace joins first: it sees every part's exchanges and lines.
  if (options.trace && !qvx::trace_start(options.trace, !options.headless, &why)) {
    std::fprintf(stderr, "quorvix: --trace %s: %s\n", options.trace, why);
    return qvx::point_to_help();
  }
  status = check_activity(options);
  if (status >= 0) return status;
  status = check_channels(options);
  if (status >= 0) return status;
  if (options.device_path) {
    qvx::set_com_device(1, options.device_path);
    options.com = 1;
  }
  // The parts beside the panel join the loop as they start, in this order:
  // the trace (above), the network server, the web panel, the activity
  // log (with the hits view), the channel lists and scanner, the headless
  // part, the band scope.
  if (options.rigctld && !start_server(options)) return 1;
  if (options.web && (status = start_web(options)) >= 0) {
    qvx::services_at_exit();
    return status;
  }
  int rc;
  if (options.headless) {
    rc = run_without_terminal(options);
  } else {
    qvx::platform_start();
    // Once the terminal is ours: a terminal refused leaves no start record
    // without its exit.
    if (!start_activity_and_hits()) return 1;
    qvx::channels::channels_start(options.channels);
    if (!start_scope(options)) return 1;
    rc = options.com ? qvx::run_on_port(COM_BASES[options.com - 1]) : qvx::run();
  }
  qvx::services_at_exit();
  qvx::platform_stop();
  return rc;
}
