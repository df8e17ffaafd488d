/*
 * Runs a child in a session of its own and gathers what it writes into two strings, one for output
 * and one for errors. Both are filled by pump() alone, which the accessors and the waits call, so
 * they grow only while the test is asking. The waits work in short slices until their condition
 * holds or the deadline passes.
 */
#include "tests/support/process.h"

#include <poll.h>

namespace e2e {

namespace {

// Standard input defaults to /dev/null, output and error to pipes.
Stream stream(int how, Stream fallback) {
  if (how == Stdio::CLOSED) return Stream::closed();
  if (how >= 0) return Stream::descriptor(how);
  return fallback;
}

Launch launch(std::vector<std::string> argv, const Env& env, Stdio stdio) {
  Launch l;
  l.argv = std::move(argv);
  l.env = env;
  l.in = stream(stdio.in, Stream::null());
  l.out = stream(stdio.out, Stream::pipe());
  l.err = stream(stdio.err, Stream::pipe());
  l.session = true;
  return l;
}

}  // namespace

Process::Process(std::vector<std::string> argv, const Env& env, Stdio stdio)
    : child_(launch(std::move(argv), env, stdio)) {}

void Process::pump(int timeout_ms) {
  // poll() skips an entry whose descriptor is negative and leaves its revents at 0.
  pollfd fds[2] = {{child_.out(), POLLIN, 0}, {child_.err(), POLLIN, 0}};
  if (poll(fds, 2, timeout_ms) <= 0) return;
  std::string* into[2] = {&out_, &err_};
  for (int i = 0; i < 2; ++i) {
    // Any event counts, not just POLLIN: a pipe whose writer has gone may report only a hang-up.
    if (fds[i].fd < 0 || fds[i].revents == 0) continue;
    while (read_output(fds[i].fd, *into[i]) > 0) {
    }
  }
}

const std::string& Process::err() {
  pump(0);
  return err_;
}

const std::string& Process::out() {
  pump(0);
  return out_;
}

bool Process::wait_err(const std::function<bool(const std::string&)>& pred, milliseconds timeout) {
  return wait_text(err_, pred, timeout);
}

bool Process::wait_out(const std::function<bool(const std::string&)>& pred, milliseconds timeout) {
  return wait_text(out_, pred, timeout);
}

// `text` refers to out_ or err_ itself, so each pump() shows in it. The predicate is tried before
// the clock, so even a zero timeout gives it one chance.
bool Process::wait_text(const std::string& text, const std::function<bool(const std::string&)>& pred,
                        milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    pump(0);
    if (pred(text)) return true;
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pump(static_cast<int>(left < 50 ? left : 50));
  }
}

std::optional<Exit> Process::wait_exit(milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (child_.running() && Clock::now() < deadline) pump(20);
  // The child may have written between the last pump and its end; this collects that remainder.
  pump(0);
  return child_.ended();
}

}  // namespace e2e
