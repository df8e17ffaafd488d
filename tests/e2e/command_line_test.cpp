// The command line as a user meets it: the answers that leave at once
// (help, version, bad usage, the port list) and never take the terminal,
// and a device named on the command line that is searched on at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "tests/support/command.h"
#include "tests/support/process.h"
#include "tests/support/quorvix.h"
#include "tests/support/scratch.h"
#include "tests/support/screen_checks.h"
#include "tests/support/text.h"

namespace e2e {
namespace {

// A scratch directory under /tmp, removed with what is in it.
Finished run(std::vector<std::string> args, const Env& env = {}, const std::string& program = QVX_PROGRAM) {
  args.insert(args.begin(), program);
  auto f = run_to_end(args, env);
  if (!f) ADD_FAILURE() << "still running at the deadline";
  return f.value_or(Finished{});
}

TEST(CommandLine, HelpListsOptionsKeysSettingsAndExitStatus) {
  for (const char* option : {"--help", "-h"}) {
    Finished f = run({option});
    EXPECT_TRUE(f.exit.exited && f.exit.code == 0) << option << ": " << describe(f.exit);
    EXPECT_EQ(f.err, "") << option;
    EXPECT_EQ(f.out.rfind(std::string("Usage: ") + QVX_PROGRAM + " [OPTIONS] [DEVICE]\n", 0), 0u) << f.out;
    for (const char* wanted :
         {"--device", "--com", "--list-ports", "--help", "--version", "PgUp", "Left/Right", "Ctrl-X", "F1",
          "QUORVIX_COM1..4", "QUORVIX_ACCESS_CODE", "ESCDELAY", "Exit status"})
      EXPECT_NE(f.out.find(wanted), std::string::npos) << option << " lacks " << wanted << "\n" << f.out;
  }
}

TEST(CommandLine, VersionIsOneLineWithTheName) {
  for (const char* option : {"--version", "-V"}) {
    Finished f = run({option});
    EXPECT_TRUE(f.exit.exited && f.exit.code == 0) << option << ": " << describe(f.exit);
    EXPECT_TRUE(std::regex_match(f.out, std::regex("quorvix [0-9]+\\.[0-9]+(\\.[0-9]+)?\n"))) << f.out;
    EXPECT_EQ(f.err, "");
  }
}

// One line that says what is wrong, under the name as invoked, then the
// pointer to --help; exit status 2.
TEST(CommandLine, BadUsageSaysWhatIsWrongAndPointsToHelp) {
  scratch::Dir dir("e2e-cli");
  const std::string alias = dir.path + "/qvx";
  ASSERT_EQ(symlink(QVX_PROGRAM, alias.c_str()), 0);
  struct Case {
    std::vector<std::string> args;
    std::string names;  // part of the first line
  };
  const Case cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"-x"}, "x"},
      {{"/dev/ttyUSB0", "/dev/ttyUSB1"}, "/dev/ttyUSB1"},
      {{"--com", "5"}, "5"},
      {{"--com", "two"}, "two"},
      {{"--com"}, "com"},
      {{"--com", "2", "/dev/ttyUSB0"}, "/dev/ttyUSB0"},
  };
  for (const std::string& program : {std::string(QVX_PROGRAM), alias}) {
    for (const Case& c : cases) {
      Finished f = run(c.args, {}, program);
      std::string what = c.args[0];
      EXPECT_TRUE(f.exit.exited && f.exit.code == 2) << what << ": " << describe(f.exit);
      EXPECT_EQ(f.out, "") << what;
      auto l = lines(f.err);
      ASSERT_EQ(l.size(), 2u) << what << ":\n" << f.err;
      EXPECT_EQ(l[0].rfind(program + ": ", 0), 0u) << l[0];
      EXPECT_NE(l[0].find(c.names), std::string::npos) << l[0];
      EXPECT_EQ(l[1], "Try '" + program + " --help' for more information.");
    }
  }
}

