// The one way the tests, the benchmark and the soak run start a program:
// chosen standard streams (pipes, /dev/null, closed, inherited or a
// descriptor of the caller's) or a pseudo-terminal as its controlling
// terminal, an environment over the caller's, a process group or session
// of its own, a parent-death signal (a crashed or killed test leaves no
// program behind); then waiting with a bound, ending the whole group and
// reading what it wrote.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Generous: the suite runs in parallel, sometimes under the sanitizers.
constexpr milliseconds kTimeout{10000};

// Name/value pairs set in a child's environment. A pair with an empty value
// removes the variable; of a name given twice the last pair counts.
using Env = std::vector<std::pair<std::string, std::string>>;

// The caller's own environment with `overrides` applied, as the
// "NAME=value" strings execve wants.
std::vector<std::string> make_environment(const Env& overrides);

// How a child ended, from a wait status.
struct Exit {
  bool exited = false;  // ended through exit(), with `code`
  int code = -1;
  int signal = 0;  // killed by this signal
};
Exit decode_wait_status(int status);
std::string describe(const Exit& e);

// Where one of the child's standard streams goes.
struct Stream {
  enum Kind { PIPE, NUL, INHERIT, CLOSED, FD };
  Kind kind = INHERIT;
  int fd = -1;  // FD: the caller's descriptor the child gets in that place

  static Stream pipe() { return {PIPE, -1}; }        // a pipe whose other end the caller reads or writes
  static Stream null() { return {NUL, -1}; }         // /dev/null
  static Stream inherit() { return {INHERIT, -1}; }  // the caller's own
  static Stream closed() { return {CLOSED, -1}; }
  static Stream descriptor(int fd) { return {FD, fd}; }
};

// A pseudo-terminal of cols x rows as the child's controlling terminal and
// all three of its streams, in a session of its own.
struct Pty {
  int cols = 80;
  int rows = 25;
  // The caller keeps the slave side open too, so that nothing the child
  // wrote is lost when it ends; without it the master reads end (EIO) then.
  bool hold_slave = true;
};

struct Launch {
  std::vector<std::string> argv;  // argv[0]: a path, or a name looked up on PATH
  Env env;                        // over the caller's environment
  Stream in = Stream::null();
  Stream out = Stream::inherit();
  Stream err = Stream::inherit();
  // A session of its own (setsid: no controlling terminal, as a service
  // manager starts a program), else a process group of its own (out of the
  // way of signals meant for the caller, and still able to open a terminal
  // without taking it as its own).
  bool session = false;
  std::optional<Pty> terminal;  // replaces the three streams and `session`
  bool traceable = false;       // strace, a sibling and not a parent, may attach (Yama)
};

class Child {
 public:
  // Starts it and returns once it runs the new program (or has failed to:
  // it then ends with code 127). Throws std::runtime_error when no child
  // could be made.
  explicit Child(const Launch& launch);
  // Kills its process group, unless it has been reaped, and reaps it.
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // The caller's ends of the pipes (-1 for a stream that is no pipe).
  int in() const { return in_; }
  int out() const { return out_; }
  int err() const { return err_; }
  void close_in();
  // The master side of the pseudo-terminal, the slave side while held, and
  // the terminal's settings as it was made, before the child could change them.
  int terminal() const { return master_; }
  int terminal_slave() const { return slave_; }
  const termios& terminal_settings_at_start() const { return settings_at_start_; }

  void signal(int sig);  // to the child alone, while it has not been reaped
  bool running();        // reaps it when it has ended
  // Reaps it if it ends within `timeout`; nullopt if it still runs.
  std::optional<Exit> wait(milliseconds timeout);
  const std::optional<Exit>& ended() const { return exit_; }
  // SIGTERM, `grace` to end, then SIGKILL to its whole group.
  std::optional<Exit> end(milliseconds grace);
  // SIGKILL to its whole group (what it started too), and reaped; nothing
  // once it has been reaped.
  void kill_group();

 private:
  [[noreturn]] void start_child(const Launch& launch, std::vector<char*>& argv, std::vector<char*>& envp,
                                const int pipes[3][2]);

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  int master_ = -1;
  int slave_ = -1;
  termios settings_at_start_{};
  std::optional<Exit> exit_;
};

// Reads what `fd` holds, waiting up to `timeout` for it to hold something,
// with one read(): the bytes appended to `into`, 0 when nothing came in
// time, -1 once the writer's end is closed (or the pseudo-terminal's slave
// side is gone).
long read_output(int fd, std::string& into, milliseconds timeout = milliseconds(0));

}  // namespace e2e
