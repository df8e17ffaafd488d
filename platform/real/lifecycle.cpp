// Taking the terminal and giving it back: locale, signals, the terminal.
//
// Signal handlers only raise flags; the poll entry points (bioskey, getch,
// inportb) act on them through service(), outside any handler. A crash
// cannot wait for that: its handler puts the terminal back and gives up
// the serial devices' exclusive use with async-signal-safe calls and lets
// the signal take its course.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/platform.h"
#include "platform/real/error_lines.h"
#include "platform/real/key_decoder.h"
#include "platform/real/real.h"
#include "platform/real/terminal.h"

namespace qvx {
namespace real {
namespace {

volatile sig_atomic_t quit_signal = 0;
volatile sig_atomic_t suspend_asked = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t resized = 0;
// How long leaving waits for a standard error that reads slowly.
constexpr int LEAVE_WAIT_MS = 250;
bool started = false;
bool stopped = false;
bool with_terminal = true;
volatile sig_atomic_t stop_asked = 0;  // headless: SIGTERM or SIGINT came
void (*at_quit)() = nullptr;

// Every signal whose default ends the process gives the terminal back
// first. Those sent from outside (the real-time ones too, below) run the
// exit sequence and are then raised again; SIGXCPU, from a CPU-time limit,
// is one of them, as the kernel repeats it each second until the hard
// limit. SIGPIPE stays ignored: a closed peer is an error, not an end.
// SIGXFSZ too: a file over the size limit (ulimit -f) is a write that fails
// with EFBIG, which the activity log reports and lives with.
constexpr int QUIT_SIGNALS[] = {SIGINT,    SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM,
                                SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGXCPU, SIGSTKFLT};
// Those raised by the instruction or system call that went wrong cannot wait
// for the poll loop: SIGSYS (a system call refused, e.g. by a seccomp filter)
// and SIGTRAP (a breakpoint) go the way of a crash.
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP};
constexpr int OTHER_FLAG_SIGNALS[] = {SIGWINCH, SIGTSTP, SIGCONT};
struct sigaction before_crash[sizeof CRASH_SIGNALS / sizeof CRASH_SIGNALS[0]];
// The signals that only raise a flag are blocked outside the waits and let
// in by each wait itself (ppoll with `open_mask`), so that one which comes
// just before a wait ends it at once instead of being left for the next.
sigset_t flag_signals;
sigset_t open_mask;  // the mask the program was started with
bool mask_held = false;
bool stop_taken = false;  // platform_stop_requested has said so

void on_quit(int sig) { quit_signal = sig; }
void on_stop(int) { stop_asked = 1; }
void on_winch(int) { resized = 1; }
void on_tstp(int) { suspend_asked = 1; }
void on_cont(int) { continued = 1; }

// The handler that was there before ours (the default, or a sanitizer's)
// gets the signal once the terminal is back and the serial devices are
// free for their next user.
void on_crash(int sig) {
  terminal_emergency_restore();
  serial_release_exclusive();
  for (size_t i = 0; i < sizeof CRASH_SIGNALS / sizeof CRASH_SIGNALS[0]; ++i)
    if (CRASH_SIGNALS[i] == sig) sigaction(sig, &before_crash[i], nullptr);
  raise(sig);
}

// No SA_RESTART: a signal must end the wait for a key.
void install(int sig, void (*fn)(int), int flags = 0, struct sigaction* old = nullptr) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = fn;
  sa.sa_flags = flags;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, old);
}

// A signal that ends the program, by way of its exit sequence.
void quit_on(int sig) {
  install(sig, on_quit);
  sigaddset(&flag_signals, sig);
}

// A stop request counts only until the program has asked for it: then its
// exit is under way and the waits may sleep again.
bool flag_raised() {
  return quit_signal || suspend_asked || continued || resized || (stop_asked && !stop_taken);
}

const sigset_t* wait_mask() { return mask_held ? &open_mask : nullptr; }

void hold_signals() {
  sigprocmask(SIG_BLOCK, &flag_signals, &open_mask);
  mask_held = true;
}

void release_signals() {
  if (mask_held) sigprocmask(SIG_SETMASK, &open_mask, nullptr);
  mask_held = false;
}

int escape_delay_ms() {
  const char* s = std::getenv("ESCDELAY");
  if (!s || !*s) return KeyDecoder::DEFAULT_ESCAPE_DELAY_MS;
  char* end;
  long v = std::strtol(s, &end, 10);
  if (*end || v < 0) return KeyDecoder::DEFAULT_ESCAPE_DELAY_MS;
  return v > 10000 ? 10000 : static_cast<int>(v);
}

