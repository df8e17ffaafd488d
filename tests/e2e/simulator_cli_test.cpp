// The simulator's own command line: --version and --help answer and
// leave, --help within 80 columns; bad usage says what is wrong and where to
// look; the bash completion offers what --help lists; and started with &
// from a shell with job control it keeps running while the user types at
// that shell, taking its commands from the FIFO.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "tests/support/command.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/scratch.h"

#ifndef QVX_SIM_COMPLETION
#error "QVX_SIM_COMPLETION must name the simulator's bash completion"
#endif

namespace e2e {
namespace {

TEST(SimulatorCli, VersionAndHelpAnswerAndLeave) {
  for (const char* option : {"--version", "-V"}) {
    auto f = run_to_end({QVX_SIM, option});
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->exit.exited && f->exit.code == 0) << describe(f->exit);
    // regex_match must cover the whole output, so "quorvix-sim 1.2\n" and "quorvix-sim 1.2.3\n"
    // pass, while a second line or a missing final newline fails.
    EXPECT_TRUE(std::regex_match(f->out, std::regex("quorvix-sim [0-9]+\\.[0-9]+(\\.[0-9]+)?\n"))) << f->out;
  }
  for (const char* option : {"--help", "-h"}) {
    auto f = run_to_end({QVX_SIM, option});
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->exit.exited && f->exit.code == 0) << describe(f->exit);
    // Searching backwards from position 0 can only match at the very start, so 0 means the output
    // begins with the usage line and nothing is printed before it.
    EXPECT_EQ(f->out.rfind("Usage: quorvix-sim", 0), 0u) << f->out;
    EXPECT_NE(f->out.find("--stdin-control"), std::string::npos);
  }
}

// Splits at newlines and drops them. A final newline adds no empty line, but empty lines in
// between are kept: "a\n\nb\n" gives "a", "" and "b", and empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(SimulatorCli, HelpFitsEightyColumnsAndNamesTheBandModel) {
  auto f = run_to_end({QVX_SIM, "--help"});
  ASSERT_TRUE(f);
  // The length is counted in bytes, which equals columns as long as the help is plain ASCII.
  for (const auto& line : lines_of(f->out)) EXPECT_LE(line.size(), 80u) << line;
  for (const char* part :
       {"--scenario quiet|lively|band", "--stations FILE", "--settle MS", "station add FREQ_MHZ",
        "station list", "key FREQ_MHZ on|off [SECONDS]", "FREQ_MHZ DBM [mode=NFM|WFM|AM]"})
    EXPECT_NE(f->out.find(part), std::string::npos) << part;
}

TEST(SimulatorCli, BadUsageSaysWhatIsWrongAndWhereToLook) {
  scratch::Dir dir("sim-cli");
  const std::string good = dir.path + "/good", bad = dir.path + "/bad";
  std::ofstream(good) << "146.52 -60\n";
  // The faulty tone stands on the third line, after a comment and a valid station; the ":3:"
  // expected below therefore holds only if comment lines are counted too.
  std::ofstream(bad) << "# two stations\n146.52 -60\n146.55 -60 tone=88.55\n";
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  } cases[] = {
      {{"--scenario", "busy"}, "quorvix-sim: --scenario: quiet, lively or band"},
      {{"--settle", "1001"}, "quorvix-sim: --settle: milliseconds, 0 to 1000"},
      {{"--settle", "-1"}, "quorvix-sim: --settle: milliseconds, 0 to 1000"},
      {{"--settle", "5ms"}, "quorvix-sim: --settle: milliseconds, 0 to 1000"},
      {{"--seed", "x"}, "quorvix-sim: --seed: a number"},
      {{"--stations", bad},
       "quorvix-sim: --stations: " + bad + ":3: tone=88.55: a CTCSS tone in hertz, e.g. tone=88.5"},
      {{"--stations", dir.path + "/missing"},
       "quorvix-sim: --stations: " + dir.path + "/missing: No such file or directory"},
      {{"--stations", good, "--scenario", "lively"},
       "quorvix-sim: --stations goes with --scenario band, not with --scenario lively"},
      {{"--scenario", "quiet", "--stations", good},
       "quorvix-sim: --stations goes with --scenario band, not with --scenario quiet"},
      {{"--refuse", "XY"},
       "quorvix-sim: option for \"refuse XY always\": error: usage: refuse CMD N|always|off, "
       "or refuse clear"},
      {{"extra"}, "quorvix-sim: unexpected argument: extra"},
      {{"--bogus"}, "quorvix-sim: unrecognized option '--bogus'"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{QVX_SIM};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto f = run_to_end(argv);
    ASSERT_TRUE(f) << c.first_line;
    EXPECT_TRUE(f->exit.exited && f->exit.code == 2) << c.first_line << ": " << describe(f->exit);
    auto lines = lines_of(f->err);
    // Fatal on purpose: the two lines are indexed next, and any other count would read past the
    // vector.
    ASSERT_EQ(lines.size(), 2u) << f->err;
    EXPECT_EQ(lines[0], c.first_line);
    EXPECT_EQ(lines[1], "Try 'quorvix-sim --help' for more information.");
    EXPECT_TRUE(f->out.empty()) << "no pseudo-terminal announced: " << f->out;
  }
}

