// Lines on standard error that never wait for it. A program run headless
// writes its events there, and standard error may be a journal that stalls
// or a pipe into a pager nobody reads: a write that waited would stop the
// polling of the receiver and the network server with it.
//
// The lines wait in a bounded buffer until the stream takes them, a part at
// a time. A line that does not fit is dropped and counted, and the next
// line that fits says so at its end: " (3 earlier lines dropped)". Control
// characters show in caret notation (caret.h), so that each line is one
// line, whole.
#pragma once

#include <cstddef>

namespace qvx::real {

class LineOutput {
 public:
  static constexpr size_t BYTES = 16384;  // the longest line, a device path shown whole, takes half

  LineOutput() = default;
  ~LineOutput() { detach(); }
  LineOutput(const LineOutput&) = delete;
  LineOutput& operator=(const LineOutput&) = delete;

  // Writes to `fd` from now on, without ever waiting: a socket (the
  // journal's) with MSG_DONTWAIT, a pipe or a terminal through a
  // non-blocking file description of its own (so that the shell sharing
  // the stream is not made non-blocking too), a file as it is.
  void attach(int fd);
  // `head` and `text` as one line; the newline is added. It goes out at
  // once, as far as the stream takes it.
  void line(const char* head, const char* text);
  // The same, left to wait for the next flush: for lines that come where
  // no system call should (the trace's, on the way from a reply to the
  // next request).
  void queue(const char* head, const char* text);
  // As much of what waits as the stream takes now.
  void flush();
  // Leaving: gives a stream that reads slowly up to `timeout_ms` for what
  // still waits.
  void flush_within(int timeout_ms);
  void detach();

  bool attached() const { return how_ != How::NONE; }
  size_t waiting() const { return len_ - sent_; }

 private:
  enum class How { NONE, SEND, WRITE, POLL_FIRST };
  long put(const char* data, size_t size);
  void append(const char* text);
  void compact();

  How how_ = How::NONE;
  int fd_ = -1;
  bool own_fd_ = false;
  unsigned dropped_ = 0;
  size_t len_ = 0;
  size_t sent_ = 0;
  char buf_[BYTES] = {};
};

// The program's standard error, as platform.h's error_line writes it.
LineOutput& error_output();
// The trace's output (platform.h, trace_line), when one is open; and what
// still waits of it gets up to `timeout_ms` on the way out.
LineOutput* trace_output();
void trace_finish(int timeout_ms);

}  // namespace qvx::real
