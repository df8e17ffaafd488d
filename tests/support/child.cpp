/*
 * Prepares, reaps and describes child processes for the two classes that fork. Before the fork the
 * parent builds the environment strings and then the pointer arrays into them; after it the child
 * calls prepare_child and goes on to execve. The parent later polls with wait_child or ends the
 * child with kill_child, and both reap it, so a pid must not be used again after either has done
 * so.
 */
#include "support/child.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace e2e {

// Inherited entries that no override names are kept; the overrides are then appended, so the
// result has no name both inherited and overridden.
std::vector<std::string> make_environment(const Env& overrides) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool overridden = false;
    for (const auto& [n, v] : overrides) overridden = overridden || n == name;
    if (!overridden) out.push_back(entry);
  }
  // A name given twice takes its last value (a test's own over the defaults).
  for (size_t i = 0; i < overrides.size(); ++i) {
    const auto& [n, v] = overrides[i];
    bool later = false;
    for (size_t j = i + 1; j < overrides.size(); ++j) later = later || overrides[j].first == n;
    // With {A=1, A=2} only the second pair passes. If the last value is empty, nothing is added
    // and the variable stays unset.
    if (!later && !v.empty()) out.push_back(n + "=" + v);
  }
  return out;
}

// The pointers refer to the strings' own buffers, so the vector must outlive the result and stay
// unchanged until execve.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

void prepare_child() {
  // Set after the fork because a child does not inherit this setting; it stays in force across
  // execve.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  sigset_t none;
  sigemptyset(&none);
  // A blocked or ignored signal stays so across execve, so without this reset the program could
  // miss the signals a test sends.
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGWINCH, SIGCHLD, SIGTSTP, SIGTTOU, SIGTTIN})
    signal(s, SIG_DFL);
}

Exit decode_wait_status(int status) {
  Exit e;
  if (WIFEXITED(status)) {
    e.exited = true;
    e.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    e.signal = WTERMSIG(status);
  }
  return e;
}

// The child is polled before the clock is read, so a deadline of now makes one check without
// sleeping. Callers use that to ask whether it still runs.
std::optional<Exit> wait_child(pid_t pid, Clock::time_point deadline) {
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return decode_wait_status(status);
    // There is no status to collect, for instance because the child was reaped already. The
    // default Exit is returned, which describe calls an unknown end.
    if (r < 0 && errno != EINTR) return Exit{};
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(milliseconds(5));
  }
}

void kill_child(pid_t pid) {
  // kill takes 0 as the caller's own process group and -1 as every process it may signal, so an
  // unset pid must stop here.
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

std::string describe(const Exit& e) {
  if (e.exited) return "exit code " + std::to_string(e.code);
  if (e.signal) return std::string("killed by signal ") + strsignal(e.signal);
  return "unknown end";
}

}  // namespace e2e
