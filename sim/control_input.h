// Control lines as they come in on a pipe: cut at each newline, each line
// bounded. A line longer than the bound is dropped whole as its bytes come
// in (the work stays linear in the input, whatever the line's length) and
// answered once, when it ends, with a short error. Answers are written as
// one line each, whatever bytes the command held.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

namespace qvx::sim {

class ControlInput {
 public:
  static constexpr size_t MAX_LINE = 4096;  // bytes before the newline
  static constexpr const char* TOO_LONG = "error: line too long (more than 4096 bytes)";

  // `on_line` gets each complete line without its newline; `on_overlong`
  // is called once at the end of each line beyond the bound.
  using Sink = std::function<void(const std::string& line)>;
  ControlInput(Sink on_line, std::function<void()> on_overlong)
      : on_line_(std::move(on_line)), on_overlong_(std::move(on_overlong)) {}

  void feed(const char* data, size_t n);

 private:
  Sink on_line_;
  std::function<void()> on_overlong_;
  std::string partial_;
  bool overlong_ = false;  // inside a line past the bound: its bytes are dropped
};

// `text` as one output line: control bytes (NUL, CR, ESC, ...) and DEL as
// \xNN, so that an answer that repeats a command keeps to its line, then
// the newline.
std::string answer_line(const std::string& text);

}  // namespace qvx::sim
