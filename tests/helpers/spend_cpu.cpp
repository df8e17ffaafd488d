// spend_cpu PROGRAM [ARG]...: uses a little over a second of processor
// time, then becomes PROGRAM. A process keeps its processor time across
// exec, so a test can then put PROGRAM over a real CPU-time limit at once,
// without waiting for a quiet program to use up a second.
#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace {

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: spend_cpu PROGRAM [ARG]...\n", stderr);
    return 2;
  }
  while (cpu_seconds() < 1.1) {
  }
  execv(argv[1], argv + 1);
  std::perror(argv[1]);
  return 127;
}
