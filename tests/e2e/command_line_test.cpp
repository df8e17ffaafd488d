// The command line as a user meets it: the answers that leave at once
// (help, version, bad usage, the port list) and never take the terminal,
// and a device named on the command line that is searched on at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "tests/support/command.h"
#include "tests/support/process.h"
#include "tests/support/quorvix.h"
#include "tests/support/rig_client.h"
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
    Finished f = run({option}, {{"XDG_CONFIG_HOME", "/etc/xdg-test"}});
    EXPECT_TRUE(f.exit.exited && f.exit.code == 0) << option << ": " << describe(f.exit);
    EXPECT_EQ(f.err, "") << option;
    EXPECT_EQ(f.out.rfind("Usage: quorvix [OPTIONS] [DEVICE]\n", 0), 0u) << f.out;
    for (const char* wanted :
         {"--device", "--com", "--com1", "--list-ports", "--trace", "--config", "--no-config", "--help",
          "--version", "PgUp", "Left/Right", "Ctrl-X", "F1", "QUORVIX_COM1..4", "QUORVIX_ACCESS_CODE",
          "ESCDELAY", "NO_COLOR", "Settings file: /etc/xdg-test/quorvix/quorvix.conf", "Exit status"})
      EXPECT_NE(f.out.find(wanted), std::string::npos) << option << " lacks " << wanted << "\n" << f.out;
    for (const std::string& line : lines(f.out)) EXPECT_LE(line.size(), 80u) << line;
  }
}

// Every setting the README's table lists, --help lists too.
TEST(CommandLine, HelpListsEverySettingOfTheReadme) {
  std::ifstream readme(QVX_SOURCE_DIR "/README.md");
  std::string text((std::istreambuf_iterator<char>(readme)), std::istreambuf_iterator<char>());
  size_t at = text.find("\n## Settings\n");
  ASSERT_NE(at, std::string::npos);
  std::string settings = text.substr(at, text.find("\n## ", at + 1) - at);
  Finished f = run({"--help"});
  std::regex variable("\n\\| `([A-Z_0-9]+)`");
  int found = 0;
  for (std::sregex_iterator m(settings.begin(), settings.end(), variable), end; m != end; ++m, ++found) {
    std::string name = (*m)[1];
    if (name == "QUORVIX_COM1") name = "QUORVIX_COM1..4";
    EXPECT_NE(f.out.find(name), std::string::npos) << name;
  }
  EXPECT_GE(found, 4) << settings;
}

