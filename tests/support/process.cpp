#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace e2e {

namespace {

// In the child: `fd` becomes what `how` asks, `pipe_end` being the default
// for output and error, /dev/null for input (-1).
void place(int fd, int how, int pipe_end) {
  if (how == Stdio::CLOSED) {
    close(fd);
  } else if (how >= 0) {
    dup2(how, fd);
  } else if (pipe_end >= 0) {
    dup2(pipe_end, fd);
  } else {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, fd);
    if (null != fd) close(null);
  }
}

}  // namespace

Process::Process(std::vector<std::string> argv, const Env& env, Stdio stdio) {
  std::vector<std::string> envs = make_environment(env);
  std::vector<char*> cargv = c_strings(argv);
  std::vector<char*> cenv = c_strings(envs);
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("pipe: ") + strerror(errno));
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + strerror(errno));
  if (pid_ == 0) {
    prepare_child();
    setsid();
    place(0, stdio.in, -1);
    place(1, stdio.out, out[1]);
    place(2, stdio.err, err[1]);
    execve(cargv[0], cargv.data(), cenv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  out_fd_ = out[0];
  err_fd_ = err[0];
  // A stream the child does not write into its pipe is nothing to read.
  if (stdio.out != Stdio::DEFAULT) {
    close(out_fd_);
    out_fd_ = -1;
  }
  if (stdio.err != Stdio::DEFAULT) {
    close(err_fd_);
    err_fd_ = -1;
  }
  if (out_fd_ >= 0) fcntl(out_fd_, F_SETFL, fcntl(out_fd_, F_GETFL) | O_NONBLOCK);
  if (err_fd_ >= 0) fcntl(err_fd_, F_SETFL, fcntl(err_fd_, F_GETFL) | O_NONBLOCK);
}

Process::~Process() {
  if (!exit_) kill_child(pid_);
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
}

void Process::pump(int timeout_ms) {
  pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  if (poll(fds, 2, timeout_ms) <= 0) return;
  std::string* into[2] = {&out_, &err_};
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0) continue;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[i].fd, buf, sizeof buf)) > 0) into[i]->append(buf, static_cast<size_t>(n));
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

void Process::signal(int sig) {
  if (!exit_) kill(pid_, sig);
}

bool Process::running() {
  if (exit_) return false;
  exit_ = wait_child(pid_, Clock::now());
  return !exit_;
}

std::optional<Exit> Process::wait_exit(milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!exit_) {
    exit_ = wait_child(pid_, Clock::now());
    if (exit_ || Clock::now() >= deadline) break;
    pump(20);
  }
  pump(0);
  return exit_;
}

}  // namespace e2e
