// Hamlib's network rig protocol (the one rigctld speaks on TCP port 4532),
// as this receiver answers it. Pure code: lines in, answer texts out; the
// server owns the sockets. One command per line. Reads are answered at once
// from a View of the shared state; a command that changes the receiver
// becomes a Change, which the server runs between passes with perform()
// and answers with finish(). No heap: every buffer is fixed.
//
// Per client:
//   client_reset(c, &dtmf_log)               on connect
//   n = take(c, bytes, size)                 feed; stops after a whole line
//   take_end(c)                              at the client's end of input
//   if (line_ready(c)) switch (answer(c, view, out)) {
//     ANSWERED: send out                     (the line is released)
//     QUEUED:   between passes: finish(c, perform(c.change), out); send out
//     QUIT:     send out, then close the connection
//   }
// While a line is held (ready or queued) take() consumes nothing, so the
// server keeps the rest of what it read and the client's order holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "state/pass_reading.h"

namespace qvx::rigctl {

constexpr int MAX_LINE = 1024;    // longest command line, its newline not counted
constexpr int MAX_ANSWER = 4096;  // longest answer (\dump_state is the longest)
constexpr int DTMF_KEPT = 64;     // digits kept for \recv_dtmf
constexpr int MAX_ARGS = 3;

// Hamlib's error numbers, as "RPRT n" gives them.
constexpr int RPRT_OK = 0;
constexpr int RPRT_BAD_ARGUMENT = -1;    // RIG_EINVAL
constexpr int RPRT_UNKNOWN = -4;         // RIG_ENIMPL: no such command
constexpr int RPRT_NOT_REACHABLE = -5;   // RIG_ETIMEOUT: searching, or the link was lost
constexpr int RPRT_REFUSED = -9;         // RIG_EREJECTED: refused, or ignored now (scanning)
constexpr int RPRT_NOT_AVAILABLE = -11;  // RIG_ENAVAIL: a feature the receiver lacks

// The DTMF digits heard since the server started, counted, so that each
// client reads those heard since its own last \recv_dtmf. A zeroed log is
// a fresh one.
struct DtmfLog {
  char digits[DTMF_KEPT];  // ring: digit number i at digits[i % DTMF_KEPT]
  uint32_t heard;          // digits heard so far
};
// A polling pass is done: counts the digit it collected (its reading's), if any.
void dtmf_log_pass(DtmfLog& log, char digit);

// What the read commands answer from. fill_view() takes it from a reading
// (state/pass_reading.h): the start-up's and then each pass's. Tests fill
// it themselves.
struct View {
  bool answering;     // false while searching for the receiver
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
  int device;     // DEVICE_NATIVE or DEVICE_EMULATION
  char firmware[4];
  const DtmfLog* dtmf;  // may be null: no digits
};
void fill_view(View& view, const PassReading& reading, bool answering, const DtmfLog* dtmf);

// A change to run between passes, with the same commands and checks as the
// panel's keys and frequency editor.
enum class ChangeKind : uint8_t {
  NONE,
  SET_FREQUENCY,  // value: hertz, not yet checked against the bands
  SET_MODE,       // value: MODE_NFM, MODE_WFM or MODE_AM
  SET_VOLUME,     // value: level 0..99
  SET_SQUELCH,    // value: level 0..99
  SET_MUTE,       // value: 1 speaker off, 0 on
  SET_TAPE,       // value: 1 relay closed (AOS), 0 open (LOS)
};
struct Change {
  ChangeKind kind;
  int64_t value;
};

// One client's side of the protocol.
struct Client {
  char line[MAX_LINE + 1];
  int length;
  bool ready;       // a whole line waits for answer()
  bool queued;      // its Change waits for finish()
  bool overlong;    // the line passed MAX_LINE: answered RPRT -1, the rest discarded
  bool discarding;  // dropping bytes up to the next newline
  char form;        // extended response: '+' an item a line, ';' '|' ',' separators; 0 plain
  int command;      // the line's command, an index in the command table
  int args;         // its arguments: arg_length[i] bytes at line + arg_at[i]
  int16_t rest_at;  // where the line goes on after the command word
  int16_t arg_at[MAX_ARGS];
  int16_t arg_length[MAX_ARGS];
  uint32_t dtmf_read;  // DtmfLog::heard at this client's last \recv_dtmf
  Change change;
};

struct Answer {
  char text[MAX_ANSWER];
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

enum class Outcome : uint8_t { NONE, ANSWERED, QUEUED, QUIT };
Outcome answer(Client& c, const View& view, Answer& out);

// Runs a queued change on the receiver; returns its RPRT number. Only
// between passes of the control phase: it sends receiver commands. A
// request whose control phase has ended is finished with
// RPRT_NOT_REACHABLE instead.
int perform(const Change& change);
// The answer of the queued command, from perform()'s number; releases the line.
void finish(Client& c, int rprt, Answer& out);

}  // namespace qvx::rigctl
