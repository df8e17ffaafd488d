// The command table of the protocol and what its entries are made of.
//
// A new command is a row of COMMANDS (rigctl/table.cpp): its letter or
// one-byte code, its long name, its kind, the words it takes and needs,
// its layout, and the function that answers it, declared here and written
// in the file of its concern (reads.cpp, changes.cpp, lists.cpp, ...).
#pragma once

#include <cstdint>

#include "rigctl/protocol.h"
#include "rigctl/text.h"

namespace qvx::rigctl {

// How an answer is laid out. Plain: one value a line, a report only for
// changes and failures. Extended: the command's name and arguments, then
// "Label: value" records and the report, each after the client's
// separator; a record that is a line of its own (a list, a block) keeps
// its newline, and the report then follows on the next line.
struct Reply {
  Answer& out;
  Form form;
  bool own_line = false;  // the last record ended its line
  bool extended() const { return form.extended; }
  char separator() const { return form.separator; }
};
// A record: begin_item() (label nullptr: the value stands alone), the
// value written straight into reply.out, end_item().
void begin_item(Reply& reply, const char* label);
void end_item(Reply& reply);
void item(Reply& reply, const char* label, const char* value);
void item_int(Reply& reply, const char* label, int64_t value);
// A record that is a line of its own in every form: begin_line(), the
// text, end_line(). Its text may hold further lines.
void begin_line(Reply& reply, const char* label);
void end_line(Reply& reply);

enum class Kind : uint8_t {
  READ,     // answered from the view while the receiver answers
  ALWAYS,   // answered in every phase: what a client needs to connect
  CHANGE,   // checked, then queued for the receiver (or answered at once)
  LACKING,  // a feature the receiver does not have: RPRT -11
  RIGCTLD,  // rigctld's own, not the rig's: answered in every phase
  QUIT,
};

// Layout quirks that clients expect because rigctld has them, and how the
// command takes its words.
constexpr uint8_t PLAIN_REPORT = 1;  // the plain form reports success too
constexpr uint8_t BARE = 2;          // no name, no report: the entry writes it all
constexpr uint8_t TEXT_ARG = 4;      // the argument is the rest of the line, blanks and all
constexpr uint8_t TAKES_VFO = 8;     // in VFO mode a VFO word comes first
constexpr uint8_t LISTS = 16;        // "?" as its first word asks for a list: no more words

struct Command {
  char code;              // its letter or one-byte code; 0: none
  const char* long_name;  // sent as \long_name, also the name in extended answers
  Kind kind;
  uint8_t words;   // the words it takes, the VFO not counted
  uint8_t needed;  // of them, those it cannot do without (RPRT -1 when missing)
  uint8_t layout;
  // READ/ALWAYS/RIGCTLD: adds the records, returns the report number (or
  // RPRT_WAIT). CHANGE: fills c.change and returns 0 to queue it, or
  // answers with a number (and records) at once, leaving the change NONE.
  int (*run)(Reply& reply, const View& view, Client& c);
};

const Command& table_entry(int index);
int find_code(char code);        // -1: no such command
int find_long_name(Token name);  // without its backslash; -1: no such command

inline Token arg(const Client& c, int i) { return {c.line + c.words.arg_at[i], c.words.arg_length[i]}; }
inline Token vfo_word(const Client& c) { return {c.line + c.words.vfo_at, c.words.vfo_length}; }

// Whether the view can answer what needs `fields` now: RPRT_OK, RPRT_WAIT
// while the state is being found and the client has not waited long
// enough, else RPRT_NOT_REACHABLE. For answers that are given in every
// phase, settled() says whether to wait.
int need(const View& view, const Client& c, uint8_t fields);
bool settled(const View& view, const Client& c, uint8_t fields);

// The entries' bodies.
int get_freq(Reply&, const View&, Client&);
int get_mode(Reply&, const View&, Client&);
int get_level(Reply&, const View&, Client&);
int get_func(Reply&, const View&, Client&);
int get_dcd(Reply&, const View&, Client&);
int recv_dtmf(Reply&, const View&, Client&);
int get_info(Reply&, const View&, Client&);
int get_vfo(Reply&, const View&, Client&);
int get_split_vfo(Reply&, const View&, Client&);
int get_powerstat(Reply&, const View&, Client&);
int get_lock_mode(Reply&, const View&, Client&);
int get_ctcss(Reply&, const View&, Client&);
int get_dcs(Reply&, const View&, Client&);
int get_vfo_info(Reply&, const View&, Client&);
int get_rig_info(Reply&, const View&, Client&);
int chk_vfo(Reply&, const View&, Client&);
int dump_state(Reply&, const View&, Client&);
int dump_caps(Reply&, const View&, Client&);
int dump_conf(Reply&, const View&, Client&);
int get_modes(Reply&, const View&, Client&);
int get_mode_bandwidths(Reply&, const View&, Client&);
int get_vfo_list(Reply&, const View&, Client&);
int get_clock(Reply&, const View&, Client&);
int get_twiddle(Reply&, const View&, Client&);
int get_cache(Reply&, const View&, Client&);
int get_separator(Reply&, const View&, Client&);
int set_separator(Reply&, const View&, Client&);
int set_vfo_opt(Reply&, const View&, Client&);
int deprecated(Reply&, const View&, Client&);

int set_freq(Reply&, const View&, Client&);
int set_mode(Reply&, const View&, Client&);
int set_level(Reply&, const View&, Client&);
int set_func(Reply&, const View&, Client&);
int set_vfo(Reply&, const View&, Client&);
int set_split_vfo(Reply&, const View&, Client&);
int set_lock_mode(Reply&, const View&, Client&);
int tape_on(Reply&, const View&, Client&);
int tape_off(Reply&, const View&, Client&);

}  // namespace qvx::rigctl
