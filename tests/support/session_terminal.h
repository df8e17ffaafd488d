// A pseudo-terminal that is the controlling terminal of a session, as a
// login's is: a child makes a session of its own and takes the terminal
// (setsid, TIOCSCTTY), then waits to be ended. The test holds the master
// side, so it sees every byte written to the terminal and its settings.
// Header only, for the end-to-end and the platform tests alike.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace session_terminal {

class SessionTerminal {
 public:
  // Throws when the terminal or its session cannot be made.
  SessionTerminal() {
    char name[128] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
      throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    path_ = name;
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    int ready[2];
    if (pipe(ready) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    leader_ = fork();
    if (leader_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (leader_ == 0) lead(ready[1]);
    close(ready[1]);
    char answer = 0;
    ssize_t n = read(ready[0], &answer, 1);
    close(ready[0]);
    if (n != 1 || answer != 'y') {
      end_session();
      throw std::runtime_error("the child could not make the terminal its session's");
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~SessionTerminal() {
    end_session();
    close(master_);
    close(slave_);
  }
  SessionTerminal(const SessionTerminal&) = delete;
  SessionTerminal& operator=(const SessionTerminal&) = delete;

  const std::string& path() const { return path_; }

  // What was written to the terminal so far.
  std::string written() {
    char buf[4096];
    for (ssize_t n; (n = read(master_, buf, sizeof buf)) > 0;) written_.append(buf, static_cast<size_t>(n));
    return written_;
  }
  termios settings() const {
    termios t{};
    tcgetattr(master_, &t);
    return t;
  }
  // The leader ends: the terminal is no one's controlling terminal now.
  void end_session() {
    if (leader_ <= 0) return;
    kill(leader_, SIGKILL);
    int status = 0;
    while (waitpid(leader_, &status, 0) < 0 && errno == EINTR) {
    }
    leader_ = -1;
  }

 private:
  [[noreturn]] void lead(int ready) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    bool made = setsid() >= 0;
    int fd = made ? open(path_.c_str(), O_RDWR | O_NOCTTY) : -1;
    made = fd >= 0 && ioctl(fd, TIOCSCTTY, 0) == 0;
    char answer = made ? 'y' : 'n';
    ssize_t ignored = write(ready, &answer, 1);
    (void)ignored;
    for (;;) pause();
  }

  int master_ = -1;
  int slave_ = -1;  // kept open: the terminal stays whole when its leader ends
  pid_t leader_ = -1;
  std::string path_;
  std::string written_;
};

// Whether two settings are the same in every field a program could change.
inline bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

}  // namespace session_terminal
