#include "platform/real/error_lines.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/real/caret.h"
#include "platform/real/real.h"

namespace qvx::real {
namespace {

// A description of our own for a pipe, a FIFO or a terminal: opening the
// descriptor's /proc name opens the object afresh. Not for a file, whose
// offset and append mode belong to the description the program was given.
int own_description(int fd) {
  char path[40];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

void dropped_note(unsigned count, char (&out)[48]) {
  std::snprintf(out, sizeof out, " (%u earlier line%s dropped)", count, count == 1 ? "" : "s");
}

}  // namespace

void LineOutput::attach(int fd) {
  detach();
  struct stat st;
  if (fstat(fd, &st) != 0) return;
  fd_ = fd;
  if (S_ISSOCK(st.st_mode)) {
    how_ = How::SEND;
  } else if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
    int own = own_description(fd);
    own_fd_ = own >= 0;
    if (own_fd_) fd_ = own;
    // Without /proc: a write only when poll() says a pipe's worth fits.
    how_ = own_fd_ ? How::WRITE : How::POLL_FIRST;
  } else {
    how_ = How::WRITE;
  }
}

void LineOutput::detach() {
  if (own_fd_) close(fd_);
  own_fd_ = false;
  fd_ = -1;
  how_ = How::NONE;
  len_ = sent_ = 0;
  dropped_ = 0;
}

long LineOutput::put(const char* data, size_t size) {
  if (how_ == How::SEND) return send(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (how_ == How::POLL_FIRST) {
    pollfd p{fd_, POLLOUT, 0};
    if (poll(&p, 1, 0) != 1 || !(p.revents & POLLOUT)) {
      errno = EAGAIN;
      return -1;
    }
    if (size > PIPE_BUF) size = PIPE_BUF;
  }
  return write(fd_, data, size);
}

void LineOutput::flush() {
  while (sent_ < len_) {
    long n = put(buf_ + sent_, len_ - sent_);
    if (n > 0) {
      sent_ += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOSPC || errno == EDQUOT)) {
      return;  // later: a full disk may have room again, and a line is never cut
    } else {
      sent_ = len_;  // the reader has gone: nobody will read them
    }
  }
  len_ = sent_ = 0;
}

void LineOutput::flush_within(int timeout_ms) {
  auto step = [](void* self) -> bool {
    auto* out = static_cast<LineOutput*>(self);
    out->flush();
    return out->waiting();
  };
  flush_for(fd_, timeout_ms, step, this);
}

void LineOutput::compact() {
  if (sent_ == 0) return;
  std::memmove(buf_, buf_ + sent_, len_ - sent_);
  len_ -= sent_;
  sent_ = 0;
}

void LineOutput::append(const char* text) {
  for (const char* p = text; *p; ++p) len_ += put_caret(*p, buf_ + len_);
}

void LineOutput::line(const char* head, const char* text) {
  if (!attached()) return;
  flush();
  queue(head, text);
  flush();
}

void LineOutput::queue(const char* head, const char* text) {
  if (!attached()) return;
  char note[48] = "";
  if (dropped_) dropped_note(dropped_, note);
  size_t need = caret_length(head) + caret_length(text) + std::strlen(note) + 1;
  compact();
  if (need > BYTES - len_) {
    ++dropped_;
    return;
  }
  append(head);
  append(text);
  append(note);
  buf_[len_++] = '\n';
  dropped_ = 0;
}

LineOutput& error_output() {
  static LineOutput out;
  return out;
}

void error_lines_finish(int timeout_ms) {
  LineOutput& out = error_output();
  if (out.attached()) out.flush_within(timeout_ms);
}

}  // namespace qvx::real

namespace qvx {

// Standard error as it is when the first line comes: the descriptors have
// been made safe by then (platform_prepare).
void error_line(const char* head, const char* text) {
  real::LineOutput& out = real::error_output();
  if (!out.attached()) out.attach(STDERR_FILENO);
  out.line(head, text);
}

void error_lines_flush() {
  real::LineOutput& out = real::error_output();
  if (out.waiting()) out.flush();
}

}  // namespace qvx
