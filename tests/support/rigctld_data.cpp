/*
 * Turns a rigctld answer file into exchanges and checks a live answer against one of them.
 * read_file() gathers directives, the line sent and its expected answer in one Exchange, which a
 * blank line completes. match_answer() then pulls lines through the caller's `next`, comparing
 * each with line_matches() and letting blocks swallow lines until their end line comes. It stops
 * at the first mismatch, so `got` holds the lines read up to and including that one.
 */
#include "tests/support/rigctld_data.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace rigdata {
namespace {

// The escapes of ">=" and "<=" lines: \n \r \t \\ \xHH.
std::string unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash that ends the text has nothing to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    char n = text[++i];
    // Both hex digits must be present: in "\x41" `i` is 1 at the x and 3 < 4, so stoi reads "41"
    // and gives 'A'. Other escaped characters, the backslash among them, stand for themselves.
    if (n == 'x' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += n == 'n' ? '\n' : n == 'r' ? '\r' : n == 't' ? '\t' : n;
    }
  }
  return out;
}

bool starts(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

void add_answer(Exchange& e, const std::string& line) {
  if (line == "<" || line == "< ") {
    e.answer.push_back({Expected::Kind::LINE, ""});
  } else if (starts(line, "<* ")) {
    e.answer.push_back({Expected::Kind::BLOCK, line.substr(3)});
  } else if (starts(line, "<*")) {
    e.answer.push_back({Expected::Kind::BLOCK, ""});
  } else if (starts(line, "<= ")) {
    std::string bytes = unescape(line.substr(3));
    // The line may spell out its final newline, but patterns are compared with lines that have
    // lost theirs, so one is dropped.
    if (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
    e.answer.push_back({Expected::Kind::LINE, bytes});
  } else if (starts(line, "< ")) {
    e.answer.push_back({Expected::Kind::LINE, line.substr(2)});
  }
}

void add_directive(Exchange& e, const std::string& word) {
  if (word == "no-answer")
    e.no_answer = true;
  else if (word == "closed")
    e.closed = true;
  else if (word == "rigctld-exited")
    e.exited = true;
  else
    e.directives.push_back(word);
}

// Matches `got` from `at` against `pattern` from `p`, fields by backtracking.
bool match_from(const std::string& pattern, size_t p, const std::string& got, size_t at) {
  while (p < pattern.size() && pattern[p] != '{') {
    if (at >= got.size() || got[at] != pattern[p]) return false;
    ++p;
    ++at;
  }
  if (p == pattern.size()) return at == got.size();
  size_t close = pattern.find('}', p);
  if (close == std::string::npos) return false;
  // Tries the shortest field first, an empty one included. For "RPRT {n}" against "RPRT -1" the
  // text matches up to 5; `end` 5 and 6 leave characters over, and 7 reaches the end of both.
  for (size_t end = at; end <= got.size(); ++end)
    if (match_from(pattern, close + 1, got, end)) return true;
  return false;
}

}  // namespace

std::vector<Exchange> read_file(const std::string& relative) {
  std::string path = std::string(QVX_SOURCE_DIR) + "/tests/data/rigctld/" + relative;
  std::ifstream f(path);
  if (!f) throw std::runtime_error("cannot read " + path);
  std::vector<Exchange> all;
  Exchange e;
  bool head = true, sent = false;
  int number = 0;
  for (std::string line; std::getline(f, line);) {
    ++number;
    if (head) {
      // Everything up to and including the first blank line is heading and is skipped, though
      // `number` counts it.
      head = !line.empty();
      continue;
    }
    if (line.empty()) {
      // Without a line sent, a blank line completes nothing and `e` is kept, so directives
      // standing above it still belong to the next exchange.
      if (sent) all.push_back(e);
      if (sent) e = Exchange{};
      sent = false;
    } else if (starts(line, ">= ")) {
      e.line = number;
      e.sent_text = line.substr(3);
      e.sent = unescape(e.sent_text);
      sent = true;
    } else if (line == ">" || starts(line, "> ")) {
      e.line = number;
      e.sent_text = line.size() > 2 ? line.substr(2) : "";
      e.sent = e.sent_text + "\n";
      sent = true;
    } else if (starts(line, "<")) {
      add_answer(e, line);
    } else if (starts(line, "! ")) {
      add_directive(e, line.substr(2));
    }
  }
  // The last exchange needs no blank line after it.
  if (sent) all.push_back(e);
  return all;
}

bool line_matches(const std::string& pattern, const std::string& got) {
  return match_from(pattern, 0, got, 0);
}

std::string match_answer(const std::vector<Expected>& want,
                         const std::function<std::optional<std::string>()>& next,
                         const std::string& block_end, std::vector<std::string>* got) {
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i].kind == Expected::Kind::BLOCK) {
      size_t after = i;
      while (after < want.size() && want[after].kind == Expected::Kind::BLOCK) ++after;
      // Adjacent blocks act as one, ended by the first line that fits the next expected line, or
      // `block_end` if none follows.
      const std::string& until = after < want.size() ? want[after].text : block_end;
      for (;;) {
        std::optional<std::string> line = next();
        if (!line) return "the block never ended with \"" + until + "\"";
        got->push_back(*line);
        if (line_matches(until, *line)) break;
      }
      i = after;  // the line that ended the block is matched
      continue;
    }
    std::optional<std::string> line = next();
    if (!line) return "no line where \"" + want[i].text + "\" was due";
    got->push_back(*line);
    if (!line_matches(want[i].text, *line)) return "\"" + *line + "\" where \"" + want[i].text + "\" was due";
  }
  return "";
}

}  // namespace rigdata
