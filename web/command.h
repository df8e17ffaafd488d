// The page's commands: one JSON object a message, {"cmd": NAME, its one
// argument, and an optional "id" the answer carries back}. Read strictly:
// a member the command does not take, an argument of the wrong kind or out
// of its range, a name twice, anything but JSON, and the message is
// answered with an error and nothing else happens.
//
//   {"cmd":"tune","hz":146520000}        type a frequency
//   {"cmd":"step","steps":1}             up (or down, negative) by the panel's tuning step, 1 to 100 steps
//   {"cmd":"mode","mode":"nfm"}          nfm, wfm or am
//   {"cmd":"volume","level":40}          0 to 99
//   {"cmd":"squelch","level":20}         0 to 99
//   {"cmd":"levels","control":"remote"}  remote (the computer's, the R key) or local (the knobs, L)
//   {"cmd":"relay","on":true}            the tape relay
//   {"cmd":"speaker","on":false}
//   {"cmd":"decoder","decoder":"ltr"}    dcs or ltr
//   {"cmd":"scan","run":true}            the program's scan of the channel list, started or stopped
//   {"cmd":"search","run":true}          the program's search of its range
//   {"cmd":"lockout"}                    the channel the scan is on, locked out
//   {"cmd":"channel","number":12}        tune a channel of the list
//   {"cmd":"channels","from":0}          a page of the channel list (answered at once)
#pragma once

#include <cstdint>

namespace qvx::web {

enum class Action : uint8_t {
  tune,
  step,
  mode,
  volume,
  squelch,
  levels,
  relay,
  speaker,
  decoder,
  scan,
  search,
  lockout,
  channel,
  channels,
};

struct Command {
  Action action;
  // tune: hertz; step: steps (+ up, - down); mode: MODE_NFM, MODE_WFM,
  // MODE_AM; volume, squelch: the level; levels: 1 remote, 0 local; relay,
  // speaker: 1 on; decoder: NRZ_DCS or NRZ_LTR; scan, search: 1 run, 0
  // stop; channel: its number; channels: the first row; lockout: 0.
  int64_t value;
  int64_t id;  // -1: none given
};

constexpr int COMMAND_ERROR = 160;  // room for the reason of a refused message

// False when `text` is no command, with the reason for the browser in
// `why` and the id in `out.id` when one could be read (else -1).
bool parse_command(const char* text, int length, Command& out, char* why, int why_size);
// The command's name, as the page sends it.
const char* action_name(Action action);
// A change of the receiver or the program, run between passes; false for
// a question answered at once (channels).
bool is_change(Action action);

}  // namespace qvx::web
