// The command table of the protocol and what its entries are made of.
#pragma once

#include <cstdint>

#include "rigctl/protocol.h"
#include "rigctl/text.h"

namespace qvx::rigctl {

// How an answer is laid out. Plain: one value a line, a report only for
// changes and failures. Extended: the command's name and arguments, then
// "Label: value" items and the report, each after the client's separator.
struct Reply {
  Answer& out;
  char form;
  bool extended() const { return form != 0; }
  char separator() const { return form == '+' ? '\n' : form; }
};
// An item: begin_item() (label nullptr: the value stands alone), the value
// written straight into reply.out, end_item().
void begin_item(Reply& reply, const char* label);
void end_item(Reply& reply);
void item(Reply& reply, const char* label, const char* value);
void item_int(Reply& reply, const char* label, int64_t value);

enum class Kind : uint8_t {
  READ,     // answered from the view, in the control phase only
  ALWAYS,   // answered in every phase: what a client needs to connect
  CHANGE,   // checked, then queued for the receiver (or answered at once)
  LACKING,  // a feature the receiver does not have
  QUIT,
};

// Layout quirks that clients expect because rigctld has them.
constexpr uint8_t PLAIN_REPORT = 1;          // the plain form reports success too
constexpr uint8_t REPORT_AFTER_NEWLINE = 2;  // the report follows a newline, whatever the separator
constexpr uint8_t BARE = 4;                  // no name, no report: the entry writes it all
constexpr uint8_t TEXT_ARG = 8;              // the argument is the rest of the line, blanks and all

struct Command {
  const char* short_name;  // one letter, or AOS/LOS; nullptr: none
  const char* long_name;   // sent as \long_name, also the name in extended answers
  Kind kind;
  uint8_t min_args;
  uint8_t layout;
  // READ/ALWAYS: adds the items, returns the report number. CHANGE: fills
  // c.change and returns 0 to queue it, or answers with a number (and
  // items) at once, leaving the request NONE.
  int (*run)(Reply& reply, const View& view, Client& c);
};

const Command& table_entry(int index);
int find_command(Token word);  // -1: no such command

inline Token arg(const Client& c, int i) { return {c.line + c.arg_at[i], c.arg_length[i]}; }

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
int chk_vfo(Reply&, const View&, Client&);
int dump_state(Reply&, const View&, Client&);

int set_freq(Reply&, const View&, Client&);
int set_mode(Reply&, const View&, Client&);
int set_level(Reply&, const View&, Client&);
int set_func(Reply&, const View&, Client&);
int set_vfo(Reply&, const View&, Client&);
int tape_on(Reply&, const View&, Client&);
int tape_off(Reply&, const View&, Client&);

}  // namespace qvx::rigctl
