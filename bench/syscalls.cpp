/*
 * Counts the system calls of a running process by attaching strace to it and parsing the summary
 * it writes. The constructor forks strace and blocks until its stderr reports the attachment;
 * stop() interrupts it, reaps it and reads the file. A positive strace_ marks a child still to be
 * ended, which the destructor does if stop() never ran. Call stop() at most once: it leaves
 * strace_ at -1, and kill() takes -1 as every process it may signal.
 */
#include "bench/syscalls.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "support/child.h"

namespace qvx::bench {
namespace {

// Applies to each poll, not to the whole wait: every message that arrives starts the five seconds
// again.
constexpr int ATTACH_TIMEOUT_MS = 5000;

// Reads strace's messages until it says it has attached.
bool wait_attached(int fd) {
  // Text accumulates across reads because a pipe may deliver the word "attached" in two pieces.
  std::string said;
  char buf[512];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ATTACH_TIMEOUT_MS) <= 0) return false;
    ssize_t n = read(fd, buf, sizeof buf);
    // Zero is end of file: strace has exited, or execvp failed and the child left with 127.
    if (n <= 0) return false;
    said.append(buf, static_cast<size_t>(n));
    if (said.find("attached") != std::string::npos) return true;
  }
}

}  // namespace

SyscallCount::SyscallCount(pid_t pid, const std::string& out_file) : file_(out_file) {
  std::vector<std::string> argv{"strace", "-c", "-f", "-o", out_file, "-p", std::to_string(pid)};
  std::vector<char*> argp = e2e::c_strings(argv);
  int err[2];
  // The close-on-exec flag keeps both pipe ends out of strace; the copy dup2 makes as descriptor 2
  // does not inherit it.
  if (pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  strace_ = fork();
  if (strace_ < 0) throw std::runtime_error("fork");
  if (strace_ == 0) {
    e2e::prepare_child();
    dup2(err[1], 2);
    execvp(argp[0], argp.data());
    _exit(127);
  }
  // While the parent held this end open, a strace that died would never show as end of file.
  close(err[1]);
  bool attached = wait_attached(err[0]);
  close(err[0]);
  if (!attached) {
    // A throwing constructor gets no destructor call, so the child has to be ended here.
    e2e::kill_child(strace_);
    strace_ = -1;
    throw std::runtime_error("strace could not attach (is it installed? QVX_WITH_BENCH=1 scripts/deps.sh)");
  }
}

SyscallCount::~SyscallCount() {
  if (strace_ > 0) e2e::kill_child(strace_);
  unlink(file_.c_str());
}

// strace -c's table: "% time  seconds  usecs/call  calls  errors  syscall",
// the errors column empty when there are none, then a "total" line.
SyscallCount::Result SyscallCount::stop() {
  kill(strace_, SIGINT);
  // strace writes its table on the way out, so the file is complete only once it has been reaped.
  waitpid(strace_, nullptr, 0);
  strace_ = -1;
  std::ifstream f(file_);
  Result r;
  std::vector<std::pair<long, std::string>> calls;
  for (std::string line; std::getline(f, line);) {
    std::istringstream in(line);
    std::vector<std::string> t;
    for (std::string w; in >> w;) t.push_back(w);
    // Drops the heading and the dashed rules, whose first word is not a number. A row has five
    // words, or six with errors; the count is the fourth either way and the name the last.
    if (t.size() < 5 || t[0].find_first_not_of("0123456789.") != std::string::npos) continue;
    long n = std::stol(t[3]);
    const std::string& name = t.back();
    if (name == "total") {
      r.total = n;
      continue;
    }
    calls.push_back({n, name});
    for (const char* wait :
         {"poll", "ppoll", "select", "pselect6", "epoll_wait", "epoll_pwait", "epoll_pwait2"})
      if (name == wait) r.waits += n;
  }
  // Sorting through reverse iterators puts the largest count first; equal counts fall in reverse
  // order of name.
  std::sort(calls.rbegin(), calls.rend());
  for (size_t i = 0; i < calls.size() && i < 5; ++i)
    r.top += (i ? ", " : "") + calls[i].second + " " + std::to_string(calls[i].first);
  return r;
}

}  // namespace qvx::bench
