// The band scope end to end, against the simulator's built-in band: a
// range or a run the program cannot sweep is refused on the command line
// with what is allowed; an unattended survey (--headless --sweep
// --sweep-out) appends every sweep to its file, whose rows follow the
// simulator's documented signal model; on the panel the view shows the
// station's peak at its frequency, tunes the receiver to the cursor or
// back where it was, draws in the glyphs the terminal has and again after
// a resize.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/command.h"
#include "tests/support/process.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/scratch.h"
#include "tests/support/screen_checks.h"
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
      {{"--headless", "--com", "1", "--sweep", "144:148"}, "--headless needs --sweep-out FILE with --sweep"},
      {{"--headless", "--com", "1", "--sweep-out", dir.path + "/s.csv"},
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
    EXPECT_EQ(l[1], "Try 'quorvix --help' for more information.");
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

// ---- The view on the panel ----

// The tune request of `hz` as the trace shows it: 80 E0 05 and five
// packed-decimal bytes, the lowest digits first.
std::string tune_request(long hz) {
  char text[64];
  int d[10];
  for (int& digit : d) {
    digit = static_cast<int>(hz % 10);
    hz /= 10;
  }
  std::snprintf(text, sizeof text, "80 E0 05 %d%d %d%d %d%d %d%d %d%d", d[1], d[0], d[3], d[2], d[5], d[4],
                d[7], d[6], d[9], d[8]);
  return text;
}

// The last tune the program sent.
std::string last_tune(const Simulator& sim) {
  std::string last;
  for (const std::string& r : sim.requests())
    if (r.rfind("80 E0 05 ", 0) == 0) last = r.substr(0, 23);
  return last;
}

bool braille_in_chart(Terminal& t, int row_offset = 0, int col_offset = 0) {
  for (int r = 3; r <= 20; ++r)
    for (int c = 6; c <= 80; ++c) {
      char32_t g = t.ch(c + col_offset, r + row_offset);
      if (g >= 0x2800 && g <= 0x28FF) return true;
    }
  return false;
}

TEST(BandScope, TheViewShowsTheStationsPeakAtItsFrequencyAndTunesToTheCursor) {
  Simulator sim({"--scenario", "band"});
  Terminal t({QVX_PROGRAM, "--sweep", "162.45:162.65", sim.pty()});
  ASSERT_TRUE(shows(t, {{1, 1, "Band scope  162.4500-162.6500 MHz  step 5 kHz"}}, milliseconds(20'000)));
  ASSERT_TRUE(
      t.wait_for([&] { return t.row(1).find("sweep 2 ") != std::string::npos; }, milliseconds(20'000)))
      << t.dump();
  EXPECT_TRUE(braille_in_chart(t)) << t.dump();
  EXPECT_TRUE(shows(t, {{5, 24, "fill: sweep  top dot: peak"}}));
  t.send("s");
  EXPECT_TRUE(shows(t, {{1, 23, "Cursor 162.5500 MHz  -68 dBm  peak -68 dBm"}}));
  t.send("\r");
  ASSERT_TRUE(shows(t, {{3, 5, "Controls"}, {8, 13, " 162.5500 MHz"}}, milliseconds(20'000)));
  EXPECT_EQ(last_tune(sim), tune_request(162'550'000));
}

TEST(BandScope, BSweepsAroundTheTunedFrequencyAndEscapeTunesBack) {
  Simulator sim({"--scenario", "band"});
  Terminal t({QVX_PROGRAM, sim.pty()});
  ASSERT_TRUE(shows(t, {{3, 5, "Controls"}, {8, 13, " 146.5200 MHz"}}));
  t.send("b");
  ASSERT_TRUE(shows(t, {{1, 1, "Band scope  146.0200-147.0200 MHz  step 5 kHz"}}));
  ASSERT_TRUE(t.wait_for([&] { return last_tune(sim) != tune_request(146'520'000); })) << t.dump();
  t.send("?");
  EXPECT_TRUE(shows(t, {{6, 5, "Band scope"}}));
  EXPECT_NE(t.dump().find("tune the receiver to the cursor"), std::string::npos) << t.dump();
  t.send(" ");  // closes the list only
  ASSERT_TRUE(shows(t, {{1, 1, "Band scope"}}));
  t.send("\x1b");
  ASSERT_TRUE(shows(t, {{3, 5, "Controls"}}));
  ASSERT_TRUE(t.wait_for([&] { return last_tune(sim) == tune_request(146'520'000); })) << "tuned back";
  EXPECT_TRUE(shows(t, {{8, 13, " 146.5200 MHz"}}));
}

// Without braille the chart is drawn in blocks (the Linux console) or plain
// ASCII (no UTF-8); it reads the same without colours.
TEST(BandScope, TerminalsWithoutBrailleGetBlocksOrAscii) {
  const struct {
    Env env;
    char32_t fill;
  } CASES[] = {
      {{{"TERM", "linux"}}, U'█'},
      {{{"LANG", "C"}, {"LC_ALL", "C"}, {"NO_COLOR", "1"}}, U'#'},
      {{{"TERM", "vt100"}, {"LANG", "C"}, {"LC_ALL", "C"}}, U'#'},
  };
  for (const auto& c : CASES) {
    Simulator sim({"--scenario", "band"});
    Terminal t({QVX_PROGRAM, "--sweep", "162.5:162.6", sim.pty()}, c.env);
    ASSERT_TRUE(shows(t, {{1, 1, "Band scope  162.5000-162.6000 MHz"}}, milliseconds(20'000)))
        << c.env[0].second;
    ASSERT_TRUE(
        t.wait_for([&] { return t.row(1).find("sweep 2 ") != std::string::npos; }, milliseconds(20'000)))
        << t.dump();
    bool filled = false;
    for (int r = 3; r <= 20; ++r)
      for (int col = 6; col <= 80; ++col) filled = filled || t.ch(col, r) == c.fill;
    EXPECT_TRUE(filled) << c.env[0].second << "\n" << t.dump();
    EXPECT_FALSE(braille_in_chart(t)) << c.env[0].second;
    t.send("s");
    EXPECT_TRUE(shows(t, {{1, 23, "Cursor 162.5500 MHz  -68 dBm"}})) << c.env[0].second;
  }
}

TEST(BandScope, AResizeRedrawsTheChartASmallTerminalShowsTheNotice) {
  Simulator sim({"--scenario", "band"});
  Terminal t({QVX_PROGRAM, "--sweep", "162.5:162.6", sim.pty()});
  ASSERT_TRUE(shows(t, {{1, 1, "Band scope  162.5000-162.6000 MHz"}}, milliseconds(20'000)));
  t.resize(100, 30);  // the console centred: 10 columns and 2 rows in
  ASSERT_TRUE(shows(t, {{11, 3, "Band scope  162.5000-162.6000 MHz"}}));
  ASSERT_TRUE(t.wait_for([&] { return braille_in_chart(t, 2, 10); }, milliseconds(20'000))) << t.dump();
  t.resize(70, 20);
  ASSERT_TRUE(t.wait_for([&] {
    return t.row(1).find("Please enlarge the terminal to 80x24") != std::string::npos;
  })) << t.dump();
  t.resize(80, 24);
  ASSERT_TRUE(shows(t, {{1, 1, "Band scope  162.5000-162.6000 MHz"}, {3, 22, "162.50"}}));
  EXPECT_TRUE(braille_in_chart(t)) << t.dump();
}

// ---- The hits view ----

// A transmission on the channel the panel listens to, keyed up and down by
// hand: the tracker sees the squelch open and close, the hits view counts
// it, reading what the polling passes read and nothing more.
TEST(HitsView, HShowsTheTransmissionsHeardAndTunesTheSelectedOne) {
  Simulator sim({"--scenario", "band"});
  ASSERT_EQ(sim.commands({"key 146.52 off", "key 146.55 off"}), "");
  Terminal t({QVX_PROGRAM, sim.pty()});
  ASSERT_TRUE(shows(t, {{3, 5, "Controls"}, {8, 13, " 146.5200 MHz"}}));
  ASSERT_EQ(sim.commands({"key 146.52 on"}), "");
  ASSERT_TRUE(sim.wait_trace([](const std::string& trace) {
    return trace.find("80 E0 15 02") != std::string::npos;
  })) << "the squelch open, the signal read";
  size_t reads = sim.requests().size();
  ASSERT_TRUE(sim.wait_requests(20));
  ASSERT_EQ(sim.commands({"key 146.52 off"}), "");
  ASSERT_TRUE(sim.wait_requests(20)) << "passes with the squelch closed";
  t.send("h");
  ASSERT_TRUE(shows(t, {{1, 1, "Hits  1 transmission on 1 frequency, by last heard"},
                        {4, 3, "146.5200  FM"},
                        {40, 3, "1"},
                        {71, 3, "-62  -62.0"}}));
  // The view asked nothing of the receiver: the passes went on as before,
  // status, frequency and levels.
  size_t from = sim.requests().size();
  ASSERT_TRUE(sim.wait_requests(12));
  std::vector<std::string> after = sim.requests();
  for (size_t i = from; i < after.size(); ++i)
    EXPECT_TRUE(after[i].rfind("80 E0 7F 05", 0) == 0 || after[i].rfind("80 E0 03", 0) == 0 ||
                after[i].rfind("80 E0 7F 14", 0) == 0 || after[i].rfind("80 E0 7F 16", 0) == 0)
        << after[i];
  EXPECT_GT(reads, 0u);
  t.send("t");
  ASSERT_TRUE(shows(t, {{3, 5, "Controls"}}));
  EXPECT_EQ(last_tune(sim), tune_request(146'520'000));
}

}  // namespace
}  // namespace e2e
