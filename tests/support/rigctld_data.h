// The rigctld answer files of tests/data/rigctld/ (their format is in the
// README.md there): what Hamlib's rigctld -m 1 answered to each line sent,
// read into exchanges, and the matching of another server's answer
// against one: its layout, its number of lines, its RPRT codes, any value
// where a {...} field stands.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rigdata {

struct Expected {
  enum class Kind { LINE, BLOCK };  // LINE: text with {...} fields; BLOCK: a <* line, any text
  Kind kind;
  std::string text;
};

struct Exchange {
  int line = 0;                         // where its line sent is in the file
  std::vector<std::string> directives;  // before the line sent: "reconnect", "pause 0.5", ...
  std::string sent_text;                // as written after "> " or ">= "
  std::string sent;                     // the bytes sent
  std::vector<Expected> answer;
  bool no_answer = false;  // nothing came back
  bool closed = false;     // rigctld closed the connection after it
  bool exited = false;     // and ended
};

// The file at `relative` under tests/data/rigctld/; throws when it cannot be read.
std::vector<Exchange> read_file(const std::string& relative);

// Whether `got` (a line without its newline) is `pattern`: its text outside
// {...} byte for byte, each field any text.
bool line_matches(const std::string& pattern, const std::string& got);

// Reads an answer line by line with `next` (nullopt: none came) and
// matches it against `want`; a run of block lines is any number of lines
// up to the next expected line or, at the end, up to and including a line
// `block_end`. "" when it matches, otherwise what did not; `got` collects
// the lines read.
std::string match_answer(const std::vector<Expected>& want,
                         const std::function<std::optional<std::string>()>& next,
                         const std::string& block_end, std::vector<std::string>* got);

}  // namespace rigdata
