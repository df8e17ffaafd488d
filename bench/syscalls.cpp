#include "bench/syscalls.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace qvx::bench {
namespace {

constexpr e2e::milliseconds ATTACH_TIMEOUT{5000};
// strace writes its table and detaches at SIGINT; this is far more than that takes.
constexpr e2e::milliseconds STOP_TIMEOUT{10000};

e2e::Launch strace(pid_t pid, const std::string& out_file) {
  e2e::Launch l;
  l.argv = {"strace", "-c", "-f", "-o", out_file, "-p", std::to_string(pid)};
  l.err = e2e::Stream::pipe();
  return l;
}

// Reads strace's messages until it says it has attached.
bool wait_attached(int fd) {
  std::string said;
  auto deadline = e2e::Clock::now() + ATTACH_TIMEOUT;
  while (said.find("attached") == std::string::npos) {
    auto left = std::chrono::duration_cast<e2e::milliseconds>(deadline - e2e::Clock::now());
    if (left <= e2e::milliseconds(0) || e2e::read_output(fd, said, left) <= 0) return false;
  }
  return true;
}

}  // namespace

SyscallCount::SyscallCount(pid_t pid, const std::string& out_file)
    : strace_(strace(pid, out_file)), file_(out_file) {
  if (!wait_attached(strace_.err()))
    throw std::runtime_error("strace could not attach (is it installed? QVX_WITH_BENCH=1 scripts/deps.sh)");
}

SyscallCount::~SyscallCount() { unlink(file_.c_str()); }

// strace -c's table: "% time  seconds  usecs/call  calls  errors  syscall",
// the errors column empty when there are none, then a "total" line.
SyscallCount::Result SyscallCount::stop() {
  strace_.signal(SIGINT);
  if (!strace_.wait(STOP_TIMEOUT)) throw std::runtime_error("strace did not stop at SIGINT");
  std::ifstream f(file_);
  Result r;
  std::vector<std::pair<long, std::string>> calls;
  for (std::string line; std::getline(f, line);) {
    std::istringstream in(line);
    std::vector<std::string> t;
    for (std::string w; in >> w;) t.push_back(w);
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
  std::sort(calls.rbegin(), calls.rend());
  for (size_t i = 0; i < calls.size() && i < 5; ++i)
    r.top += (i ? ", " : "") + calls[i].second + " " + std::to_string(calls[i].first);
  return r;
}

}  // namespace qvx::bench