// Where the help says the settings file is: --config's, the XDG place, the
// home's; none with --no-config.
TEST(CommandLine, HelpSaysWhereTheSettingsFileIsRead) {
  struct Case {
    std::vector<std::string> args;
    Env env;
    std::string says;
  };
  const Case cases[] = {
      {{"--help"}, {{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/op"}}, "/cfg/quorvix/quorvix.conf"},
      {{"--help"},
       {{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/home/op"}},
       "/home/op/.config/quorvix/quorvix.conf"},
      {{"--help"}, {{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/op"}}, "/home/op/.config/quorvix/quorvix.conf"},
      {{"--config", "/etc/q.conf", "--help"}, {{"XDG_CONFIG_HOME", "/cfg"}}, "/etc/q.conf"},
      {{"--no-config", "--help"}, {{"XDG_CONFIG_HOME", "/cfg"}}, "none"},
  };
  for (const Case& c : cases) {
    Finished f = run(c.args, c.env);
    EXPECT_EQ(f.exit.code, 0) << c.says;
    EXPECT_NE(f.out.find("Settings file: " + c.says), std::string::npos) << c.says << "\n" << f.out;
  }
}

// What the bash completion offers for `words`, the last being the word
// completed, with the built program standing for quorvix.
std::set<std::string> completions(const std::vector<std::string>& words) {
  std::string script =
      "source '" QVX_SOURCE_DIR "/contrib/bash-completion/quorvix' && COMP_WORDS=('" QVX_PROGRAM "' ";
  for (const auto& w : words) script += "'" + w + "' ";
  script += ") && COMP_CWORD=" + std::to_string(words.size()) +
            " && _quorvix && printf '%s\\n' \"${COMPREPLY[@]}\"";
  auto f = run_to_end({"/bin/bash", "--norc", "--noprofile", "-c", script});
  std::set<std::string> offered;
  if (!f || !f->exit.exited || f->exit.code != 0) {
    ADD_FAILURE() << "bash: " << (f ? f->err : "did not end");
    return offered;
  }
  for (const auto& line : lines(f->out))
    if (!line.empty()) offered.insert(line);
  return offered;
}

TEST(CommandLine, TheBashCompletionOffersWhatTheHelpLists) {
  Finished help = run({"--help"});
  std::set<std::string> listed = {"--com2", "--com3"};  // "--com1 DEVICE .. --com4 DEVICE"
  const std::regex option_line("^ {2,6}-.*");
  const std::regex word(R"((^|\s)(--?[a-zA-Z][a-zA-Z0-9-]*)(\[=)?)");
  for (const std::string& l : lines(help.out)) {
    if (!std::regex_match(l, option_line)) continue;
    for (std::sregex_iterator m(l.begin(), l.end(), word), end; m != end; ++m) {
      listed.insert((*m)[2]);
      if ((*m)[3].matched) listed.insert((*m)[2].str() + "=");  // --rigctld= for a value of its own
    }
  }
  ASSERT_GT(listed.size(), 20u) << help.out;
  EXPECT_TRUE(listed.count("--trace") && listed.count("--rigctld=")) << help.out;
  EXPECT_EQ(completions({"-"}), listed);
  EXPECT_EQ(completions({"--no"}), (std::set<std::string>{"--no-config"}));
  EXPECT_EQ(completions({"--com", ""}), (std::set<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(completions({"--log-format", ""}), (std::set<std::string>{"csv", "jsonl"}));
  const std::string self = QVX_SOURCE_DIR "/contrib/bash-completion/quorvix";
  for (const char* takes_a_file : {"--trace", "--config", "--log"})
    EXPECT_EQ(completions({takes_a_file, self}), (std::set<std::string>{self, self + "-sim"}))
        << takes_a_file;
  EXPECT_EQ(completions({"--com3", "/dev/nul"}), (std::set<std::string>{"/dev/null"}));
}

TEST(CommandLine, VersionIsOneLineWithTheName) {
  for (const char* option : {"--version", "-V"}) {
    Finished f = run({option});
    EXPECT_TRUE(f.exit.exited && f.exit.code == 0) << option << ": " << describe(f.exit);
    EXPECT_TRUE(std::regex_match(f.out, std::regex("quorvix [0-9]+\\.[0-9]+(\\.[0-9]+)?\n"))) << f.out;
    EXPECT_EQ(f.err, "");
  }
}

// One line that says what is wrong, under the program's one name however
// it was started, then the pointer to --help; exit status 2.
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
      // A port number that lost its '=' becomes the DEVICE, and a COM port's
      // number too: neither names a file.
      {{"--rigctld", "4533"}, "'4533' is no device; did you mean --rigctld=4533?"},
      {{"2"}, "'2' is no device; did you mean --com 2?"},
      // There, but no serial device.
      {{"/dev/null"},
       "'/dev/null' is not a serial device; name the receiver's serial device; quorvix --list-ports"},
      {{"--device", dir.path}, "is not a serial device"},
      {{dir.path + "/file"}, "/file' is not a serial device"},
      {{"--headless", "--rigctld", "/dev/null"}, "'/dev/null' is not a serial device"},
      {{"--log", "/nonexistent/x.csv"}, "/nonexistent/x.csv: No such file or directory"},
      {{"--alert", "("}, "--alert '('"},
      {{"--config", "/nonexistent/q.conf"}, "/nonexistent/q.conf: No such file or directory"},
      {{"--config", "/etc/q.conf", "--no-config"}, "--config and --no-config exclude each other"},
  };
  std::ofstream(dir.path + "/file") << "not a device\n";
  for (const std::string& program : {std::string(QVX_PROGRAM), alias}) {
    for (const Case& c : cases) {
      Finished f = run(c.args, {{"XDG_CONFIG_HOME", dir.path}}, program);
      std::string what = c.args[0];
      EXPECT_TRUE(f.exit.exited && f.exit.code == 2) << what << ": " << describe(f.exit);
      EXPECT_EQ(f.out, "") << what;
      auto l = lines(f.err);
      ASSERT_EQ(l.size(), 2u) << what << ":\n" << f.err;
      EXPECT_EQ(l[0].rfind("quorvix: ", 0), 0u) << l[0];
      EXPECT_NE(l[0].find(c.names), std::string::npos) << l[0];
      EXPECT_EQ(l[1], "Try 'quorvix --help' for more information.");
    }
  }
}

// A setting refused at start: the environment's access code, as any
// option is, with the pointer to --help.
TEST(CommandLine, ABadAccessCodeIsBadUsage) {
  for (const char* code : {"12345", "zzzzzzzzzz", "FE00000000"}) {
    Finished f = run({}, {{"QUORVIX_ACCESS_CODE", code}});
    EXPECT_TRUE(f.exit.exited && f.exit.code == 2) << code << ": " << describe(f.exit);
    auto l = lines(f.err);
    ASSERT_EQ(l.size(), 2u) << f.err;
    EXPECT_EQ(l[0].rfind("quorvix: QUORVIX_ACCESS_CODE: ", 0), 0u) << l[0];
    EXPECT_EQ(l[1], "Try 'quorvix --help' for more information.");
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

// The settings file of the usual place gives what the command line would:
// a device searched on at once and the network server; --no-config reads
// none, and the program starts at its title screen.
TEST(CommandLine, TheSettingsFileGivesTheOptions) {
  scratch::Dir config("e2e-config");
  SerialPeer peer;
  int port = free_port();
  ASSERT_EQ(mkdir((config.path + "/quorvix").c_str(), 0700), 0);
  std::ofstream(config.path + "/quorvix/quorvix.conf")
      << "# this station\ndevice = " << peer.path() << "\nrigctld = 127.0.0.1:" << port << "\n";
  Env env{{"XDG_CONFIG_HOME", config.path}};
  {
    Terminal t({QVX_PROGRAM}, env);
    ASSERT_TRUE(searching(t)) << t.dump();
    EXPECT_TRUE(peer.wait_count(kIdentityQuery, 1));
    EXPECT_EQ(t.output().find("Press any key"), std::string::npos);
    NetClient client("127.0.0.1", port);
    ASSERT_TRUE(client.send("\\get_powerstat\n"));
    EXPECT_TRUE(client.line()) << "the server of the settings file answers";
    t.send("\x18");
    ASSERT_TRUE(t.wait_exit());
  }
  Terminal t({QVX_PROGRAM, "--no-config"}, env);
  EXPECT_TRUE(title_shown(t)) << t.dump();
  t.send("\x03");
  EXPECT_TRUE(t.wait_exit());
}

}  // namespace
}  // namespace e2e
