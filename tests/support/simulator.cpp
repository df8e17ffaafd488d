/*
 * Runs the simulator as a child process, reached in three ways: control lines written to its
 * input, answers read from its output, and a trace file read from disk. The constructor settles
 * the trace file, starts the child and consumes output up to the pty line. Output passes from
 * pending_, which holds raw bytes, to lines_, which holds whole lines, and next_ marks the first
 * one not yet handed out. An answer is simply the next unread line, so earlier output must be
 * taken before a command is sent.
 */
#include "tests/support/simulator.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/scratch.h"

namespace e2e {

// Runs while child_ is being initialised. It may set trace_path_ and own_trace_ only because both
// are declared before child_; members declared after it do not exist yet.
Launch Simulator::launch(std::vector<std::string> args, const SimulatorSetup& setup) {
  signal(SIGPIPE, SIG_IGN);  // a simulator that died must fail the test, not kill it
  auto named = std::find(args.begin(), args.end(), "--trace");
  if (named != args.end() && named + 1 != args.end()) {
    trace_path_ = *(named + 1);
  } else if (setup.traced) {
    // mkstemp writes the chosen name over the X's and creates the file, so the path exists before
    // the simulator starts. Only the name is needed, hence the close.
    char trace_name[] = "/tmp/qvx-e2e-trace-XXXXXX";
    int trace_fd = mkstemp(trace_name);
    if (trace_fd < 0) throw std::runtime_error(std::string("mkstemp: ") + strerror(errno));
    close(trace_fd);
    trace_path_ = trace_name;
    own_trace_ = true;
    args.insert(args.begin(), {"--trace", trace_path_});
  }
  // Inserted last so that it ends up first: program, --trace, path, then the caller's arguments.
  args.insert(args.begin(), setup.program);
  Launch l;
  l.argv = std::move(args);
  l.in = Stream::pipe();
  l.out = Stream::pipe();
  return l;
}

Simulator::Simulator(std::vector<std::string> args, const SimulatorSetup& setup)
    : child_(launch(std::move(args), setup)) {
  auto first = wait_line([](const std::string& l) { return l.rfind("pty ", 0) == 0; }, setup.timeout);
  if (!first) {
    std::string said;
    for (auto& l : lines_) said += l + "\n";
    // The destructor does not run for a constructor that throws, so the child's group and the
    // temporary file are dealt with here.
    child_.kill_group();
    if (own_trace_) unlink(trace_path_.c_str());
    throw std::runtime_error("the simulator announced no pty; it said:\n" + said);
  }
  pty_ = first->substr(4);
}

Simulator::~Simulator() {
  if (!stopped_) stop(milliseconds(1000));
  if (own_trace_) unlink(trace_path_.c_str());
}

std::string Simulator::trace() const { return scratch::read_file(trace_path_); }

bool Simulator::wait_trace(const std::function<bool(const std::string&)>& pred, milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    // Tested before the clock, so even a zero timeout looks at the trace once.
    if (pred(trace())) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
}

namespace {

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
  // Counted on entry: with 5 requests traced and n = 2 it waits for 7. Requests traced before the
  // call do not count towards n.
  size_t want = requests().size() + n;
  return wait_trace([&](const std::string& tr) { return requests_in(tr).size() >= want; }, timeout);
}

bool Simulator::fill(Clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    long n = read_output(child_.out(), pending_, std::clamp(left, milliseconds(0), milliseconds(50)));
    if (n < 0) return false;  // it closed its output
    size_t nl;
    bool got = false;
    // One read can bring several lines or part of one: "ok\npt" adds "ok" to lines_ and leaves
    // "pt" in pending_ for the next read.
    while ((nl = pending_.find('\n')) != std::string::npos) {
      lines_.push_back(pending_.substr(0, nl));
      pending_.erase(0, nl + 1);
      got = true;
    }
    if (got) return true;
    if (n == 0 && left <= milliseconds(0)) return false;
  }
}

std::optional<std::string> Simulator::read_line(milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (next_ >= lines_.size())
    if (!fill(deadline)) return std::nullopt;
  // Lines stay in lines_ after they are handed out, which lets the constructor quote everything
  // that was said.
  return lines_[next_++];
}

std::optional<std::string> Simulator::wait_line(const std::function<bool(const std::string&)>& pred,
                                                milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    auto line = read_line(left > milliseconds(0) ? left : milliseconds(0));
    if (!line) return std::nullopt;
    // A line that fails pred is consumed all the same; a later read_line does not see it again.
    if (pred(*line)) return line;
  }
}

void Simulator::send(const std::string& line) {
  std::string l = line + "\n";
  const char* p = l.data();
  size_t left = l.size();
  while (left > 0) {
    ssize_t n = write(child_.in(), p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Other errors, such as a broken pipe, are not reported here; in command() they show up as a
      // missing answer.
      return;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

std::optional<std::string> Simulator::command(const std::string& line, milliseconds timeout) {
  send(line);
  return read_line(timeout);
}

std::optional<Exit> Simulator::stop(milliseconds timeout) {
  if (stopped_) return child_.ended();
  stopped_ = true;
  child_.close_in();
  child_.signal(SIGTERM);
  if (child_.wait(timeout)) return child_.ended();
  child_.kill_group();
  return std::nullopt;
}

std::string Simulator::commands(const std::vector<std::string>& lines) {
  for (const std::string& l : lines) {
    std::optional<std::string> answer = command(l);
    // An empty optional also differs from "ok", so a missing answer ends the run like a refusal.
    if (answer != "ok") return l + ": " + answer.value_or("(no answer)");
  }
  return "";
}

namespace {

// The number after " NAME=" in a stats answer; false when it is not there.
bool stat_field(const std::string& line, const std::string& name, uint64_t& value) {
  // The leading space keeps a name from matching the tail of a longer one, as "bytes=" would in
  // "rx_bytes=". It and the "=" are the 2 skipped below.
  auto at = line.find(" " + name + "=");
  if (at == std::string::npos) return false;
  value = std::strtoull(line.c_str() + at + name.size() + 2, nullptr, 10);
  return true;
}

}  // namespace

std::optional<Simulator::Stats> Simulator::stats() {
  std::optional<std::string> line = command("stats");
  Stats s;
  if (!line || !stat_field(*line, "status", s.status) || !stat_field(*line, "requests", s.requests) ||
      !stat_field(*line, "rx_bytes", s.rx_bytes) || !stat_field(*line, "tx_bytes", s.tx_bytes) ||
      !stat_field(*line, "frames_in", s.frames_in) || !stat_field(*line, "frames_out", s.frames_out))
    return std::nullopt;
  return s;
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
