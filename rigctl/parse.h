// How a line is cut into commands, as rigctld cuts what it reads: blanks
// (space, tab, CR) separate commands; a command without words needs no
// blank after it ("fmv"); a prefix ("+", ";", "|", ",", any punctuation
// but \ # ( ) _) asks for an extended form for the next command, a second
// one names its separator; "#" starts a comment; "(" and ")" are skipped;
// a byte that is no command is skipped without an answer. A command takes
// a fixed number of words, in VFO mode a VFO word first; what follows them
// is the next command. Unlike rigctld the line bounds everything: a word
// missing at its end is missing, not taken from the next line.
#pragma once

#include "rigctl/protocol.h"

namespace qvx::rigctl {

constexpr int LINE_END = -1;    // next_command(): nothing more on the line
constexpr int NO_COMMAND = -2;  // next_command(): bytes skipped that were no command

// The next command of the line from c.at: its index in the command table
// with its words in c.words (c.at then after them), LINE_END or
// NO_COMMAND. Prefixes on the way are noted in c.prefixed and c.prefix.
int next_command(Client& c);

}  // namespace qvx::rigctl
