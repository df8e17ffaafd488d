/*
 * Starts the simulator with pipes on its standard input and output and a temporary trace file, and
 * returns from the constructor once the pty is announced. Control lines go out through send();
 * answers come back through fill(), which splits output into lines_, and read_line(), which hands
 * them out in order by next_. The trace queries read the whole file again on each call,
 * independently of the pipes. stop() ends the child and stores its result in exit_, and the
 * destructor calls it if nobody has.
 */
#include "support/simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/scratch.h"

#ifndef QVX_SIM
#error "QVX_SIM must name the simulator binary"
#endif

namespace e2e {

Simulator::Simulator(std::vector<std::string> args, milliseconds timeout) {
  signal(SIGPIPE, SIG_IGN);  // a simulator that died must fail the test, not kill it
  char trace_name[] = "/tmp/qvx-e2e-trace-XXXXXX";
  int trace_fd = mkstemp(trace_name);
  if (trace_fd < 0) throw std::runtime_error(std::string("mkstemp: ") + strerror(errno));
  // Only the unique name is needed here; the simulator gets the path as an argument.
  close(trace_fd);
  trace_path_ = trace_name;
  args.insert(args.begin(), {QVX_SIM, "--trace", trace_path_});
  std::vector<char*> argv = c_strings(args);
  int to_child[2], from_child[2];
  // The child's copies of these ends vanish at exec, while the dup2 copies on 0 and 1 stay open.
  // Otherwise the child would hold the write end of its own input and never see it end.
  if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("pipe: ") + strerror(errno));
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + strerror(errno));
  if (pid_ == 0) {
    prepare_child();
    setpgid(0, 0);  // keep it out of the way of signals meant for the test
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and buffered output copied from
    // the test process; the parent then sees the output end and throws.
    _exit(127);
  }
  close(to_child[0]);
  // While the parent held this write end, reading out_ could never report the end of output.
  close(from_child[1]);
  in_ = to_child[1];
  out_ = from_child[0];
  fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) | O_NONBLOCK);

  auto first = wait_line([](const std::string& l) { return l.rfind("pty ", 0) == 0; }, timeout);
  if (!first) {
    std::string said;
    // lines_ keeps lines already read, so the message holds everything said so far.
    for (auto& l : lines_) said += l + "\n";
    // The destructor does not run when the constructor throws, so everything is released here.
    kill_child(pid_);
    unlink(trace_path_.c_str());
    close(in_);
    close(out_);
    throw std::runtime_error("the simulator announced no pty; it said:\n" + said);
  }
  // Drops the "pty " prefix: "pty /dev/pts/7" becomes "/dev/pts/7".
  pty_ = first->substr(4);
}

Simulator::~Simulator() {
  if (!exit_) stop(milliseconds(1000));
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
  if (!trace_path_.empty()) unlink(trace_path_.c_str());
}

std::string Simulator::trace() const { return scratch::read_file(trace_path_); }

bool Simulator::wait_trace(const std::function<bool(const std::string&)>& pred, milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    if (pred(trace())) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
}

namespace {

// Keeps what follows the four characters " -> ", so "0.412000 -> 80 E0 7F 05" gives "80 E0 7F 05".
// Replies, marked "<-", are left out.
std::vector<std::string> requests_in(const std::string& trace) {
  std::vector<std::string> out;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    size_t at = line.find(" -> ");
    if (at != std::string::npos) out.push_back(line.substr(at + 4));
  }
  return out;
}

}  // namespace

std::vector<std::string> Simulator::requests() const { return requests_in(trace()); }

size_t Simulator::find_request(const std::string& frame, size_t after) const {
  auto r = requests();
  for (size_t i = after; i < r.size(); ++i)
    if (r[i].rfind(frame, 0) == 0 && (r[i].size() == frame.size() || r[i][frame.size()] == ' ')) return i;
  return SIZE_MAX;
}

bool Simulator::wait_requests(size_t n, milliseconds timeout) {
  // The count starts at the call: with 5 requests traced and `n` 2, it waits for 7. Requests made
  // before the call do not help, so an action that may send at once should follow a count taken
  // earlier.
  size_t want = requests().size() + n;
  return wait_trace([&](const std::string& tr) { return requests_in(tr).size() >= want; }, timeout);
}

// True means at least one whole line was added. An unfinished line stays in pending_ until its
// newline arrives.
bool Simulator::fill(Clock::time_point deadline) {
  for (;;) {
    char buf[4096];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n > 0) {
      pending_.append(buf, static_cast<size_t>(n));
      size_t nl;
      bool got = false;
      while ((nl = pending_.find('\n')) != std::string::npos) {
        lines_.push_back(pending_.substr(0, nl));
        pending_.erase(0, nl + 1);
        got = true;
      }
      if (got) return true;
      continue;
    }
    if (n == 0) return false;  // it closed its output
    if (errno != EAGAIN && errno != EINTR) return false;
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    poll(&p, 1, static_cast<int>(std::min<long>(left, 50)));
  }
}

std::optional<std::string> Simulator::read_line(milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (next_ >= lines_.size())
    if (!fill(deadline)) return std::nullopt;
  return lines_[next_++];
}

std::optional<std::string> Simulator::wait_line(const std::function<bool(const std::string&)>& pred,
                                                milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    // A zero timeout still hands out lines already split, so a passed deadline does not hide them.
    auto line = read_line(left > milliseconds(0) ? left : milliseconds(0));
    if (!line) return std::nullopt;
    if (pred(*line)) return line;
  }
}

void Simulator::send(const std::string& line) {
  std::string l = line + "\n";
  const char* p = l.data();
  size_t left = l.size();
  while (left > 0) {
    ssize_t n = write(in_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      // With SIGPIPE ignored, a dead simulator shows up here as a failed write; command() then
      // reports it as a missing answer.
      return;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

// Takes the next unread line as the answer, so earlier output must have been read first.
std::optional<std::string> Simulator::command(const std::string& line, milliseconds timeout) {
  send(line);
  return read_line(timeout);
}

std::optional<Exit> Simulator::stop(milliseconds timeout) {
  if (exit_) return exit_;
  if (in_ >= 0) {
    close(in_);
    in_ = -1;
  }
  kill(pid_, SIGTERM);
  exit_ = wait_child(pid_, Clock::now() + timeout);
  if (!exit_) {
    kill_child(pid_);
    // Marks the child as finished, so later calls and the destructor do not signal its pid again.
    // This call returns nullopt, but later ones return this default Exit.
    exit_ = Exit{};
    return std::nullopt;
  }
  return exit_;
}

std::string Simulator::commands(const std::vector<std::string>& lines) {
  for (const std::string& l : lines) {
    std::optional<std::string> answer = command(l);
    // An empty optional also differs from "ok", so a missing answer stops the sequence too.
    if (answer != "ok") return l + ": " + answer.value_or("(no answer)");
  }
  return "";
}

std::string Simulator::trace_tail(int lines) const {
  std::string s = trace();
  size_t at = s.size();
  while (lines-- > 0 && at > 0) {
    size_t nl = s.rfind('\n', at - 1);
    if (nl == std::string::npos) return s;
    at = nl;
  }
  return s.substr(at);
}

}  // namespace e2e
