#include "rigctl/parse.h"

#include "rigctl/table.h"

namespace qvx::rigctl {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool is_prefix(char c) {
  if (c <= ' ' || c >= 127) return false;
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return false;
  return c != '\\' && c != '#' && c != '(' && c != ')' && c != '_';
}

int word_end(const Client& c, int at) {
  while (at < c.length && !is_blank(c.line[at])) ++at;
  return at;
}

// The first prefix asks for the extended form ("+" with a record a line,
// any other with records on one line, separated by it); a second names
// the separator, except that "+" after another keeps the first's.
void take_prefix(Client& c, char p) {
  if (!c.prefixed) {
    c.prefixed = true;
    c.prefix = {true, p == '+' ? '\n' : p};
  } else if (p != '+' || c.prefix.separator == '\n') {
    c.prefix.separator = p;
  }
}

// Blanks, comments, parentheses and prefixes up to the next command.
void skip_to_command(Client& c) {
  while (c.at < c.length) {
    char ch = c.line[c.at];
    if (ch == '#') {
      c.at = static_cast<int16_t>(c.length);
    } else if (is_blank(ch) || ch == '(' || ch == ')') {
      ++c.at;
    } else if (is_prefix(ch)) {
      take_prefix(c, ch);
      ++c.at;
    } else {
      return;
    }
  }
}

// A command starts a word when nothing but blanks and prefixes stand
// before it: only there is a whole word taken as a long name without its
// backslash ("get_freq", "AOS"), which rigctld would read letter by letter.
bool at_word_start(const Client& c) {
  for (int i = c.at - 1; i >= 0; --i) {
    if (is_blank(c.line[i])) return true;
    if (!is_prefix(c.line[i])) return false;
  }
  return true;
}

// The command at c.at; c.at goes past its name.
int name_command(Client& c) {
  int end = word_end(c, c.at);
  Token word{c.line + c.at, end - c.at};
  if (c.line[c.at] == '\\') {
    c.at = static_cast<int16_t>(end);
    return find_long_name({word.text + 1, word.length - 1});
  }
  if (at_word_start(c)) {
    int found = find_long_name(word);
    if (found >= 0) {
      c.at = static_cast<int16_t>(end);
      return found;
    }
  }
  return find_code(c.line[c.at++]);
}

void note_word(Words& w, int16_t at, int16_t length, bool is_vfo) {
  if (is_vfo) {
    w.vfo_at = at;
    w.vfo_length = length;
    return;
  }
  w.arg_at[w.args] = at;
  w.arg_length[w.args] = length;
  ++w.args;
}

// The rest of the line, its leading blanks kept for the echo: send_morse's text.
void take_text(Client& c, Words& w) {
  int at = c.at;
  while (at < c.length && is_blank(c.line[at])) ++at;
  if (at < c.length) note_word(w, static_cast<int16_t>(at), static_cast<int16_t>(c.length - at), false);
  c.at = static_cast<int16_t>(c.length);
}

// The command's words. rigctld skips the byte right after a letter that
// takes words, whatever it is, so that "F146520000" tunes 46.52 MHz and
// "T1" waits for a value; here a word glued to the letter is its first.
void take_words(Client& c, const Command& cmd) {
  Words& w = c.words;
  if (cmd.layout & TEXT_ARG) {
    take_text(c, w);
    return;
  }
  bool vfo = c.vfo_mode && (cmd.layout & TAKES_VFO);
  int wanted = cmd.words + (vfo ? 1 : 0);
  for (int k = 0; k < wanted; ++k) {
    while (c.at < c.length && is_blank(c.line[c.at])) ++c.at;
    if (c.at >= c.length) return;
    int end = word_end(c, c.at);
    bool is_vfo = vfo && k == 0;
    note_word(w, c.at, static_cast<int16_t>(end - c.at), is_vfo);
    c.at = static_cast<int16_t>(end);
    if (!is_vfo && w.args == 1 && (cmd.layout & LISTS) && same(arg(c, 0), "?")) return;
  }
}

}  // namespace

int next_command(Client& c) {
  skip_to_command(c);
  if (c.at >= c.length) return LINE_END;
  int index = name_command(c);
  if (index < 0) return NO_COMMAND;
  c.words = {};
  c.words.command = index;
  c.words.rest_at = c.at;
  take_words(c, table_entry(index));
  return index;
}

}  // namespace qvx::rigctl