TEST(CommandLine, ListPortsShowsEachComPortWithItsDevice) {
  scratch::Dir dir("e2e-cli");
  SerialPeer peer;
  const std::string link = dir.path + "/adapter";
  ASSERT_EQ(symlink(peer.path().c_str(), link.c_str()), 0);
  const std::string gone = dir.path + "/unplugged";
  for (const char* option : {"--list-ports", "-l"}) {
    Finished f = run({option}, {{"QUORVIX_COM1", ""},
                                {"QUORVIX_COM2", peer.path()},
                                {"QUORVIX_COM3", link},
                                {"QUORVIX_COM4", gone}});
    EXPECT_TRUE(f.exit.exited && f.exit.code == 0) << describe(f.exit);
    EXPECT_EQ(f.err, "");
    auto l = lines(f.out);
    ASSERT_GE(l.size(), 7u) << f.out;
    EXPECT_EQ(l[0], "Serial devices:");
    std::vector<std::string> coms(l.end() - 5, l.end());
    EXPECT_EQ(coms[0], "COM ports:") << f.out;
    struct stat st;
    EXPECT_EQ(coms[1],
              std::string("  COM1  /dev/ttyS0") + (stat("/dev/ttyS0", &st) == 0 ? "" : "  (missing)"));
    EXPECT_EQ(coms[2], "  COM2  " + peer.path());
    EXPECT_EQ(coms[3], "  COM3  " + link + " -> " + peer.path());
    EXPECT_EQ(coms[4], "  COM4  " + gone + "  (missing)");
  }
}

// An answer whose reader has gone (`quorvix --version | true`) is a
// failure said on standard error with exit status 1, not a death by
// SIGPIPE.
TEST(CommandLine, AnAnswerNobodyReadsIsAWriteError) {
  for (const char* option : {"--help", "--version", "--list-ports"}) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    close(fds[0]);
    Process p({QVX_PROGRAM, option}, {}, Stdio{.out = fds[1]});
    close(fds[1]);
    auto e = p.wait_exit();
    ASSERT_TRUE(e) << option << " still runs";
    EXPECT_TRUE(e->exited && e->code == 1) << option << ": " << describe(*e);
    EXPECT_EQ(p.err(), "quorvix: write error: Broken pipe\n") << option;
  }
}

// Started in a terminal, none of them takes it: no escape sequence, the
// line settings as they were.
TEST(CommandLine, AnswersLeaveTheTerminalUntouched) {
  for (const char* option : {"--help", "--version", "--list-ports", "--bogus"}) {
    Terminal t({QVX_PROGRAM, option});
    auto e = t.wait_exit();
    ASSERT_TRUE(e) << option << " still runs\n" << t.dump();
    EXPECT_EQ(e->code, std::string(option) == "--bogus" ? 2 : 0) << option;
    EXPECT_EQ(t.output().find('\x1b'), std::string::npos) << option;
    EXPECT_FALSE(t.alt_screen()) << option;
    EXPECT_TRUE(same_termios(t.initial_termios(), t.current_termios())) << option;
  }
}

// A device given on the command line is COM1 for this run, and --com N
// uses the one mapped to COM N: no title, no port dialog, the search and
// its identity queries at once, Ctrl-X leaves.
TEST(CommandLine, DeviceOrComPortSkipsTitleAndDialog) {
  scratch::Dir dir("e2e-cli");
  SerialPeer peer;
  const std::string link = dir.path + "/by-id-name";  // names under /dev/serial/by-id are links
  ASSERT_EQ(symlink(peer.path().c_str(), link.c_str()), 0);
  struct Case {
    std::vector<std::string> args;
    Env env;
  };
  const Case cases[] = {
      {{peer.path()}, {{"QUORVIX_COM1", dir.path + "/not-this-one"}}},
      {{"-d", link}, {}},
      {{"--device=" + link}, {}},
      {{"--com", "3"}, {{"QUORVIX_COM3", peer.path()}}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{QVX_PROGRAM};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Terminal t(argv, c.env);
    size_t before = peer.occurrences(kIdentityQuery);
    ASSERT_TRUE(searching(t)) << c.args[0] << "\n" << t.dump();
    EXPECT_TRUE(shows(t, {{1, 1, "╔═"}, {8, 2, "Version"}, {37, 14, "CTRL-X"}})) << c.args[0];
    EXPECT_TRUE(peer.wait_count(kIdentityQuery, before + 2)) << c.args[0];
    EXPECT_EQ(t.output().find("Press any key"), std::string::npos) << c.args[0];
    EXPECT_EQ(t.output().find("Enter Selection"), std::string::npos) << c.args[0];
    EXPECT_FALSE(t.cursor_visible()) << c.args[0];
    t.send("\x18");
    auto e = t.wait_exit();
    ASSERT_TRUE(e) << c.args[0];
    EXPECT_TRUE(e->exited && e->code == 0) << describe(*e);
  }
}

}  // namespace
}  // namespace e2e
