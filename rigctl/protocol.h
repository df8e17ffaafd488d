// Hamlib's network rig protocol (the one rigctld speaks on TCP port 4532),
// as this receiver answers it. Pure code: lines in, answer texts out; the
// server owns the sockets. A line may hold several commands, each answered
// in turn in the form its prefix asks for (docs/rigctl.md). Reads are
// answered at once from a View of what the program knows; a command that
// changes the receiver becomes a Change, which the server queues for the
// next exchange boundary (control/change_queue.h) and answers with finish().
// No heap: every buffer is fixed.
//
// Per client:
//   client_reset(c, &dtmf_log)               on connect
//   n = take(c, bytes, size)                 feed; stops after a whole line
//   take_end(c)                              at the client's end of input
//   while (line_ready(c)) switch (answer(c, view, out)) {
//     ANSWERED: the line is done             (its answers are in out)
//     FULL:     send out, go on              (out has no room for another)
//     QUEUED:   send out; once the change ran: finish(c, rprt, out)
//     WAITING:  send out; ask again once the view knows more (a pass)
//     QUIT:     send out, then close the connection
//   }
// answer() and finish() append to `out`; the caller empties it once sent,
// so that the answers of one turn go out in one write. While a line is
// held take() consumes nothing, so the server keeps the rest of what it
// read and the client's order holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "control/change_queue.h"
#include "state/pass_reading.h"