// What the completion offers for `words`, the last being the word completed.
std::set<std::string> completions(const std::vector<std::string>& words) {
  // Builds what bash sets up before it calls a completion function. For {"quorvix-sim", "--st"}
  // the script sets COMP_WORDS=('quorvix-sim' '--st' ) and COMP_CWORD=1. The single quotes keep an
  // empty last word as an element of its own, and mean that no word may contain a single quote.
  // `words` must hold at least one word, or the index wraps around.
  std::string script = "source '" QVX_SIM_COMPLETION "' && COMP_WORDS=(";
  for (const auto& w : words) script += "'" + w + "' ";
  script += ") && COMP_CWORD=" + std::to_string(words.size() - 1) +
            " && _quorvix_sim && printf '%s\\n' \"${COMPREPLY[@]}\"";
  auto f = run_to_end({"/bin/bash", "--norc", "--noprofile", "-c", script});
  std::set<std::string> offered;
  // ADD_FAILURE with a return, because the ASSERT macros work only in functions returning void.
  // The recorded failure matters: the empty set returned here would otherwise satisfy the check
  // that --settle offers nothing.
  if (!f || !f->exit.exited || f->exit.code != 0) {
    ADD_FAILURE() << "bash: " << (f ? f->err : "did not end");
    return offered;
  }
  // With an empty COMPREPLY, printf still prints one bare newline; skipping empty lines turns that
  // into an empty set.
  for (const auto& line : lines_of(f->out))
    if (!line.empty()) offered.insert(line);
  return offered;
}

TEST(SimulatorCli, TheBashCompletionOffersWhatTheHelpLists) {
  // With -n bash parses the file without running it, so a syntax error shows up here with its own
  // message.
  auto check = run_to_end({"/bin/bash", "-n", QVX_SIM_COMPLETION});
  ASSERT_TRUE(check);
  EXPECT_TRUE(check->exit.exited && check->exit.code == 0) << check->err;

  auto help = run_to_end({QVX_SIM, "--help"});
  ASSERT_TRUE(help);
  std::set<std::string> listed;
  // An option counts only at an indent of exactly two spaces, with its long name. "  -h, --help"
  // gives "-h, " as the first group and "--help" as the second; the first two characters of the
  // former are the short option.
  const std::regex option("^  (-[a-zA-Z], )?(--[a-z-]+)");
  for (const auto& line : lines_of(help->out)) {
    std::smatch m;
    if (!std::regex_search(line, m, option)) continue;
    listed.insert(m[2]);
    if (m[1].matched) listed.insert(m[1].str().substr(0, 2));
  }
  // Guards the comparison below: if the help's layout changed and the pattern matched little, the
  // sets would no longer say much.
  ASSERT_GT(listed.size(), 25u) << help->out;
  EXPECT_EQ(completions({"quorvix-sim", "-"}), listed);
  EXPECT_EQ(completions({"quorvix-sim", "--st"}), (std::set<std::string>{"--stations", "--stdin-control"}));
  EXPECT_EQ(completions({"quorvix-sim", "--scenario", ""}),
            (std::set<std::string>{"quiet", "lively", "band"}));
  EXPECT_EQ(completions({"quorvix-sim", "--scenario", "b"}), (std::set<std::string>{"band"}));
  EXPECT_TRUE(completions({"quorvix-sim", "--settle", ""}).empty()) << "a number: nothing to offer";
  EXPECT_EQ(completions({"quorvix-sim", "--stations", QVX_SIM_COMPLETION}),
            (std::set<std::string>{QVX_SIM_COMPLETION}))
      << "files";
}

// A background job reading its terminal is stopped by SIGTTIN: the
// simulator leaves a terminal on stdin alone unless asked. The shell stays
// until the simulator ends, so a stopped simulator stays stopped.
TEST(SimulatorCli, InTheBackgroundOfAShellItIsNotStoppedByTypedInput) {
  const std::string fifo = "/tmp/qvx-e2e-simbg-" + std::to_string(getpid());
  unlink(fifo.c_str());
  // Job control (set -m) puts the simulator in a process group of its own, which makes it a
  // background job of this terminal. kill -0 only asks whether the process exists and succeeds for
  // a stopped one too, so "ended" appears only once the simulator is really gone.
  Terminal shell({"/bin/bash", "--norc", "--noprofile", "-c",
                  "set -m; " + std::string(QVX_SIM) + " --control " + fifo +
                      " & echo pid=$!; while kill -0 $! 2>/dev/null; do sleep 0.05; done; echo ended"});
  ASSERT_TRUE(shell.wait_for([&] { return shell.output().find("pty /dev/") != std::string::npos; }))
      << shell.dump();
  const std::string& out = shell.output();
  pid_t sim = static_cast<pid_t>(std::stol(out.substr(out.find("pid=") + 4)));
  ASSERT_TRUE(shell.wait_for([&] { return access(fifo.c_str(), F_OK) == 0; }));
  // Typed before the command is sent, so that input is waiting on the terminal when the simulator
  // has to answer.
  shell.send("typed at the shell\r");
  // A non-blocking open for writing fails at once when nobody has the FIFO open for reading,
  // instead of hanging the test.
  int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  const char stats[] = "stats\n";
  ASSERT_EQ(write(fd, stats, sizeof stats - 1), static_cast<ssize_t>(sizeof stats - 1));
  // Kept in a variable rather than asserted, so that a missing answer still reaches the cleanup
  // below.
  bool answered = shell.wait_for([&] { return shell.output().find("status=") != std::string::npos; });
  EXPECT_TRUE(answered) << "no answer: the simulator stopped\n" << shell.dump();
  if (answered) {
    const char quit[] = "quit\n";
    ASSERT_EQ(write(fd, quit, sizeof quit - 1), static_cast<ssize_t>(sizeof quit - 1));
    EXPECT_TRUE(shell.wait_for([&] { return shell.output().find("ended") != std::string::npos; }))
        << shell.dump();
  } else {
    // A stopped simulator would never read "quit"; SIGKILL ends it even while stopped, and the
    // shell's loop then finishes.
    kill(sim, SIGKILL);
  }
  close(fd);
  unlink(fifo.c_str());
}

}  // namespace
}  // namespace e2e
