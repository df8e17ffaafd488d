// The activity log end to end: the program against the simulator, driven
// through a script of transmissions, writes exactly the records they make
// (read back from CSV and from JSON Lines, field by field); a lively run is
// strict JSON; a disk that is full or a file over the size limit keeps the
// panel running and says what is lost; Ctrl-X and SIGTERM during a
// transmission leave it in the file; a file emptied in place starts with
// its header again, and two programs on one new file write one header; a
// file that cannot be opened, or a link another user planted at its name,
// is refused before the terminal is taken.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "tests/support/command.h"
#include "tests/support/json_check.h"
#include "tests/support/process.h"
#include "tests/support/quorvix.h"
#include "tests/support/scratch.h"
#include "tests/support/sim_checks.h"
#include "tests/support/simulator.h"
#include "tests/support/text.h"

namespace e2e {
namespace {

using Fields = std::map<std::string, std::string>;

// RFC 4180 lines (no line breaks inside fields) into maps by the header.
std::vector<Fields> parse_csv(const std::string& text) {
  // Collects the rows first, because row 0, the header, supplies the keys for the others.
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Starting with one empty field keeps row.back() valid from the first character on.
    std::vector<std::string> row{""};
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
      char c = line[i];
      // Must be tested before the plain quote below: inside quotes a doubled quote is one literal
      // quote, so "a""b" gives a"b.
      if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        row.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = !quoted;
      } else if (c == ',' && !quoted) {
        // A comma at the end of a line still opens a last, empty field, so the field count stays
        // comparable with the header's.
        row.emplace_back();
      } else {
        row.back() += c;
      }
    }
    rows.push_back(row);
  }
  std::vector<Fields> out;
  // With no rows at all the loop does not run, so rows[0] is not touched for an empty file.
  for (size_t r = 1; r < rows.size(); ++r) {
    Fields f;
    // Empty fields are left out, as JSON Lines leaves out the key, so check_script can compare
    // both formats with the same maps.
    for (size_t i = 0; i < rows[0].size() && i < rows[r].size(); ++i)
      if (!rows[r][i].empty()) f[rows[0][i]] = rows[r][i];
    // A row of 16 fields under the 17-column header gets this extra key, which makes the exact map
    // comparisons in check_script fail.
    if (rows[r].size() != rows[0].size()) f["(columns)"] = std::to_string(rows[r].size());
    out.push_back(f);
  }
  return out;
}

// Flat JSON objects of strings and numbers, one a line; a string's value is
// taken without its quotes, a number's as written.
std::vector<Fields> parse_jsonl(const std::string& text) {
  std::vector<Fields> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    Fields f;
    size_t i = 0;
    // Steps over c, or keeps the rest of the line under "(error)" and jumps to its end, which also
    // stops the loops that depend on i.
    auto expect = [&](char c) {
      if (i < line.size() && line[i] == c) {
        ++i;
        return true;
      }
      f["(error)"] = line.substr(i);
      i = line.size();
      return false;
    };
    // Drops a backslash and keeps the character after it, so an escaped quote does not end the
    // string.
    auto string = [&] {
      std::string s;
      if (!expect('"')) return s;
      while (i < line.size() && line[i] != '"') {
        if (line[i] == '\\') ++i;
        s += line[i++];
      }
      expect('"');
      return s;
    };
    if (expect('{'))
      while (i < line.size() && line[i] != '}') {
        // An empty map means the first pair, which has no comma in front of it; each later pair
        // needs one.
        if (!f.empty() && !expect(',')) break;
        std::string key = string();
        if (!expect(':')) break;
        if (i < line.size() && line[i] == '"') {
          f[key] = string();
        } else {
          // A number runs up to the next comma or brace. If neither follows, end is npos: the
          // value takes the rest of the line and the loop ends.
          size_t end = line.find_first_of(",}", i);
          f[key] = line.substr(i, end - i);
          i = end;
        }
      }
    // A line that failed to parse is kept too, so it still counts as a record and its error shows
    // in the comparison.
    out.push_back(f);
  }
  return out;
}

