// The one process launcher (tests/support/child.h) on shell commands whose
// behaviour is known: every test, the benchmark and the soak run start
// their programs through it, so a stream in the wrong place, a group left
// running or a wait that lies would make their verdicts wrong.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/child.h"

namespace e2e {
namespace {

// Runs short shell scripts that report on their own streams, environment, process group, terminal
// or exit, and compares what they say with what was asked for. A test fills in a Launch, usually
// through shell(), and then constructs a Child from it, so every setting has to be in place before
// that. It reads the output and asks how the process ended, both within a time limit, so a stream
// left open shows as a failed check and not as a hung run. A grandchild cannot be waited for, so
// its state is read from /proc.
Launch shell(const std::string& script) {
  Launch l;
  l.argv = {"/bin/sh", "-c", script};
  return l;
}

// Everything the child writes on `fd` until it closes it.
std::string read_to_end(int fd) {
  std::string all;
  auto deadline = Clock::now() + kTimeout;
  // A negative result ends the loop. If the deadline comes first, the text so far is returned with
  // no sign of it, and the caller's comparison has to catch that.
  while (Clock::now() < deadline && read_output(fd, all, milliseconds(50)) >= 0) {
  }
  return all;
}

// The fields of a /proc/PID/stat text after the command name (which may
// hold blanks): state, ppid, pgrp, session, ...
std::string after_name(const std::string& stat) {
  // The last ')' is the one to find, since the name may hold one itself. From "12 (a) b) S 1" this
  // gives "S 1": the 2 skips the parenthesis and the blank.
  size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? "" : stat.substr(close + 2);
}

// The state letter of /proc/PID/stat ('Z' a zombie), or 0 once it has gone.
char process_state(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string rest =
      after_name(std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
  return rest.empty() ? 0 : rest[0];
}

// A zombie counts as ended: a killed grandchild keeps its /proc entry until its new parent reaps
// it, which this process cannot hasten.
bool ends_within_timeout(pid_t pid) {
  auto deadline = Clock::now() + kTimeout;
  for (char s; (s = process_state(pid)) != 0 && s != 'Z';) {
    if (Clock::now() >= deadline) return false;
    usleep(5000);
  }
  return true;
}

TEST(Launcher, StreamsGoWhereTheyAreAsked) {
  int spare[2];
  ASSERT_EQ(pipe(spare), 0);
  struct Case {
    const char* name;
    Stream in, out, err;
    const char* script;
    const char* out_text;  // read from the out pipe (or the spare pipe)
    const char* err_text;  // read from the err pipe
  } cases[] = {
      {"pipes apart", Stream::null(), Stream::pipe(), Stream::pipe(), "echo o; echo e >&2", "o\n", "e\n"},
      {"input from /dev/null", Stream::null(), Stream::pipe(), Stream::pipe(),
       "if read x; then echo got; else echo eof; fi", "eof\n", ""},
      {"output closed", Stream::null(), Stream::closed(), Stream::pipe(),
       "if echo x 2>/dev/null; then echo open >&2; else echo closed >&2; fi", "", "closed\n"},
      {"output into the caller's descriptor", Stream::null(), Stream::descriptor(spare[1]), Stream::pipe(),
       "echo spare", "spare\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Launch l = shell(c.script);
    l.in = c.in;
    l.out = c.out;
    l.err = c.err;
    Child child(l);
    std::string out;
    if (c.out.kind == Stream::FD) {
      // The test holds spare[1] open itself, so spare[0] would never reach an end and read_to_end
      // would run to its deadline. Waiting for the child first means its few bytes are already in
      // the pipe for a single read.
      ASSERT_TRUE(child.wait(kTimeout));
      EXPECT_EQ(child.out(), -1);
      read_output(spare[0], out, kTimeout);
    } else if (c.out.kind == Stream::PIPE) {
      out = read_to_end(child.out());
    } else {
      EXPECT_EQ(child.out(), -1);
    }
    EXPECT_EQ(out, c.out_text);
    // Reading one pipe to its end before the other works because the scripts write so little; a
    // child blocked on a full error pipe would never close its output.
    EXPECT_EQ(read_to_end(child.err()), c.err_text);
    auto e = child.wait(kTimeout);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->exited && e->code == 0) << describe(*e);
  }
  close(spare[0]);
  close(spare[1]);
}

TEST(Launcher, InputPipeReachesTheChildAndClosingItEndsTheInput) {
  Launch l = shell("while read line; do echo \"<$line>\"; done; echo end");
  l.in = Stream::pipe();
  l.out = Stream::pipe();
  Child child(l);
  ASSERT_EQ(write(child.in(), "a\nb\n", 4), 4);
  // The script's loop ends only at the end of its input, so "end" is printed only if no other copy
  // of the pipe's write end stays open.
  child.close_in();
  EXPECT_EQ(child.in(), -1);
  EXPECT_EQ(read_to_end(child.out()), "<a>\n<b>\nend\n");
}

TEST(Launcher, EnvironmentIsTheCallersWithTheOverrides) {
  setenv("QVX_LAUNCHER_KEPT", "kept", 1);
  setenv("QVX_LAUNCHER_GONE", "there", 1);
  // ${NAME-unset} without a colon prints "unset" only for a variable that is absent, not for one
  // that is set but empty. NEW is given twice to show that the later entry wins.
  Launch l = shell("echo \"$QVX_LAUNCHER_KEPT:${QVX_LAUNCHER_GONE-unset}:$QVX_LAUNCHER_NEW\"");
  l.env = {{"QVX_LAUNCHER_NEW", "first"}, {"QVX_LAUNCHER_GONE", ""}, {"QVX_LAUNCHER_NEW", "last"}};
  l.out = Stream::pipe();
  Child child(l);
  EXPECT_EQ(read_to_end(child.out()), "kept:unset:last\n");
  unsetenv("QVX_LAUNCHER_KEPT");
  unsetenv("QVX_LAUNCHER_GONE");
}

TEST(Launcher, AGroupOrASessionOfItsOwn) {
  for (bool session : {false, true}) {
    SCOPED_TRACE(session ? "session" : "group");
    // The shell expands $$ to its own pid, so cat shows the launched process's entry whether or
    // not cat runs as a separate process.
    Launch l = shell("cat /proc/$$/stat");
    l.session = session;
    l.out = Stream::pipe();
    Child child(l);
    std::string stat = read_to_end(child.out());
    char state = 0;
    long ppid = 0, pgid = 0, sid = 0;
    ASSERT_EQ(std::sscanf(after_name(stat).c_str(), "%c %ld %ld %ld", &state, &ppid, &pgid, &sid), 4) << stat;
    // This holds in both cases, because a session leader also leads its own group. Only the
    // session id differs: without a new session it stays the test's.
    EXPECT_EQ(pgid, child.pid());
    EXPECT_EQ(sid, session ? child.pid() : getsid(0));
  }
}

TEST(Launcher, ThePseudoTerminalIsItsControllingTerminalAndAllThreeStreams) {
  // /dev/tty opens only for a process with a controlling terminal.
  Launch l = shell("test -t 0 && test -t 1 && test -t 2 && (: </dev/tty) && stty size && tty");
  l.terminal = Pty{100, 30, true};
  Child child(l);
  ASSERT_GE(child.terminal(), 0);
  ASSERT_GE(child.terminal_slave(), 0);
  EXPECT_EQ(child.terminal_settings_at_start().c_lflag & ICANON, static_cast<tcflag_t>(ICANON));
  std::string said;
  auto deadline = Clock::now() + kTimeout;
  // Two lines are expected, the size and the terminal's name. If an earlier test in the && chain
  // fails, neither comes, and the exit code below tells.
  while (Clock::now() < deadline && std::count(said.begin(), said.end(), '\n') < 2)
    read_output(child.terminal(), said, milliseconds(50));
  auto e = child.wait(kTimeout);
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->exited && e->code == 0) << describe(*e) << "\n" << said;
  // stty prints rows before columns, so Pty{100, 30, true} reads back as "30 100".
  EXPECT_NE(said.find("30 100"), std::string::npos) << said;
  const char* name = ttyname(child.terminal_slave());
  ASSERT_NE(name, nullptr);
  EXPECT_NE(said.find(name), std::string::npos) << name << " in " << said;
}

TEST(Launcher, WithoutTheSlaveHeldTheMasterReadsAnEndOnceTheChildHasGone) {
  Launch l = shell("echo bye");
  l.terminal = Pty{80, 25, false};
  Child child(l);
  EXPECT_EQ(child.terminal_slave(), -1);
  std::string said;
  long n = 0;
  auto deadline = Clock::now() + kTimeout;
  // n tells an end from a timeout: it is still 0 or more if the deadline stops the loop, and the
  // check for -1 then fails.
  while (Clock::now() < deadline && (n = read_output(child.terminal(), said, milliseconds(50))) >= 0) {
  }
  EXPECT_EQ(n, -1);
  EXPECT_NE(said.find("bye"), std::string::npos) << said;
}

TEST(Launcher, WaitIsBoundedAndReportsHowItEnded) {
  Launch l = shell("read x; exit 3");
  l.in = Stream::pipe();
  Child child(l);
  EXPECT_FALSE(child.wait(milliseconds(20))) << "it waits on its input";
  EXPECT_TRUE(child.running());
  child.close_in();
  auto e = child.wait(kTimeout);
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->exited);
  EXPECT_EQ(e->code, 3);
  EXPECT_FALSE(child.running());
  EXPECT_EQ(child.ended()->code, 3);

