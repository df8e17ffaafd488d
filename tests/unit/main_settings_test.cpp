// The settings file: its lines as inih reads them through the program's
// reader (comments, blanks, values that hold '=' or ':', no sections, no
// continued lines, the first bad line named), and the keys as the command
// line's long options, which override them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "main/options.h"
#include "main/settings_file.h"
#include "platform/fake/fake.h"

namespace qvx {
namespace {

// ---- The file's lines ----

struct Taken {
  int line;
  std::string key, value;
  bool operator==(const Taken&) const = default;
};

void PrintTo(const Taken& t, std::ostream* os) {
  *os << t.line << ": '" << t.key << "' = '" << t.value << "'";
}

struct Collector {
  std::vector<Taken> taken;
  std::string refuse;  // the key to refuse, as an option's check would
};

bool collect(void* context, int line, const char* key, const char* value) {
  auto& c = *static_cast<Collector*>(context);
  c.taken.push_back({line, key, value});
  return c.refuse != key;
}

struct Parsed {
  int refused;
  std::string why;
  std::vector<Taken> taken;
};

Parsed parse(std::string_view text, const std::string& refuse = "") {
  Collector c{{}, refuse};
  char why[128] = "untouched";
  int line = parse_settings(text, collect, &c, why, sizeof why);
  return {line, why, c.taken};
}

TEST(SettingsFile, LinesAsKeysAndValues) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Taken> taken;
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"comments and blank lines",
       "# a comment\n; another\n\n   \nlog = /tmp/a.csv\n",
       {{5, "log", "/tmp/a.csv"}}},
      {"blanks around key and value", "  rigctld\t=\t4533  \n", {{1, "rigctld", "4533"}}},
      {"a line that starts with blanks continues nothing",
       "alert = a\n  alert = b\n",
       {{1, "alert", "a"}, {2, "alert", "b"}}},
      {"the value keeps its own '=' and ':'",
       "alert = DTMF=.*911\nrigctld = [::1]:4532\n",
       {{1, "alert", "DTMF=.*911"}, {2, "rigctld", "[::1]:4532"}}},
      {"a ';' after a blank starts a comment",
       "log = /tmp/x.csv ; the station's\n",
       {{1, "log", "/tmp/x.csv"}}},
      {"an empty value", "rigctld =\n", {{1, "rigctld", ""}}},
      {"CRLF line ends", "com = 2\r\nheadless = yes\r\n", {{1, "com", "2"}, {2, "headless", "yes"}}},
      {"no newline at the end", "com = 3", {{1, "com", "3"}}},
      {"an editor's UTF-8 mark",
       "\xEF\xBB\xBF"
       "device = ttyUSB0\n",
       {{1, "device", "ttyUSB0"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p = parse(c.text);
    EXPECT_EQ(p.refused, 0) << p.why;
    EXPECT_EQ(p.why, "");
    EXPECT_EQ(p.taken, c.taken);
  }
}

// The first bad line is named, with what is wrong, and nothing after it is
// taken: its own reason, or "" where the taker refused the key.
TEST(SettingsFile, TheFirstBadLineIsNamedAndEndsTheReading) {
  struct Case {
    const char* name;
    std::string text;
    std::string refuse;
    int line;
    std::string why;  // its start
    size_t taken;
  };
  const Case cases[] = {
      {"no '='", "com = 2\nheadless\ncom = 3\n", "", 2, "not a 'key = value' line", 1},
      {"no key", "com = 2\n= 4533\ncom = 3\n", "", 2, "not a 'key = value' line", 1},
      {"the '=' inside a comment", "log ; = x\n", "", 1, "not a 'key = value' line", 0},
      {"a section", "com = 2\n[radio]\ncom = 3\n", "", 2, "a [section] line", 1},
      {"a section after blanks", "  [radio]\n", "", 1, "a [section] line", 0},
      {"a line longer than inih takes", "log = /tmp/" + std::string(400, 'x') + "\n", "", 1,
       "longer than the", 0},
      {"a NUL byte", std::string("com = 2\nlog = a\0b\n", 18), "", 2, "a NUL byte", 1},
      {"a key refused by its check", "com = 2\nlog = x\ncom = 3\n", "log", 2, "", 2},
      {"a bad line after a refused one", "log = x\nnonsense\n", "log", 1, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p = parse(c.text, c.refuse);
    EXPECT_EQ(p.refused, c.line);
    EXPECT_EQ(p.why.rfind(c.why, 0), 0u) << p.why;
    EXPECT_EQ(p.taken.size(), c.taken);
  }
}

// ---- The file's keys as the command line's options ----

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::reset();
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    unsetenv("QUORVIX_COM1");
  }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

  static constexpr char PATH[] = "/cfg/quorvix/quorvix.conf";
  void file(const std::string& text) { fake::put_file(PATH, text); }

  // parse_options on `args` after the program's name; its status, with
  // what it wrote on standard error.
  int parse(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/local/bin/quorvix");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    options = Options{};
    words = std::move(args);
    ::testing::internal::CaptureStderr();
    int status = parse_options(static_cast<int>(words.size()), argv.data(), options);
    err = ::testing::internal::GetCapturedStderr();
    return status;
  }

  std::vector<std::string> alerts() const { return {options.alerts, options.alerts + options.alert_count}; }

  Options options;
  std::vector<std::string> words;  // argv's strings, which the options point into
  std::string err;
};

TEST_F(Settings, TheFileGivesTheLongOptions) {
  file(
      "# the station\n"
      "com = 2\n"
      "com3 = /dev/ttyUSB1\n"
      "rigctld = 4533\n"
      "rigctld-clients = 8\n"
      "log = /var/log/quorvix/activity.jsonl\n"
      "log-format = jsonl\n"
      "alert = DTMF=.*911\n"
      "alert = CTCSS=103\\.5\n"
      "trace = /tmp/trace.txt\n");
  ASSERT_EQ(parse({}), -1) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(options.com, 2);
  EXPECT_STREQ(options.com_devices[2], "/dev/ttyUSB1");
  EXPECT_TRUE(options.rigctld);
  EXPECT_EQ(options.rigctld_address.port, 4533);
  EXPECT_STREQ(options.rigctld_address.host, "127.0.0.1");
  EXPECT_EQ(options.rigctld_clients, 8);
  EXPECT_STREQ(options.log, "/var/log/quorvix/activity.jsonl");
  EXPECT_EQ(options.log_format, LogFormat::jsonl);
  EXPECT_EQ(alerts(), (std::vector<std::string>{"DTMF=.*911", "CTCSS=103\\.5"}));
  EXPECT_STREQ(options.trace, "/tmp/trace.txt");
}

// The command line overrides the file option by option: a repeated one
// replaces the file's list, a device replaces the file's --com and the
// other way round, and what the command line does not give stays.
TEST_F(Settings, TheCommandLineOverridesTheFile) {
  file("log = /tmp/file.csv\nalert = a\nalert = b\ncom = 2\nrigctld = 4533\n");
  ASSERT_EQ(parse({"--log", "/tmp/cli.csv", "--alert", "c", "/dev/ttyUSB0"}), -1) << err;
  EXPECT_STREQ(options.log, "/tmp/cli.csv");
  EXPECT_EQ(alerts(), std::vector<std::string>{"c"});
  EXPECT_STREQ(options.device_path, "/dev/ttyUSB0");
  EXPECT_EQ(options.com, 0);
  EXPECT_EQ(options.rigctld_address.port, 4533);

  file("device = /dev/ttyUSB0\n");
  ASSERT_EQ(parse({"--com", "3"}), -1) << err;
  EXPECT_EQ(options.device_path, nullptr);
  EXPECT_EQ(options.com, 3);
}

// Switches take yes or no; an option with an optional value takes its value,
// or yes or nothing for its default.
TEST_F(Settings, SwitchesAndOptionalValues) {
  struct Case {
    const char* text;
    bool headless, rigctld;
    int port;
  };
  const Case cases[] = {
      {"headless = yes\ndevice = /dev/ttyUSB0\nrigctld = yes\n", true, true, 4532},
      {"headless = true\ndevice = /dev/ttyUSB0\nrigctld =\n", true, true, 4532},
      {"headless = no\nrigctld = off\n", false, false, 0},
      {"headless = 0\nrigctld = [::1]:4600\n", false, true, 4600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    file(c.text);
    ASSERT_EQ(parse({}), -1) << err;
    EXPECT_EQ(options.headless, c.headless);
    EXPECT_EQ(options.rigctld, c.rigctld);
    EXPECT_EQ(options.rigctld_address.port, c.port);
  }
}

// QUORVIX_COMn stands above the file's comN, the command line's --comN above
// both.
TEST_F(Settings, TheEnvironmentOverridesTheFilesComPorts) {
  file("com1 = /dev/ttyUSB7\n");
  setenv("QUORVIX_COM1", "/dev/ttyACM0", 1);
  ASSERT_EQ(parse({}), -1) << err;
  EXPECT_EQ(options.com_devices[0], nullptr);
  ASSERT_EQ(parse({"--com1", "/dev/ttyS3"}), -1) << err;
  EXPECT_STREQ(options.com_devices[0], "/dev/ttyS3");
  unsetenv("QUORVIX_COM1");
  ASSERT_EQ(parse({}), -1) << err;
  EXPECT_STREQ(options.com_devices[0], "/dev/ttyUSB7");
}

// Refused at start with the file and the line, and the pointer to --help:
// an unknown key, a bad value (also one the command line overrides), a bad
// line, a key that only the command line may give.
TEST_F(Settings, ABadLineIsRefusedWithTheFileAndTheLine) {
  struct Case {
    const char* text;
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      {"com = 2\ncolour = red\n", {}, ":2: unknown key 'colour'"},
      {"com = 9\n", {}, ":1: --com takes a port number from 1 to 4, not '9'"},
      {"com = 9\n", {"--com", "2"}, ":1: --com takes a port number from 1 to 4, not '9'"},
      {"\n\nlog-format = xml\n", {}, ":3: --log-format takes csv or jsonl, not 'xml'"},
      {"headless = maybe\n", {}, ":1: headless takes yes or no, not 'maybe'"},
      {"log =\n", {}, ":1: log needs a value"},
      {"rigctld = 70000\n", {}, ":1: --rigctld=70000: "},
      {"rigctld-clients = 0\n", {}, ":1: --rigctld-clients takes a number from 1 to 1024, not '0'"},
      {"log = -\n", {}, ":1: --log: '-' (standard output) is the panel's terminal"},
      {"help = yes\n", {}, ":1: 'help' is no setting; give --help on the command line"},
      {"list-ports = yes\n", {}, ":1: 'list-ports' is no setting"},
      {"config = /etc/other.conf\n", {}, ":1: 'config' is no setting"},
      {"com = 2\nrigctld\n", {}, ":2: not a 'key = value' line"},
      {"[quorvix]\ncom = 2\n", {}, ":1: a [section] line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    file(c.text);
    EXPECT_EQ(parse(c.args), 2);
    EXPECT_EQ(err.rfind(std::string("quorvix: ") + PATH + c.says, 0), 0u) << err;
    EXPECT_NE(err.find("\nTry 'quorvix --help' for more information.\n"), std::string::npos) << err;
  }
}

// No file at the usual place is no settings; --config's file must be there;
// --no-config reads none.
TEST_F(Settings, WhichFileIsRead) {
  EXPECT_EQ(parse({}), -1) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(parse({"--config", "/etc/q.conf"}), 2);
  EXPECT_EQ(err.rfind("quorvix: /etc/q.conf: No such file or directory\n", 0), 0u) << err;
  fake::put_file("/etc/q.conf", "com = 4\n");
  ASSERT_EQ(parse({"--config", "/etc/q.conf"}), -1) << err;
  EXPECT_EQ(options.com, 4);
  file("com = 9\n");
  ASSERT_EQ(parse({"--no-config"}), -1) << err;
  EXPECT_EQ(options.com, 0);
  fake::refuse_open(PATH, "Permission denied");
  EXPECT_EQ(parse({}), 2);
  EXPECT_EQ(err.rfind(std::string("quorvix: ") + PATH + ": Permission denied\n", 0), 0u) << err;
}

// Every long option --help lists is a key of the file, but those that act
// on the command line alone: a value for it is taken or refused by the
// option's own check, never as an unknown key.
TEST_F(Settings, EveryLongOptionIsAKey) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(parse({"--help"}), 0);
  std::string help = ::testing::internal::GetCapturedStdout();
  std::vector<std::string> names;
  for (size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
    size_t end = help.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-", at + 2);
    std::string name = help.substr(at + 2, end - at - 2);
    if (!name.empty() && name.back() != '-') names.push_back(name);
  }
  ASSERT_GT(names.size(), 12u) << help;
  const std::vector<std::string> command_line_only = {"help", "version", "list-ports", "config", "no-config"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    file(name + " = x\n");
    parse({});
    EXPECT_EQ(err.find("unknown key"), std::string::npos) << err;
    bool only =
        std::find(command_line_only.begin(), command_line_only.end(), name) != command_line_only.end();
    EXPECT_EQ(err.find("is no setting") != std::string::npos, only) << err;
  }
}

}  // namespace
}  // namespace qvx
