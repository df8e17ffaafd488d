// The band scope end to end, against the simulator's built-in band: a
// range or a run the program cannot sweep is refused on the command line
// with what is allowed; an unattended survey (--headless --sweep
// --sweep-out) appends every sweep to its file, whose rows follow the
// simulator's documented signal model.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/command.h"
#include "tests/support/process.h"
#include "tests/support/scratch.h"
#include "tests/support/simulator.h"
#include "tests/support/text.h"

#ifndef QVX_PROGRAM
#error "QVX_PROGRAM must name the program binary"
#endif

namespace e2e {
namespace {

// The model's signal near the built-in band's weather carrier (162.55 MHz,
// -68 dBm, always on the air), as the simulator's manual page gives it: 12
// dB less for every 5 kHz away, nothing beyond 25 kHz, the noise floor at
// -120 dBm. No other station of the band is within 25 kHz of 162.45-162.65.
int weather_dbm(long hz) {
  long away = hz > 162'550'000 ? hz - 162'550'000 : 162'550'000 - hz;
  if (away > 25'000) return -120;
  int level = -68 - static_cast<int>((away * 12 + 4'999) / 5'000);
  return level < -120 ? -120 : level;
}

struct Row {
  std::string time;
  long hz;
  std::string dbm;
};
// The file's rows after its header line; `headers` counts the header lines.
std::vector<Row> rows_of(const std::string& text, int* headers) {
  std::vector<Row> rows;
  *headers = 0;
  for (const std::string& l : lines(text)) {
    if (l == "time,frequency_hz,dbm") {
      ++*headers;
      continue;
    }
    size_t a = l.find(','), b = l.find(',', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    rows.push_back({l.substr(0, a), std::stol(l.substr(a + 1, b - a - 1)), l.substr(b + 1)});
  }
  return rows;
}

// A deadline, not a measure: it passes as soon as `done` holds.
bool wait_until(const std::function<bool()>& done, milliseconds timeout = milliseconds(30'000)) {
  auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

Finished run(std::vector<std::string> args) {
  args.insert(args.begin(), QVX_PROGRAM);
  auto f = run_to_end(args);
  if (!f) ADD_FAILURE() << "still running at the deadline";
  return f.value_or(Finished{});
}

TEST(BandScope, ARunThatCannotSweepIsRefusedWithWhatIsAllowed) {
  scratch::Dir dir("e2e-scope");
  const struct {
    std::vector<std::string> args;
    std::string line;  // the first line of standard error, after the program's name
  } CASES[] = {
      {{"--sweep", "10:20"},
       "--sweep '10:20': LOW 10 MHz is outside the receiver's bands (25-520 and 760-1300 MHz)"},
      {{"--sweep", "144:148:7"},
       "--sweep '144:148:7': a STEP of 7 kHz from 144 MHz is off the receiver's raster: from there "
       "the step is a multiple of 5 kHz or 12.5 kHz"},
      {{"--sweep", "148:144"}, "--sweep '148:144': LOW 148 MHz is above HIGH 144 MHz"},
      {{"--sweep", "760:1300"},
       "--sweep '760:1300': 760-1300 MHz in 5 kHz steps is 108001 points; at most 100000: a "
       "narrower "
       "range or a coarser step"},
      {{"--sweep", "144"},
       "--sweep '144': '144' is not LOW:HIGH[:STEP] (MHz, MHz, kHz), as 144:148 or 118:137:25"},
      {{"--sweep-out", "-"}, "--sweep-out: '-' (standard output) is the panel's terminal; name a file"},
      {{"--headless", "--device", "/dev/null", "--sweep", "144:148"},
       "--headless needs --sweep-out FILE with --sweep"},
      {{"--headless", "--device", "/dev/null", "--sweep-out", dir.path + "/s.csv"},
       "--headless needs --sweep with --sweep-out"},
      {{"--sweep", "144:148", "--sweep-out", dir.path}, dir.path + ": "},
  };
  for (const auto& c : CASES) {
    Finished f = run(c.args);
    std::string what = c.args.back();
    EXPECT_TRUE(f.exit.exited && f.exit.code == 2) << what << ": " << describe(f.exit);
    auto l = lines(f.err);
    ASSERT_EQ(l.size(), 2u) << what << ":\n" << f.err;
    size_t name = l[0].find(": ");
    ASSERT_NE(name, std::string::npos) << l[0];
    EXPECT_EQ(l[0].substr(name + 2, c.line.size()), c.line);
    EXPECT_EQ(l[1], std::string("Try '") + QVX_PROGRAM + " --help' for more information.");
  }
}

TEST(BandScope, AnUnattendedSurveyAppendsEverySweepAsTheModelReadsIt) {
  scratch::Dir dir("e2e-scope");
  const std::string out = dir.path + "/survey.csv";
  Simulator sim({"--scenario", "band"});
  Process p(
      {QVX_PROGRAM, "--headless", "--sweep", "162.45:162.65", "--sweep-out", out, "--device", sim.pty()});
  int headers = 0;
  ASSERT_TRUE(wait_until([&] { return rows_of(scratch::read_file(out), &headers).size() >= 82; }))
      << p.err() << sim.trace_tail(10);
  p.signal(SIGTERM);
  auto e = p.wait_exit();
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->exited && e->code == 0) << describe(*e) << p.err();
  std::vector<Row> rows = rows_of(scratch::read_file(out), &headers);
  EXPECT_EQ(headers, 1);
  ASSERT_GE(rows.size(), 82u) << "two sweeps of 41 points";
  for (size_t i = 0; i < 82; ++i) {
    long hz = 162'450'000 + static_cast<long>(i % 41) * 5'000;
    ASSERT_EQ(rows[i].hz, hz) << i;
    EXPECT_EQ(rows[i].dbm, std::to_string(weather_dbm(hz))) << hz;
    EXPECT_EQ(rows[i].time, rows[i - i % 41].time) << "a sweep's rows carry its start";
  }
  EXPECT_LT(rows[0].time, rows[41].time);
  EXPECT_NE(p.err().find("link found"), std::string::npos) << p.err();

  // A second survey appends to the file: no second header.
  size_t before = rows.size();
  Process again(
      {QVX_PROGRAM, "--headless", "--sweep", "162.54:162.56", "--sweep-out", out, "--device", sim.pty()});
  ASSERT_TRUE(wait_until([&] { return rows_of(scratch::read_file(out), &headers).size() >= before + 5; }))
      << again.err();
  again.signal(SIGTERM);
  ASSERT_TRUE(again.wait_exit());
  rows = rows_of(scratch::read_file(out), &headers);
  EXPECT_EQ(headers, 1);
  EXPECT_EQ(rows[before].hz, 162'540'000);
  EXPECT_EQ(rows[before + 2].dbm, "-68");
}

}  // namespace
}  // namespace e2e