  // With exec the sleep takes the shell's place, so the signal goes to the sleep itself and not to
  // a shell in front of it.
  Child sleeper(shell("exec sleep 100"));
  sleeper.signal(SIGTERM);
  auto killed = sleeper.wait(kTimeout);
  ASSERT_TRUE(killed);
  EXPECT_FALSE(killed->exited);
  EXPECT_EQ(killed->signal, SIGTERM);
}

// The launch itself goes through, and the failure arrives as an ordinary exit with the code shells
// use for a command not found.
TEST(Launcher, AProgramThatCannotBeRunEndsWithCode127) {
  Launch l;
  l.argv = {"/nonexistent/qvx-launcher-test"};
  l.err = Stream::pipe();
  Child child(l);
  auto e = child.wait(kTimeout);
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->exited);
  EXPECT_EQ(e->code, 127);
}

TEST(Launcher, KillingTheGroupEndsWhatTheChildStarted) {
  struct Case {
    const char* name;
    bool session;
    bool by_end;  // end() (SIGTERM to the child, which leaves its own child behind) or the destructor
  } cases[] = {{"group, destructor", false, false},
               {"session, destructor", true, false},
               {"group, end()", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared outside the block, since the pid is needed after the Child's destructor has run.
    pid_t grandchild = 0;
    {
      // The shell's background job is in its group, and outlives the shell
      // unless the group is killed.
      Launch l = shell("sleep 100 & echo $!; wait");
      l.session = c.session;
      l.out = Stream::pipe();
      Child child(l);
      std::string said;
      auto deadline = Clock::now() + kTimeout;
      // Reads up to the newline so that the pid is complete. read_to_end would not do here: the
      // shell and its sleep both keep the pipe open.
      while (Clock::now() < deadline && said.find('\n') == std::string::npos)
        read_output(child.out(), said, milliseconds(50));
      grandchild = static_cast<pid_t>(std::atol(said.c_str()));
      ASSERT_GT(grandchild, 0) << said;
      // Proves that the grandchild existed, or the last check would also pass for a process that
      // never started.
      ASSERT_NE(process_state(grandchild), 0);
      if (c.by_end) {
        auto e = child.end(kTimeout);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->signal, SIGTERM) << describe(*e);
      }
    }
    EXPECT_TRUE(ends_within_timeout(grandchild)) << "pid " << grandchild << " still runs";
  }
}

}  // namespace
}  // namespace e2e
