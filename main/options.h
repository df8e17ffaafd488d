// The command line and the settings file: GNU style, read before the
// terminal is taken. The file (main/settings_file.h) gives the long options
// as keys, the command line overrides it.
#pragma once

#include "activity/alert.h"
#include "activity/format.h"
#include "channels/channels.h"
#include "commands/frequency_range.h"
#include "platform/platform.h"
#include "rigctl/server.h"
#include "rigctl/server_address.h"

namespace qvx {

struct Options {
  const char* device_path = nullptr;      // the device behind COM1 for this run
  int com = 0;                            // 1-4: search at once on that COM port
  bool list_ports = false;                // list the serial devices and the COM mapping
  const char* log = nullptr;              // --log: the activity log's file
  LogFormat log_format = LogFormat::csv;  // --log-format
  const char* alerts[MAX_ALERTS] = {};    // --alert patterns
  int alert_count = 0;
  bool rigctld = false;  // --rigctld: the network server listens on rigctld_address
  rigctl::ServerAddress rigctld_address = {};
  int rigctld_clients = 0;                  // --rigctld-clients: the most at once (0: not given, the default)
  bool headless = false;                    // --headless: no terminal; needs a device and a service
  const char* com_devices[COM_PORTS] = {};  // --com1..4: the device behind each COM port of the dialog
  const char* trace = nullptr;              // --trace FILE ('-': standard error)
  bool web = false;                         // --web: the web panel listens on web_address
  rigctl::ServerAddress web_address = {};
  const char* web_password_file = nullptr;  // --web-password-file: the page's password
  const char* web_cert = nullptr;           // --web-cert and --web-key: HTTPS
  const char* web_key = nullptr;
  channels::ChannelsOptions channels;  // --channels, --scan, --search, ... (main/scan_options.h)
  // The band scope.
  bool sweep = false;  // --sweep: the view opens at once on this range (headless: the sweeps only)
  FrequencyRange sweep_range = {};
  const char* sweep_out = nullptr;  // --sweep-out: every sweep appended to this file as CSV
};

// Reads the settings file (--config FILE, --no-config, else
// $XDG_CONFIG_HOME/quorvix/quorvix.conf or ~/.config/quorvix/quorvix.conf
// when it is there) and then argv into `options`. Returns -1 to go on, or
// the exit status to leave with at once (0 after --help or --version, 2 on
// bad usage or a bad setting, with the message already on stderr).
int parse_options(int argc, char** argv, Options& options);
// Writes the line that points to --help after bad usage to standard error.
// Returns 2, the exit status of bad usage.
int point_to_help();

}  // namespace qvx
