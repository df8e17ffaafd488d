// Standard error's lines against what a service's standard error may be: a
// pipe nobody reads, a journal's socket that stalls, a file. The writer
// never waits; what does not fit is dropped and counted, never cut.
#include "platform/real/error_lines.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/scratch.h"

namespace qvx::real {
namespace {

// Both ends of a stream; the writer gets `write_end`, blocking as a child's
// standard error is.
struct Stream {
  int write_end = -1;
  int read_end = -1;
  ~Stream() {
    close(write_end);
    close(read_end);
  }
};

void make_pipe(Stream& s) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  s.read_end = fds[0];
  s.write_end = fds[1];
  fcntl(s.write_end, F_SETPIPE_SZ, 4096);  // the smallest a pipe can be: quickly full
}

void make_socket(Stream& s) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  s.read_end = fds[0];
  s.write_end = fds[1];
}

// Fills the stream to the brim through a non-blocking description of the
// test's own; returns the bytes it took.
size_t fill(const Stream& s) {
  char path[40];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", s.write_end);
  int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  bool own = fd >= 0;
  if (!own) fd = s.write_end;  // a socket cannot be opened again: sent without waiting instead
  std::string chunk(512, 'x');
  size_t filled = 0;
  for (;;) {
    ssize_t n = own ? write(fd, chunk.data(), chunk.size())
                    : send(fd, chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n <= 0) break;
    filled += static_cast<size_t>(n);
  }
  if (own) close(fd);
  return filled;
}