// Checks the shape, not the ranges: month 99 would pass. The fixed width is what lets check_script
// compare times as text. The length test comes first so that the indexes are valid.
bool is_iso_time(const std::string& s) {
  // 2026-12-22T12:08:44.850Z
  if (s.size() != 24 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' ||
      s[19] != '.' || s[23] != 'Z')
    return false;
  // The cast matters because isdigit is undefined for negative char values other than EOF.
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 22})
    if (!isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

class ActivityLog : public ::testing::Test {
 protected:
  void TearDown() override {
    // t is still null when a test fails before start() has made the terminal.
    if (HasFailure() && t) std::cerr << t->dump();
  }

  // The program with `args` against a simulator started with `sim_args`;
  // `before` comes ahead of the program on the command line (a shell that
  // sets a limit and runs it).
  ::testing::AssertionResult start(std::vector<std::string> args, std::vector<std::string> sim_args = {},
                                   std::vector<std::string> before = {}) {
    sim = std::make_unique<Simulator>(sim_args);
    args.insert(args.begin(), {QVX_PROGRAM, "--alert", "DTMF=.*911"});
    args.insert(args.begin(), before.begin(), before.end());
    t = std::make_unique<Terminal>(args, Env{{"QUORVIX_COM1", sim->pty()}});
    return reach_panel(*t);
  }
  ::testing::AssertionResult leave() {
    t->send("\x18");
    auto exit = t->wait_exit();
    if (exit && exit->exited && exit->code == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "Ctrl-X: " << (exit ? describe(*exit) : "still running");
  }
  ::testing::AssertionResult commands(const std::vector<std::string>& lines) {
    return sim_commands(*sim, lines);
  }
  ::testing::AssertionResult squelch(bool open) {
    if (!commands({open ? "squelch open" : "squelch closed"}))
      return ::testing::AssertionFailure() << "squelch";
    if (t->wait_text(11, 19, open ? " Open " : "Closed")) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the panel does not show the squelch " << (open ? "open" : "closed");
  }
  bool dtmf_shows(const std::string& digits) {
    return t->wait_for([&] { return t->text(9, 22, 70).find(digits) != std::string::npos; });
  }

  // Four transmissions: a tone and digits that an alert is set for; a DCS code; one that the
  // receiver is tuned away from while it lasts, so it ends and the next
  // begins on the new frequency, still open when Ctrl-X ends the program.
  void run_script() {
    // The level is set before the squelch opens, so the readings agree and the mean is exactly the
    // peak, -70 and -70.0. A failed ASSERT leaves only this function; the calling test goes on to
    // read the file.
    ASSERT_TRUE(commands({"signal -70", "ctcss 100.0"}));
    ASSERT_TRUE(squelch(true));
    // The tone has to be read while the squelch is open, or the record would lack its ctcss_hz.
    ASSERT_TRUE(t->wait_text(47, 13, "100.0"));
    ASSERT_TRUE(commands({"dtmf 911"}));
    ASSERT_TRUE(dtmf_shows("911"));
    // Remembered so that the search for the bell below covers only output from the closing of the
    // squelch on.
    size_t output_before = t->output().size();
    ASSERT_TRUE(squelch(false));
    // The alert of --alert 'DTMF=.*911': the bell and the transmission on row 11.
    EXPECT_TRUE(t->wait_for([&] { return t->text(3, 11, 40).rfind("Alert: 146.5200 MHz FM ", 0) == 0; }));
    EXPECT_NE(t->output().find('\a', output_before), std::string::npos);

    // Changed between transmissions, so the second record must show the DCS code and no tone left
    // from the first.
    ASSERT_TRUE(commands({"ctcss off", "dcs 023", "signal -90"}));
    ASSERT_TRUE(squelch(true));
    ASSERT_TRUE(t->wait_text(48, 16, "023"));
    ASSERT_TRUE(squelch(false));

    ASSERT_TRUE(commands({"dcs off", "signal -55"}));
    ASSERT_TRUE(squelch(true));
    ASSERT_TRUE(commands({"frequency 162550000"}));
    // The digit is sent only after the panel shows the new frequency, so it belongs to the fourth
    // record and not the third.
    ASSERT_TRUE(t->wait_text(8, 13, " 162.5500 MHz"));
    ASSERT_TRUE(commands({"dtmf 5"}));
    ASSERT_TRUE(dtmf_shows("5"));
    t->send("\x18");
    // The file is read after the program has ended, when the open transmission and the exit record
    // should be in it.
    auto exit = t->wait_exit();
    ASSERT_TRUE(exit && exit->exited && exit->code == 0) << (exit ? describe(*exit) : "still running");
  }

  void check_script(const std::vector<Fields>& records) {
    // The event list is compared first, with ASSERT, so the indexes 0 to 6 below are valid; "?"
    // stands for a record without an event.
    std::vector<std::string> events;
    for (const Fields& f : records) events.push_back(f.count("event") ? f.at("event") : "?");
    ASSERT_EQ(events, (std::vector<std::string>{"start", "link-found", "transmission", "transmission",
                                                "transmission", "transmission", "exit"}));
    std::string last;
    // The empty string sorts before any time, so the first record passes. Equal times are allowed,
    // as two records can fall in the same millisecond.
    for (const Fields& f : records) {
      ASSERT_TRUE(is_iso_time(f.at("time"))) << f.at("time");
      EXPECT_LE(last, f.at("time")) << "in order";
      last = f.at("time");
    }
    // The duration differs from run to run, so it is checked to be positive and then removed, with
    // the time, from a copy of the record.
    auto without_time = [](Fields f) {
      EXPECT_GT(std::stod(f["duration_s"]), 0.0);
      f.erase("time");
      f.erase("duration_s");
      return f;
    };
    // Whole maps are compared, so an unexpected field fails the test as much as a missing one.
    EXPECT_EQ(records[0], (Fields{{"event", "start"}, {"time", records[0].at("time")}}));
    EXPECT_EQ(records[1], (Fields{{"event", "link-found"},
                                  {"time", records[1].at("time")},
                                  {"frequency_hz", "146520000"},
                                  {"mode", "FM"},
                                  {"command_set", "native"}}));
    EXPECT_EQ(without_time(records[2]), (Fields{{"event", "transmission"},
                                                {"frequency_hz", "146520000"},
                                                {"mode", "FM"},
                                                {"peak_dbm", "-70"},
                                                {"mean_dbm", "-70.0"},
                                                {"ctcss_hz", "100.0"},
                                                {"dtmf", "911"},
                                                {"command_set", "native"}}));
    EXPECT_EQ(without_time(records[3]), (Fields{{"event", "transmission"},
                                                {"frequency_hz", "146520000"},
                                                {"mode", "FM"},
                                                {"peak_dbm", "-90"},
                                                {"mean_dbm", "-90.0"},
                                                {"dcs", "023"},
                                                {"command_set", "native"}}));
    // No dtmf field here: the 5 was heard after retuning. One squelch opening gives this record
    // and the next, both at -55 dBm.
    EXPECT_EQ(without_time(records[4]), (Fields{{"event", "transmission"},
                                                {"frequency_hz", "146520000"},
                                                {"mode", "FM"},
                                                {"peak_dbm", "-55"},
                                                {"mean_dbm", "-55.0"},
                                                {"command_set", "native"}}));
    EXPECT_EQ(without_time(records[5]), (Fields{{"event", "transmission"},
                                                {"frequency_hz", "162550000"},
                                                {"mode", "FM"},
                                                {"peak_dbm", "-55"},
                                                {"mean_dbm", "-55.0"},
                                                {"dtmf", "5"},
                                                {"command_set", "native"}}));
    EXPECT_EQ(records[6], (Fields{{"event", "exit"}, {"time", records[6].at("time")}}));
  }

  // Must stay above dir, which is initialised from it; members are initialised in the order they
  // are declared.
  const scratch::Dir scratch{"log-test"};
  const std::string dir = scratch.path;
  // Declared before t and so destroyed after it: the simulator outlives the terminal whose program
  // uses its pty.
  std::unique_ptr<Simulator> sim;
  std::unique_ptr<Terminal> t;
};

TEST_F(ActivityLog, AScriptOfTransmissionsAsCsv) {
  std::string path = dir + "/log.csv";
  ASSERT_TRUE(start({"--log", path}));
  run_script();
  std::string text = scratch::read_file(path);
  EXPECT_EQ(
      text.substr(0, text.find('\n')),
      "event,time,duration_s,frequency_hz,mode,peak_dbm,mean_dbm,ctcss_hz,dcs,ltr_area,ltr_goto,ltr_home,"
      "ltr_id,ltr_free,dtmf,command_set,lost,channel,name,scan,scan_state,detail");
  check_script(parse_csv(text));
}

TEST_F(ActivityLog, AScriptOfTransmissionsAsJsonLines) {
  std::string path = dir + "/log.jsonl";
  ASSERT_TRUE(start({"--log", path, "--log-format", "jsonl"}));
  run_script();
  check_script(parse_jsonl(scratch::read_file(path)));
}

TEST_F(ActivityLog, SigtermDuringATransmissionLeavesItInTheFile) {
  std::string path = dir + "/log.csv";
  ASSERT_TRUE(start({"--log", path}));
  ASSERT_TRUE(commands({"signal -61", "ctcss 88.5"}));
  ASSERT_TRUE(squelch(true));
  // Searches six columns, as 88.5 is shorter than 100.0 and need not start in the first of them.
  ASSERT_TRUE(t->wait_for([&] { return t->text(47, 13, 6).find("88.5") != std::string::npos; }));
  t->signal(SIGTERM);
  auto exit = t->wait_exit();
  // The program must end by the signal itself, not with an exit code, and still have written its
  // last records.
  ASSERT_TRUE(exit && exit->signal == SIGTERM) << (exit ? describe(*exit) : "still running");
  std::vector<Fields> records = parse_csv(scratch::read_file(path));
  // start, link-found, the interrupted transmission and exit; ASSERT guards the indexes below.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[2]["event"], "transmission");
  EXPECT_EQ(records[2]["ctcss_hz"], "88.5");
  EXPECT_EQ(records[2]["peak_dbm"], "-61");
  EXPECT_EQ(records[3]["event"], "exit");
}

TEST_F(ActivityLog, AFullDiskKeepsThePanelRunningAndCountsWhatIsLost) {
  // On Linux /dev/full opens normally, but writes to it fail with "No space left on device".
  ASSERT_TRUE(start({"--log", "/dev/full"}));
  // The two lost records are start and link-found; the transmission made below brings the count to
  // 3.
  ASSERT_TRUE(t->wait_text(3, 11, "Activity log: No space left on device; 2 records lost"));
  ASSERT_TRUE(commands({"signal -70"}));
  ASSERT_TRUE(squelch(true));
  ASSERT_TRUE(squelch(false));
  EXPECT_TRUE(t->wait_text(3, 11, "Activity log: No space left on device; 3 records lost"));
  t->send("w");  // the panel still takes keys
  EXPECT_TRUE(t->wait_text(29, 13, "Wide FM"));
  t->send("\x18");
  auto exit = t->wait_exit();
  // Lost records do not change the exit status.
  EXPECT_TRUE(exit && exit->exited && exit->code == 0) << (exit ? describe(*exit) : "still running");
}

TEST_F(ActivityLog, AFileThatCannotBeOpenedIsRefusedBeforeTheTerminalIsTaken) {
  for (const std::string& path : {dir + "/no/such/dir/log.csv", std::string("-")}) {
    SCOPED_TRACE(path);
    // Uses no simulator and not start(), which waits for a panel that must not appear here.
    Terminal program({QVX_PROGRAM, "--log", path});
    auto exit = program.wait_exit();
    ASSERT_TRUE(exit && exit->exited) << (exit ? describe(*exit) : "still running");
    EXPECT_EQ(exit->code, 2);
    EXPECT_FALSE(program.alt_screen());
    std::string out = program.output();
    // A missing directory is reported with the system's reason; "-" is refused as a value of
    // --log, and only the start of that message is compared.
    const std::string why =
        path == "-" ? "quorvix: --log: '-'" : "quorvix: " + path + ": No such file or directory";
    EXPECT_NE(out.find(why), std::string::npos) << out;
  }
}

// Every record of a lively run, read back by a strict JSON reader: each
// line one object, every number of the JSON grammar, every value of its
// column's kind. Part-way the tone is pinned to 6.7 Hz, which the receiver
// reports as 00 67 (a weak or spoiled decode), so that the run also has a
// tone below 10 Hz.
TEST_F(ActivityLog, ALivelyRunIsStrictJsonLines) {
  std::string path = dir + "/lively.jsonl";
  ASSERT_TRUE(start({"--log", path, "--log-format", "jsonl"}, {"--scenario", "lively"}));
  auto transmissions = [&] {
    std::string text = scratch::read_file(path);
    size_t n = 0;
    for (size_t at = 0; (at = text.find("\"event\":\"transmission\"", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  ASSERT_TRUE(t->wait_for([&] { return transmissions() >= 2; }, milliseconds(60000)));
  ASSERT_TRUE(commands({"ctcss 6.7"}));
  const std::regex low_tone("\"ctcss_hz\":0*6\\.7[,}]");
  ASSERT_TRUE(t->wait_for([&] { return std::regex_search(scratch::read_file(path), low_tone); },
                          milliseconds(60000)));
  ASSERT_TRUE(leave());

  const std::set<std::string> numbers = {"duration_s", "frequency_hz", "peak_dbm",
                                         "mean_dbm",   "ctcss_hz",     "lost"};
  const std::set<std::string> texts = {"event",    "time",   "mode",     "dcs",  "ltr_area",   "ltr_goto",
                                       "ltr_home", "ltr_id", "ltr_free", "dtmf", "command_set"};
  std::map<std::string, int> events;
  std::set<std::string> tones;
  for (const std::string& line : lines(scratch::read_file(path))) {
    json_check::Members record;
    std::string error = json_check::read_object(line, record);
    EXPECT_EQ(error, "") << line;
    for (const auto& [name, member] : record) {
      if (numbers.count(name))
        EXPECT_EQ(member.kind, json_check::Kind::number) << name << " in " << line;
      else
        EXPECT_TRUE(texts.count(name) && member.kind == json_check::Kind::string) << name << " in " << line;
    }
    ++events[record.count("event") ? record["event"].text : "?"];
    if (record.count("ctcss_hz")) tones.insert(record["ctcss_hz"].text);
  }
  EXPECT_EQ(events["start"], 1);
  EXPECT_EQ(events["link-found"], 1);
  EXPECT_GE(events["transmission"], 3);
  EXPECT_EQ(events["exit"], 1);
  EXPECT_EQ(events.size(), 4u) << "no other kind of record";
  EXPECT_TRUE(tones.count("6.7")) << "the pinned tone";
}

// logrotate's copytruncate copies the file away and empties it in place:
// the program writes on into the same file, which starts with the header
// again.
TEST_F(ActivityLog, AFileEmptiedInPlaceStartsWithTheHeaderAgain) {
  std::string path = dir + "/log.csv";
  ASSERT_TRUE(start({"--log", path}));
  ASSERT_TRUE(
      t->wait_for([&] { return scratch::read_file(path).find("\nlink-found,") != std::string::npos; }));
  std::filesystem::resize_file(path, 0);
  ASSERT_TRUE(commands({"signal -70"}));
  ASSERT_TRUE(squelch(true));
  ASSERT_TRUE(squelch(false));
  ASSERT_TRUE(leave());
  std::vector<std::string> l = lines(scratch::read_file(path));
  ASSERT_EQ(l.size(), 3u) << scratch::read_file(path);
  EXPECT_EQ(l[0].rfind("event,time,duration_s,", 0), 0u) << l[0];
  EXPECT_EQ(l[1].rfind("transmission,", 0), 0u) << l[1];
  EXPECT_EQ(l[2].rfind("exit,", 0), 0u) << l[2];
}

// A shell that limits the size of the files the program writes (ulimit -f,
// in blocks of 512 bytes in dash, 1024 in bash: 4 or 8 KiB), then runs it.
const std::vector<std::string> kFileSizeLimit = {"/bin/sh", "-c", "ulimit -f 8 && exec \"$@\"", "sh"};
const std::string kTooLarge = "Activity log: File too large (over the limit of ulimit -f)";

// A log already over the file-size limit does not end the program (the
// kernel's SIGXFSZ): every write fails and the notice says why.
TEST_F(ActivityLog, ALogOverTheFileSizeLimitIsAWriteFailure) {
  std::string path = dir + "/log.csv";
  std::ofstream(path) << std::string(64 * 1024, '#') << '\n';
  ASSERT_TRUE(start({"--log", path}, {}, kFileSizeLimit));
  EXPECT_TRUE(t->wait_text(3, 11, kTooLarge + "; 2 records lost"));
  t->send("w");  // the panel still takes keys
  EXPECT_TRUE(t->wait_text(29, 13, "Wide FM"));
  ASSERT_TRUE(leave());
  EXPECT_EQ(std::filesystem::file_size(path), 64u * 1024 + 1) << "nothing written";
}

TEST(ActivityLogHeadless, ALogOverTheFileSizeLimitIsReportedAndTheServiceRunsOn) {
  const scratch::Dir scratch("log-headless");
  const std::string path = scratch.path + "/log.csv";
  std::ofstream(path) << std::string(64 * 1024, '#') << '\n';
  Simulator sim;
  std::vector<std::string> argv = kFileSizeLimit;
  argv.insert(argv.end(), {QVX_PROGRAM, "--headless", "--log", path, sim.pty()});
  Process p(argv);
  EXPECT_TRUE(p.wait_err([](const std::string& e) { return e.find(kTooLarge) != std::string::npos; }))
      << p.err();
  EXPECT_TRUE(p.wait_err([](const std::string& e) { return e.find("link found") != std::string::npos; }))
      << p.err();
  p.signal(SIGTERM);
  auto exit = p.wait_exit();
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->exited && exit->code == 0) << describe(*exit) << "\n" << p.err();
}

// Two programs started at once on a new CSV file: one header line, at the
// top, whichever writes first. A few times, as the race is the point.
TEST(ActivityLogShared, TwoProgramsStartingOnANewFileWriteOneHeader) {
  for (int trial = 0; trial < 6; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const scratch::Dir scratch("log-shared");
    const std::string path = scratch.path + "/log.csv";
    Terminal a({QVX_PROGRAM, "--log", path});
    Terminal b({QVX_PROGRAM, "--log", path});
    // The start record is written before the title screen shows.
    ASSERT_TRUE(title_shown(a) && title_shown(b));
    a.signal(SIGTERM);
    b.signal(SIGTERM);
    ASSERT_TRUE(a.wait_exit() && b.wait_exit());
    std::vector<std::string> l = lines(scratch::read_file(path));
    std::map<std::string, int> events;
    for (const std::string& line : l) ++events[line.substr(0, line.find(','))];
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l[0].rfind("event,time,", 0), 0u) << l[0];
    EXPECT_EQ(events, (std::map<std::string, int>{{"event", 1}, {"start", 2}, {"exit", 2}}))
        << scratch::read_file(path);
  }
}

// A shared folder, sticky and writable by all as /tmp is: a link that
// another user planted at the log's name is not followed (it would make
// the program, run as root, append to a file of that user's choosing). The
// program says so and leaves before the terminal is taken; the file the
// link names is untouched. The same link made by the user running the
// program is followed.
TEST(ActivityLogLinks, ALinkAnotherUserPlantedIsRefusedAtStart) {
  if (geteuid() != 0) GTEST_SKIP() << "a link owned by another user can only be made as root";
  const scratch::Dir scratch("log-link");
  ASSERT_EQ(chmod(scratch.path.c_str(), 01777), 0);
  const std::string victim = scratch.path + "/victim";
  std::ofstream(victim) << "precious\n";
  const std::string name = scratch.path + "/log.csv";
  ASSERT_EQ(symlink(victim.c_str(), name.c_str()), 0);
  ASSERT_EQ(lchown(name.c_str(), 1000, 1000), 0);
  auto f = run_to_end({QVX_PROGRAM, "--log", name});
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->exit.exited && f->exit.code == 2) << describe(f->exit);
  EXPECT_EQ(lines(f->err), (std::vector<std::string>{
                               "quorvix: " + name + ": symbolic link owned by uid 1000, not followed",
                               "Try 'quorvix --help' for more information."}));
  EXPECT_EQ(scratch::read_file(victim), "precious\n");
}

}  // namespace
}  // namespace e2e