// Leaves as the program's own exit sequence does, then lets the signal
// end the process so that its exit status tells why.
[[noreturn]] void quit_for(int sig) {
  console_restore();
  platform_stop();
  serial_release_exclusive();  // the ports are never closed on this way out
  if (at_quit) at_quit();
  std::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

// Ctrl-Z: the terminal as it was found while stopped, the screen whole
// again after fg.
void suspend() {
  terminal_suspend();
  std::signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);  // pending while blocked
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);  // stops here until fg
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  install(SIGTSTP, on_tstp);
  continued = 0;
  terminal_resume();
}

}  // namespace

void service() {
  if (quit_signal) quit_for(quit_signal);
  if (suspend_asked) {
    suspend_asked = 0;
    suspend();
  }
  if (continued) {  // stopped from outside (SIGSTOP): the shell may have changed the line
    continued = 0;
    terminal_resume();
  }
  if (resized) {
    resized = 0;
    terminal_resized();
  }
  terminal_render(false);
}

void request_quit(int sig) {
  if (!quit_signal) quit_signal = sig;
}

void wait_readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  timespec ts{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
  wait_poll(&p, 1, timeout_ms >= 0 ? &ts : nullptr);
}

int wait_poll(pollfd* fds, nfds_t n, const timespec* timeout) {
  if (flag_raised()) {
    errno = EINTR;
    return -1;
  }
  return ppoll(fds, n, timeout, wait_mask());
}

void flush_for(int fd, int timeout_ms, bool (*flush)(void* context), void* context) {
  int64_t deadline = mono_us() + timeout_ms * 1000LL;
  for (;;) {
    bool waiting = flush(context);
    int64_t left = deadline - mono_us();
    if (!waiting || left <= 0) return;
    pollfd p{fd, POLLOUT, 0};
    poll(&p, 1, static_cast<int>(left / 1000) + 1);
  }
}

}  // namespace real

// Descriptors 0 to 2 that are closed take /dev/null, lowest first, so
// that each open gets the one missing.
void platform_prepare() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

void platform_start() {
  using namespace real;
  if (started) return;
  std::setlocale(LC_ALL, "");
  // With TZ unset the C library looks for /etc/localtime afresh at every
  // localtime(), with a stat and an allocation, and the status-line clock
  // asks once per exchange. Naming that same file once gives the same zone.
  if (!std::getenv("TZ")) setenv("TZ", ":/etc/localtime", 0);
  // Read now rather than by the first exchange, on the way to its request.
  tzset();
  keyboard_configure(escape_delay_ms(), std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0);
  // As platform_prepare does, for a caller that skipped it.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // Ours before the terminal is taken, so that no way out leaves it raw.
  sigemptyset(&flag_signals);
  for (int sig : QUIT_SIGNALS) quit_on(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) quit_on(sig);
  for (int sig : OTHER_FLAG_SIGNALS) sigaddset(&flag_signals, sig);
  hold_signals();
  install(SIGWINCH, on_winch);
  install(SIGTSTP, on_tstp);
  install(SIGCONT, on_cont);
  for (size_t i = 0; i < sizeof CRASH_SIGNALS / sizeof CRASH_SIGNALS[0]; ++i)
    install(CRASH_SIGNALS[i], on_crash, SA_NODEFER, &before_crash[i]);
  char why[160];
  if (with_terminal && !terminal_start(why, sizeof why)) {
    std::fprintf(stderr, "quorvix: %s\n", why);
    std::exit(1);
  }
  started = true;
  std::atexit(platform_stop);
}

void platform_at_quit(void (*hook)()) { real::at_quit = hook; }

void platform_stop() {
  using namespace real;
  if (!started || stopped) return;
  stopped = true;
  terminal_stop();
  trace_finish(LEAVE_WAIT_MS);
  error_lines_finish(LEAVE_WAIT_MS);
  for (int sig = 1; sig < NSIG; ++sig)
    if (sigismember(&flag_signals, sig) == 1) std::signal(sig, SIG_DFL);
  release_signals();
  for (size_t i = 0; i < sizeof CRASH_SIGNALS / sizeof CRASH_SIGNALS[0]; ++i)
    sigaction(CRASH_SIGNALS[i], &before_crash[i], nullptr);
}

// Without a terminal the program is a service: a stop request ends it
// through its own exit once the current exchange is done, and SIGHUP (the
// closing of a session it was started from) does not concern it.
void platform_start_headless() {
  using namespace real;
  with_terminal = false;
  platform_start();
  install(SIGINT, on_stop);
  install(SIGTERM, on_stop);
  std::signal(SIGHUP, SIG_IGN);
}

bool platform_stop_requested() {
  if (real::stop_asked) real::stop_taken = true;
  return real::stop_asked != 0;
}

}  // namespace qvx