// Reads what the stream holds now.
std::string take(const Stream& s) {
  std::string got;
  char buf[4096];
  pollfd p{s.read_end, POLLIN, 0};
  while (poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
    ssize_t n = read(s.read_end, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
    out.push_back(text.substr(at, nl - at));
  EXPECT_EQ(at, text.size()) << "a line without its newline: " << text.substr(at);
  return out;
}

struct Kind {
  const char* name;
  void (*make)(Stream&);
};
void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

class FullStream : public ::testing::TestWithParam<Kind> {};

// Far more lines than the buffer holds go to a stream that takes nothing:
// every call returns at once. Once the reader catches up, the lines kept
// come out whole and in order, and the next line counts the others.
TEST_P(FullStream, NeverWaitsKeepsWhatFitsAndCountsWhatIsDropped) {
  Stream s;
  GetParam().make(s);
  size_t filler = fill(s);
  ASSERT_GT(filler, 0u);
  auto out = std::make_unique<LineOutput>();
  out->attach(s.write_end);
  EXPECT_EQ(fcntl(s.write_end, F_GETFL) & O_NONBLOCK, 0)
      << "the description shared with others stays blocking";

  const std::string text = "the receiver answers on /dev/ttyUSB0, line ";
  int sent = 0;
  for (size_t bytes = 0; bytes < 2 * LineOutput::BYTES; bytes += text.size() + 8) {
    out->line("head: ", (text + std::to_string(sent)).c_str());
    ++sent;
  }
  std::string got;
  for (;;) {  // the reader catches up
    got += take(s);
    if (!out->waiting()) break;
    out->flush();
  }
  out->line("head: ", "last");
  got += take(s);

  ASSERT_GE(got.size(), filler);
  EXPECT_EQ(got.substr(0, filler), std::string(filler, 'x'));
  std::vector<std::string> lines = lines_of(got.substr(filler));
  ASSERT_GE(lines.size(), 2u);
  size_t kept = lines.size() - 1;
  for (size_t i = 0; i < kept; ++i) EXPECT_EQ(lines[i], "head: " + text + std::to_string(i));
  int dropped = sent - static_cast<int>(kept);
  EXPECT_GT(dropped, 0) << "more lines than the buffer holds";
  EXPECT_EQ(lines.back(), "head: last (" + std::to_string(dropped) + " earlier lines dropped)");

  out->line("head: ", "after");
  EXPECT_EQ(take(s), "head: after\n") << "counted once";
}

INSTANTIATE_TEST_SUITE_P(Streams, FullStream,
                         ::testing::Values(Kind{"Pipe", make_pipe}, Kind{"Socket", make_socket}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ErrorLines, OneLineDroppedIsCountedInTheSingular) {
  Stream s;
  make_pipe(s);
  size_t filler = fill(s);
  auto out = std::make_unique<LineOutput>();
  out->attach(s.write_end);
  std::string big(LineOutput::BYTES / 2 + 1, 'b');  // two of them do not fit
  out->line("", big.c_str());
  out->line("", big.c_str());
  std::string got;
  while (out->waiting()) {
    got += take(s);
    out->flush();
  }
  out->line("", "next");
  got += take(s);
  ASSERT_GE(got.size(), filler);
  EXPECT_EQ(got.substr(filler), big + "\nnext (1 earlier line dropped)\n");
}

// The trace's lines come between a reply and the next request, where no
// system call should: they wait for the flush the line's wait makes, and
// those that find the buffer full are dropped and counted there too.
TEST(ErrorLines, QueuedLinesWaitForTheFlushAndAFullBufferCountsWhatItDropped) {
  Stream s;
  make_pipe(s);
  auto out = std::make_unique<LineOutput>();
  out->attach(s.write_end);
  out->queue("", "0.000412 -> 80 E0 7F 09  identity query");
  out->queue("", "0.011301 <- E0 80 7F 09 51 56 58 24 00  identity QVX, firmware 2.4");
  EXPECT_EQ(take(s), "") << "nothing written before the flush";
  out->flush();
  EXPECT_EQ(take(s),
            "0.000412 -> 80 E0 7F 09  identity query\n"
            "0.011301 <- E0 80 7F 09 51 56 58 24 00  identity QVX, firmware 2.4\n");

  const std::string line(100, 'f');
  int queued = 0;
  for (size_t bytes = 0; bytes < 2 * LineOutput::BYTES; bytes += line.size() + 1, ++queued)
    out->queue("", line.c_str());
  EXPECT_EQ(take(s), "") << "still nothing before the flush";
  std::string got;
  while (out->waiting()) {
    out->flush();
    got += take(s);
  }
  out->queue("", "after");
  out->flush();
  got += take(s);
  std::vector<std::string> lines = lines_of(got);
  ASSERT_GE(lines.size(), 2u);
  int kept = static_cast<int>(lines.size()) - 1;
  for (int i = 0; i < kept; ++i) EXPECT_EQ(lines[static_cast<size_t>(i)], line) << i;
  EXPECT_EQ(lines.back(), "after (" + std::to_string(queued - kept) + " earlier lines dropped)");
  EXPECT_GT(queued - kept, 0);
}

// A device path may hold a newline and an escape sequence; the line shows
// them so, whatever its length, and cannot forge a line of its own.
TEST(ErrorLines, ControlCharactersShowInCaretNotationAndLongLinesStayWhole) {
  Stream s;
  make_pipe(s);
  LineOutput out;
  out.attach(s.write_end);
  out.line("2026-12-22T12:00:00Z quorvix: ", "on /tmp/x\n2026-01-01T00:00:00Z quorvix: forged\r\x1b[2J\x7f");
  EXPECT_EQ(take(s),
            "2026-12-22T12:00:00Z quorvix: on /tmp/x^J2026-01-01T00:00:00Z quorvix: forged^M^[[2J^?\n");
  std::string path = "/dev/serial/by-id/" + std::string(4000, 'p');
  out.line("link found: ", path.c_str());
  std::string got;
  while (got.size() < path.size() + 13) {
    pollfd p{s.read_end, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    got += take(s);
    out.flush();
  }
  EXPECT_EQ(got, "link found: " + path + "\n");
}

// A file is written through the description it was given, so a file opened
// for appending keeps what it held.
TEST(ErrorLines, AFileOpenedForAppendingKeepsWhatItHeld) {
  const scratch::Dir dir("error-lines");
  std::string path = dir.path + "/stderr";
  {
    std::ofstream before(path);
    before << "earlier\n";
  }
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    LineOutput out;
    out.attach(fd);
    out.line("quorvix: ", "stopped");
  }
  close(fd);
  EXPECT_EQ(scratch::read_file(path), "earlier\nquorvix: stopped\n");
}

}  // namespace
}  // namespace qvx::real
