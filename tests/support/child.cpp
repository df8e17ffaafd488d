#include "tests/support/child.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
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

std::string describe(const Exit& e) {
  if (e.exited) return "exit code " + std::to_string(e.code);
  if (e.signal) return std::string("killed by signal ") + strsignal(e.signal);
  return "unknown end";
}

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Pointers into `strings` ending in nullptr, for execve.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// In the child right after fork: dies with its parent, default signal
// dispositions and an empty signal mask, whatever the caller had.
void reset_signals() {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGWINCH, SIGCHLD, SIGTSTP, SIGTTOU, SIGTTIN})
    signal(s, SIG_DFL);
}

// In the child: standard stream `fd` becomes what `how` asks, `pipe_end`
// being the child's end of its pipe.
void place(int fd, const Stream& how, int pipe_end) {
  switch (how.kind) {
    case Stream::PIPE:
      dup2(pipe_end, fd);
      break;
    case Stream::FD:
      dup2(how.fd, fd);
      break;
    case Stream::CLOSED:
      close(fd);
      break;
    case Stream::NUL: {
      int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (null != fd) {
        dup2(null, fd);
        close(null);
      }
      break;
    }
    case Stream::INHERIT:
      break;
  }
}

// The caller's and the child's ends of a pipe: [0] is read, [1] written.
void open_pipe(const Stream& how, int ends[2]) {
  ends[0] = ends[1] = -1;
  if (how.kind == Stream::PIPE && pipe2(ends, O_CLOEXEC) != 0) fail("pipe");
}

}  // namespace

Child::Child(const Launch& launch) {
  std::vector<std::string> args = launch.argv;
  std::vector<std::string> env_strings = make_environment(launch.env);
  std::vector<char*> argv = c_strings(args);
  std::vector<char*> envp = c_strings(env_strings);
  int pipes[3][2];
  if (launch.terminal) {
    for (auto& p : pipes) p[0] = p[1] = -1;
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(launch.terminal->cols);
    ws.ws_row = static_cast<unsigned short>(launch.terminal->rows);
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) fail("openpty");
    tcgetattr(slave_, &settings_at_start_);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
  } else {
    open_pipe(launch.in, pipes[0]);
    open_pipe(launch.out, pipes[1]);
    open_pipe(launch.err, pipes[2]);
  }
  // The child's end closes at its exec (or at its _exit when the exec
  // failed): once it reads as closed, the child has its group or session.
  int started[2] = {-1, -1};
  if (pipe2(started, O_CLOEXEC) != 0 || (pid_ = fork()) < 0) {
    int saved = errno;
    for (int fd : {started[0], started[1], master_, slave_, pipes[0][0], pipes[0][1], pipes[1][0],
                   pipes[1][1], pipes[2][0], pipes[2][1]})
      if (fd >= 0) close(fd);
    errno = saved;
    fail(started[0] < 0 ? "pipe" : "fork");
  }
  if (pid_ == 0) start_child(launch, argv, envp, pipes);
  close(started[1]);
  char ignored = 0;
  while (read(started[0], &ignored, 1) < 0 && errno == EINTR) {
  }
  close(started[0]);
  in_ = pipes[0][1];
  out_ = pipes[1][0];
  err_ = pipes[2][0];
  close_fd(pipes[0][0]);
  close_fd(pipes[1][1]);
  close_fd(pipes[2][1]);
  if (launch.terminal && !launch.terminal->hold_slave) close_fd(slave_);
}

void Child::start_child(const Launch& launch, std::vector<char*>& argv, std::vector<char*>& envp,
                        const int pipes[3][2]) {
  reset_signals();
  if (launch.traceable) prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  if (launch.terminal) {
    close(master_);
    if (login_tty(slave_) != 0) _exit(126);
  } else {
    if (launch.session)
      setsid();
    else
      setpgid(0, 0);
    place(0, launch.in, pipes[0][0]);
    place(1, launch.out, pipes[1][1]);
    place(2, launch.err, pipes[2][1]);
  }
  execvpe(argv[0], argv.data(), envp.data());
  _exit(127);
}

Child::~Child() {
  kill_group();
  close_fd(in_);
  close_fd(out_);
  close_fd(err_);
  close_fd(master_);
  close_fd(slave_);
}

void Child::close_in() { close_fd(in_); }

void Child::signal(int sig) {
  if (!exit_) kill(pid_, sig);
}

bool Child::running() {
  if (exit_) return false;
  // Seen ended but not yet reaped (WNOWAIT), so that what it left running
  // in its group goes with it while the group's id is still its own.
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    if (errno != EINTR) exit_ = Exit{};  // not ours to wait for any more
    return !exit_;
  }
  if (info.si_pid != pid_) return true;
  kill_group();
  return false;
}

std::optional<Exit> Child::wait(milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (running() && Clock::now() < deadline) std::this_thread::sleep_for(milliseconds(5));
  return exit_;
}

std::optional<Exit> Child::end(milliseconds grace) {
  signal(SIGTERM);
  std::optional<Exit> e = wait(grace);
  kill_group();
  return e;
}

void Child::kill_group() {
  // Only while the child is not reaped: until then its id, the group's, is
  // given to no other process.
  if (pid_ <= 0 || exit_) return;
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);  // should the group not stand (a failed login_tty)
  int status = 0;
  pid_t r;
  while ((r = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
  }
  exit_ = r == pid_ ? decode_wait_status(status) : Exit{};
}

long read_output(int fd, std::string& into, milliseconds timeout) {
  if (fd < 0) return 0;
  pollfd p{fd, POLLIN, 0};
  int ready;
  while ((ready = poll(&p, 1, static_cast<int>(timeout.count()))) < 0 && errno == EINTR) {
  }
  if (ready <= 0) return 0;
  char buf[8192];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) < 0 && errno == EINTR) {
  }
  if (n > 0) {
    into.append(buf, static_cast<size_t>(n));
    return n;
  }
  if (n < 0 && errno == EAGAIN) return 0;
  return -1;
}

}  // namespace e2e
