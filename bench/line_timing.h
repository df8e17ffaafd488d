// Figures timed through the line tap: a key to the command it causes, the
// start-up to the panel with data, a pass's last reply to the screen that
// shows it, and the network control's answers and commands.
#pragma once

#include <random>

#include "bench/polling.h"
#include "bench/processes.h"
#include "bench/relay.h"
#include "bench/rig_client.h"
#include "bench/side_by_side.h"

namespace qvx::bench {

// W (wide FM, 06 06) and N (narrow FM, 06 05) in turn, so that every key
// changes the mode and sends, each at a random moment of the pass.
// The frequency reply E0 80 03 with `hz` in it.
bool is_frequency_reply(const Relay::Frame& f, long hz);

Latency measure_keys(Program& prog, Relay& relay, int keys, double pass_s, unsigned seed);

// ---- Start-up, from the simulator's trace ----

struct Startup {
  double seconds = 0;       // from the key to the panel with the first pass's data
  double line_seconds = 0;  // the line's own time for the exchanges on the way
  double first_request_s = 0, last_reply_to_panel_s = 0;
  // Between a reply's last byte and the next request's first, as the
  // simulator saw them: the program's turn and both sides' wake-ups.
  double mean_gap_s = 0;
  int exchanges = 0;
  double ratio() const { return seconds / line_seconds; }
};

// From the key in the port dialog to the first output after the first
// whole polling pass (status, frequency, volume, squelch in a row): the
// panel with data. The line time counts every exchange on the way, bytes
// at 9600 baud plus the receiver's turnaround. Timed on the simulator's
// own line, with no tap between, its trace lined up by its clock line.
Startup measure_startup(const std::string& trace_path, Program& prog, double key_s, double turnaround_s);

// ---- Through the line tap ----

// The front panel tunes the receiver to another frequency at a random
// moment; the program reads it in its next pass. Timed from the last reply
// byte of that pass to the output after which the panel shows it.
Latency measure_pass_to_screen(Program& prog, Simulator& sim, Relay& relay, ReplayedOutput& screen,
                               int changes, double pass_s, unsigned seed);

// ---- Network control ----

// `f` at random moments of the pass, answered from the state.
Latency measure_get_frequency(e2e::NetClient& client, int queries, double pass_s, std::mt19937& rng);

// `F` to the first byte of its set-frequency request on the line.
Latency measure_set_frequency(e2e::NetClient& client, Relay& relay, int sets, double pass_s,
                              std::mt19937& rng);

}  // namespace qvx::bench