namespace qvx::rigctl {

constexpr int MAX_LINE = 1024;        // longest command line, its newline not counted
constexpr int MAX_ANSWER = 4096;      // longest answer of one command (\dump_caps is the longest)
constexpr int ANSWER_BYTES = 16384;   // the answers gathered for one write
constexpr int DTMF_KEPT = 64;         // digits kept for \recv_dtmf
constexpr int MAX_ARGS = 4;           // a VFO and three words
constexpr double WAIT_SECONDS = 1.0;  // the longest a read waits for the state to be found

// Hamlib's error numbers, as "RPRT n" gives them.
constexpr int RPRT_OK = 0;
constexpr int RPRT_BAD_ARGUMENT = -1;    // RIG_EINVAL
constexpr int RPRT_NOT_REACHABLE = -5;   // RIG_ETIMEOUT: searching, or the link was lost
constexpr int RPRT_REFUSED = -9;         // RIG_EREJECTED: refused, or ignored now (scanning)
constexpr int RPRT_NOT_AVAILABLE = -11;  // RIG_ENAVAIL: a feature the receiver lacks
constexpr int RPRT_DEPRECATED = -18;     // RIG_EDEPRECATED: set_trn, get_trn
// Not a report: the command cannot be answered truthfully yet (the state
// is still being found); the line waits at it.
constexpr int RPRT_WAIT = 1;

// The DTMF digits heard since the server started, counted, so that each
// client reads those heard since its own last \recv_dtmf. A zeroed log is
// a fresh one.
struct DtmfLog {
  char digits[DTMF_KEPT];  // ring: digit number i at digits[i % DTMF_KEPT]
  uint32_t heard;          // digits heard so far
};
// A polling pass is done: counts the digit it collected (its reading's), if any.
void dtmf_log_pass(DtmfLog& log, char digit);

// Where the control phase stands, for what a read may be answered with.
enum class Phase : uint8_t {
  FINDING,    // the program has just started and looks for the receiver: reads wait
  STARTING,   // the link is found, its first pass not done: what the start-up lacks waits
  ANSWERING,  // a pass has been read
  LOST,       // searching after a lost link (or none found in time): reads answer RPRT -5
};

// What of the receiver the view holds (View::known).
constexpr uint8_t KNOWN_FREQUENCY = 1;
constexpr uint8_t KNOWN_MODE = 2;
constexpr uint8_t KNOWN_LEVELS = 4;     // volume and squelch
constexpr uint8_t KNOWN_SIGNAL = 8;     // the signal and the decoders
constexpr uint8_t KNOWN_STATE = 16;     // squelch open, speaker, tape, scanning, level control
constexpr uint8_t KNOWN_IDENTITY = 32;  // command set, firmware, cellular option
constexpr uint8_t KNOWN_ALL = 63;

// What the read commands answer from. fill_view() takes it from a reading
// (state/pass_reading.h): the start-up's and then each pass's. Tests fill
// it themselves.
struct View {
  Phase phase;
  uint8_t known;      // KNOWN_... of what the reading had
  int32_t frequency;  // hertz
  int mode;           // MODE_NFM, MODE_WFM or MODE_AM (state/receiver.h)
  bool squelch_open;
  int signal;          // the reading the panel shows: -signal dBm; negative: none
  int volume;          // 0..99, read as the level keys read it
  int squelch;         // 0..99
  bool remote_levels;  // volume and squelch under computer control
  bool speaker_on;
  bool tape_on;
  bool scanning;
  bool cellular;  // receives the cellular bands
  int ctcss;      // the tone decoded now, in tenths of hertz; 0: none
  int dcs;        // the DCS code decoded now (23 for "023"); 0: none
  int device;     // DEVICE_NATIVE or DEVICE_EMULATION
  char firmware[4];
  const DtmfLog* dtmf;  // may be null: no digits
  // The channel of the program's lists the receiver is on (tuned there by
  // the program and still on its frequency); -1: none.
  int32_t channel;
  // The receiver answers: a control phase runs.
  bool answering() const { return phase == Phase::STARTING || phase == Phase::ANSWERING; }
};
void fill_view(View& view, const PassReading& reading, Phase phase, const DtmfLog* dtmf);

// The command being answered: where its words are in the line.
struct Words {
  int command;  // an index in the command table
  int args;     // its arguments: arg_length[i] bytes at line + arg_at[i]
  int16_t arg_at[MAX_ARGS];
  int16_t arg_length[MAX_ARGS];
  int16_t vfo_at, vfo_length;  // its VFO word in VFO mode; length 0: none sent
  int16_t rest_at;             // where the line goes on after the command word
};

// How a command is answered: Hamlib's default form, or an extended one
// with its records ending in `separator` ('\n' for "+").
struct Form {
  bool extended;
  char separator;
};

// One client's side of the protocol.
struct Client {
  char line[MAX_LINE + 1];
  int length;
  bool ready;       // a whole line waits for answer()
  bool queued;      // a change of the line waits for finish()
  bool overlong;    // the line passed MAX_LINE: answered RPRT -1, the rest discarded
  bool discarding;  // dropping bytes up to the next newline
  bool gave_up;     // a read has waited long enough: it answers what it can now
  bool vfo_mode;    // \set_vfo_opt 1: commands take a VFO first
  bool prefixed;    // a prefix waits for its command (it may come on a later line)
  Form prefix;      // the form that prefix asks for
  char separator;   // \set_separator's, for \get_separator
  int16_t at;       // where the next command of the line begins
  Form form;        // the form of the command being answered
  Words words;
  uint32_t dtmf_read;  // DtmfLog::heard at this client's last \recv_dtmf
  Change change;
};

struct Answer {
  char text[ANSWER_BYTES];
  int length;
};

// A new client; its first \recv_dtmf gives the digits heard after this.
void client_reset(Client& c, const DtmfLog* dtmf = nullptr);
// Bytes consumed from `data`, up to and including the newline that ends a
// line; 0 while a line is held.
size_t take(Client& c, const char* data, size_t size);
// The client sends no more: a last line without its newline is a line all
// the same, as rigctld runs it. True when a line is then ready.
bool take_end(Client& c);
inline bool line_ready(const Client& c) { return c.ready && !c.queued; }

enum class Outcome : uint8_t { NONE, ANSWERED, FULL, QUEUED, WAITING, QUIT };
Outcome answer(Client& c, const View& view, Answer& out);

// Runs a change on the receiver (perform_change(), control/change_queue.h);
// returns its RPRT number. Only at an exchange boundary of the control
// phase: it sends receiver commands.
int perform(const Change& change, bool inside_pass = false);
// What a change's result is to a client.
int rprt_of(const ChangeResult& result);
// Appends the answer of the queued command, from perform()'s number; the
// line goes on with its next command.
void finish(Client& c, int rprt, Answer& out);

}  // namespace qvx::rigctl
