// The program's scanner end to end, against the simulator's band model
// with stations that come on the air when the test keys them: the scan
// stops on the channel keyed, the panel names it, the activity log records
// the transmission with its channel and name, and the scan goes on when it
// is quiet again; a priority look away from a busy channel does not take a
// squelch still open from the last tune for activity; the channel view
// shows the list and the channel scanned; an unattended station scans
// headless; a list with refused rows says so and loads the rest; a network
// client starts the scan, tunes a channel, steps and reads the channel;
// lists that are no lists are named, and the others load.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/colours.h"
#include "tests/support/process.h"
#include "tests/support/quorvix.h"
#include "tests/support/rig_client.h"
#include "tests/support/scratch.h"
#include "tests/support/screen_checks.h"
#include "tests/support/sim_checks.h"
#include "tests/support/simulator.h"

namespace e2e {
namespace {

// Silent stations the test keys, and a weather carrier that never stops
// (locked out in the list).
constexpr const char* kStations =
    "146.52 -62 silent\n"
    "146.55 -85 tone=100.0 silent\n"
    "146.58 -95 dcs=023 silent\n"
    "146.70 -75 silent\n"
    "162.55 -68\n";

constexpr const char* kHeader =
    "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,RxDtcsCode,"
    "CrossMode,"
    "Mode,TStep,Skip,Power,Comment,URCALL,RPT1CALL,RPT2CALL,DVCODE\n";
// Channels 1-4 and the weather carrier, locked out; a row off the raster.
constexpr const char* kList =
    "1,Simplex,146.520000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,,50W,,,,,\n"
    "2,Club,146.550000,,0.000000,TSQL,88.5,100.0,023,NN,023,Tone->Tone,FM,5.00,,50W,,,,,\n"
    "3,Dcs rpt,146.580000,,0.000000,DTCS,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,,50W,,,,,\n"
    "4,Quiet,146.700000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,,50W,,,,,\n"
    "5,Weather,162.550000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,S,50W,,,,,\n"
    "6,Off raster,162.551000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,,50W,,,,,\n";

class Scanning : public ::testing::Test {
 protected:
  void SetUp() override {
    write(stations, kStations);
    write(list, std::string(kHeader) + kList);
  }
  static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  // The simulator on the stations above, with `more` arguments.
  void simulate(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--stations", stations};
    args.insert(args.end(), more.begin(), more.end());
    sim = std::make_unique<Simulator>(args);
  }
  // The program on the simulator's line with `args`, at the panel.
  ::testing::AssertionResult panel(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {QVX_PROGRAM, "--com", "1"};
    argv.insert(argv.end(), args.begin(), args.end());
    t = std::make_unique<Terminal>(argv, Env{{"QUORVIX_COM1", sim->pty()}});
    if (!panel_shown(*t)) return ::testing::AssertionFailure() << "no panel\n" << t->dump();
    return ::testing::AssertionSuccess();
  }
  bool line_shows(const std::string& text) { return t->wait_text(3, 20, text); }
  std::string log_text() { return scratch::read_file(log); }

  const scratch::Dir scratch{"scan-test"};
  const std::string stations = scratch.path + "/stations.txt";
  const std::string list = scratch.path + "/bank.csv";
  const std::string log = scratch.path + "/log.csv";
  std::unique_ptr<Simulator> sim;
  std::unique_ptr<Terminal> t;
};

// Whether a request line of the trace is `frame` whole, its decoding after it.
bool is_frame(const std::string& line, const std::string& frame) {
  return line.rfind(frame, 0) == 0 && (line.size() == frame.size() || line[frame.size()] == ' ');
}

// The CSV line of the first transmission heard on `channel` named `name`.
std::string transmission_on(const std::string& text, const std::string& channel_and_name) {
  size_t at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = text.substr(at, end - at);
    if (line.rfind("transmission,", 0) == 0 && line.find("," + channel_and_name + ",") != std::string::npos)
      return line;
  }
  return "";
}

TEST_F(Scanning, TheScanStopsOnTheKeyedChannelNamesItAndLogsItThenGoesOn) {
  simulate();
  ASSERT_TRUE(panel({"--channels", list, "--scan", "--scan-hold", "1", "--log", log}));
  ASSERT_TRUE(line_shows("Scanning")) << t->dump();
  ASSERT_TRUE(sim_commands(*sim, {"key 146.55 on"}));
  ASSERT_TRUE(line_shows("Stopped   Ch 2  Club")) << t->dump();
  EXPECT_TRUE(shows(*t, {{8, 13, " 146.5500 MHz", WHITE}, {12, 19, "Open", WHITE}, {47, 13, "100.0", WHITE}}))
      << "the panel shows the transmission as always";
  EXPECT_TRUE(shows(*t, {{3, 20, "Stopped", LIGHT_CYAN}, {13, 20, "Ch 2  Club", WHITE}}));
  ASSERT_TRUE(sim_commands(*sim, {"key 146.55 off"}));
  ASSERT_TRUE(line_shows("Scanning")) << "on after the hold\n" << t->dump();
  t->send("\x18");
  ASSERT_TRUE(t->wait_exit());
  std::string text = log_text();
  std::string heard = transmission_on(text, "2,Club");
  ASSERT_FALSE(heard.empty()) << text;
  EXPECT_NE(heard.find(",146550000,FM,-85,"), std::string::npos) << heard;
  EXPECT_NE(heard.find(",100.0,"), std::string::npos) << heard;
  EXPECT_NE(text.find(",list,start," + list + "\n"), std::string::npos) << text;
}

// A busy channel the scan is held on, a quiet priority channel: now and
// then the scan looks at the priority channel. The simulator keeps showing
// the busy channel's squelch for 30 ms after each tune, so the status read
// right after the look's tune shows it open: that one reading alone must
// not make the priority channel take over (a normal pass there would show
// that it did).
TEST_F(Scanning, APriorityLookDoesNotTakeTheLastChannelsSquelchForActivity) {
  write(list, std::string(kHeader) +
                  "1,Busy,146.520000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,,50W,,,,,\n"
                  "2,Prio,146.700000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,P,50W,,,,,\n");
  simulate({"--settle", "30"});
  ASSERT_TRUE(sim_commands(*sim, {"key 146.52 on"}));
  ASSERT_TRUE(panel({"--channels", list, "--scan", "--priority-interval", "0.3"}));
  ASSERT_TRUE(line_shows("Stopped   Ch 1  Busy")) << t->dump();
  const std::string look = "80 E0 05 00 00 70 46 01", back = "80 E0 05 00 00 52 46 01";
  size_t first = sim->requests().size();
  auto looks = [&] {
    std::vector<std::string> r = sim->requests();
    return static_cast<size_t>(std::count_if(r.begin() + static_cast<long>(first), r.end(),
                                             [&](const std::string& l) { return is_frame(l, look); }));
  };
  ASSERT_TRUE(sim->wait_trace([&](const std::string&) { return looks() >= 5; })) << sim->trace_tail(30);
  std::vector<std::string> r = sim->requests();
  int stale_opens = 0;
  for (size_t i = first; i < r.size(); ++i) {
    if (!is_frame(r[i], look)) continue;
    size_t j = i + 1;
    for (; j < r.size() && r[j].rfind("80 E0 05", 0) != 0; ++j)
      EXPECT_FALSE(is_frame(r[j], "80 E0 03")) << "a normal pass on the priority channel: it took over";
    if (j < r.size()) {
      EXPECT_TRUE(is_frame(r[j], back)) << "back to the busy channel, not " << r[j];
    }
    stale_opens += j - i == 3;  // two status reads: the first showed the stale open
  }
  EXPECT_GT(stale_opens, 0) << "the stale open came, and was read a second time";
  EXPECT_TRUE(line_shows("Stopped   Ch 1  Busy")) << t->dump();
}

// The channel view: the list's rows, the lockout mark, the channel the
// scan is held on in blue; Escape brings the panel back whole.
TEST_F(Scanning, TheChannelViewShowsTheListAndTheChannelScanned) {
  simulate();
  ASSERT_TRUE(panel({"--channels", list, "--scan"}));
  ASSERT_TRUE(sim_commands(*sim, {"key 146.58 on"}));
  ASSERT_TRUE(line_shows("Stopped   Ch 3  Dcs rpt")) << t->dump();
  t->send("c");
  ASSERT_TRUE(t->wait_text(2, 1, "List 1 of 1: " + list + " (5 channels, 1 refused)")) << t->dump();
  EXPECT_TRUE(shows(*t, {{2, 2, "    Ch  Name               Frequency  Mode Tone   L P   Hits  Heard (UTC)"},
                         {2, 3, "     1  Simplex             146.5200  FM                   0  -"},
                         {2, 5, "     3  Dcs rpt             146.5800  FM   D023            1", YELLOW, BLUE},
                         {2, 7, "     5  Weather             162.5500  FM          L        0  -"}}))
      << t->dump();
  t->send("\x1b");
  ASSERT_TRUE(t->wait_text(3, 5, "Controls")) << t->dump();
  EXPECT_TRUE(shows(*t, {{3, 20, "Stopped", LIGHT_CYAN}}));
}

// Without a terminal, for an unattended station: the log has it all.
TEST_F(Scanning, HeadlessTheStationScansAndLogs) {
  simulate();
  Process p({QVX_PROGRAM, "--headless", "--device", sim->pty(), "--channels", list, "--scan", "--scan-hold",
             "0.5", "--log", log});
  ASSERT_TRUE(p.wait_err([](const std::string& e) { return e.find("link found") != std::string::npos; }))
      << p.err();
  EXPECT_NE(p.err().find(list + ": line 7: 162.551 MHz is off the receiver's 5/12.5 kHz raster"),
            std::string::npos)
      << p.err();
  ASSERT_TRUE(sim->wait_trace([&](const std::string&) {
    return log_text().find(",scan,") != std::string::npos ||
           log_text().find(",list,start,") != std::string::npos;
  }));
  ASSERT_TRUE(sim_commands(*sim, {"key 146.55 on 2"}));
  ASSERT_TRUE(sim->wait_trace([&](const std::string&) {
    return !transmission_on(log_text(), "2,Club").empty();
  })) << log_text();
  p.signal(SIGTERM);
  auto exit = p.wait_exit();
  ASSERT_TRUE(exit && exit->exited && exit->code == 0) << p.err();
}

// Over the network: a client's g MEM 0 starts the scan, which stops on the
// keyed channel; e names it, h describes it; Hamlib's own client then
// tunes a channel of the list (E), reads it back (e), steps (G UP, ending
// the scan) and sets the step (N). Hamlib 4.5's network client offers no
// scan (it never learns a rig's scans from rigctld), so the scan line goes
// over a plain socket, as a client that scans sends it.
TEST_F(Scanning, ANetworkClientStartsTheScanTunesAChannelAndSteps) {
  if (rigctl_path().empty()) GTEST_SKIP() << "Hamlib's rigctl is not installed (package libhamlib-utils)";
  // The receiver's squelch follows a tune after 30 ms: the scan waits as long.
  simulate({"--settle", "30"});
  int port = free_port();
  ASSERT_TRUE(
      panel({"--channels", list, "--scan-settle", "30", "--rigctld=127.0.0.1:" + std::to_string(port)}));
  NetClient client("127.0.0.1", port);
  ASSERT_TRUE(client.send("g MEM 0\n"));
  EXPECT_EQ(client.line(), "RPRT 0");
  ASSERT_TRUE(line_shows("Scanning")) << t->dump();
  ASSERT_TRUE(sim_commands(*sim, {"key 146.55 on"}));
  ASSERT_TRUE(line_shows("Stopped   Ch 2  Club")) << t->dump();
  ASSERT_TRUE(client.send("e\nh 2 1\n"));
  EXPECT_EQ(client.line(), "2");
  EXPECT_EQ(client.line(), "Channel: 2, Name: 'Club'");
  EXPECT_EQ(client.line(), "VFO: MEM, Antenna: 0, Split: OFF");
  EXPECT_EQ(client.line(), "Freq:   146.5500000 MHz\tMode:   FM\tWidth:   15.0000 kHz");
  for (int i = 0; i < 2; ++i) client.line();
  EXPECT_EQ(client.line(), "CTCSS: 0.0Hz, CTCSSsql: 100.0Hz, DCS: 0.0, DCSsql: 0.0");

  // Channel 4 (146.70 MHz), then one 5 kHz step up: the scan has ended.
  size_t before = sim->requests().size();
  RigctlRun run = run_rigctl("127.0.0.1", port, {"E", "4", "e", "G", "UP", "N", "12500", "n"});
  ASSERT_TRUE(run.exit && run.exit->exited && run.exit->code == 0) << run.out << run.err;
  EXPECT_NE(run.out.find("4\n12500\n"), std::string::npos) << run.out;
  ASSERT_TRUE(sim->wait_trace([&](const std::string&) {
    return sim->find_request("80 E0 05 00 50 70 46 01", before) != SIZE_MAX;
  })) << sim->trace_tail(30);
  EXPECT_NE(sim->find_request("80 E0 05 00 00 70 46 01", before), SIZE_MAX) << "channel 4 tuned first";
  EXPECT_TRUE(t->wait_text(8, 13, " 146.7050 MHz")) << t->dump();
  EXPECT_TRUE(t->wait_text(3, 20, "                    ")) << "the step ended the scan\n" << t->dump();
}

// While the band scope sweeps, a client's scan would take every pass from
// it: refused as the sweep's tunes refuse a client's tune, nothing sent.
TEST_F(Scanning, ANetworkScanWaitsForTheBandScopeToEnd) {
  simulate();
  int port = free_port();
  ASSERT_TRUE(panel({"--channels", list, "--rigctld=127.0.0.1:" + std::to_string(port)}));
  t->send("b");
  ASSERT_TRUE(t->wait_text(1, 1, "Band scope")) << t->dump();
  NetClient client("127.0.0.1", port);
  ASSERT_TRUE(client.send("g MEM 0\nE 2\n"));
  EXPECT_EQ(client.line(), "RPRT -9");
  EXPECT_EQ(client.line(), "RPRT -9");
  t->send("\x1b");
  ASSERT_TRUE(t->wait_text(3, 5, "Controls")) << t->dump();
  ASSERT_TRUE(client.send("g MEM 0\n"));
  EXPECT_EQ(client.line(), "RPRT 0");
  EXPECT_TRUE(line_shows("Scanning")) << t->dump();
}

// Lists that are no lists, and rows no list should hold, beside a good
// list: each named with its file (and line) on standard error, the good
// list and the good rows loaded and scanned, nothing crashed.
TEST_F(Scanning, BadListsAreNamedAndTheOthersStillLoad) {
  const std::string dir = scratch.path + "/a-folder", fifo = scratch.path + "/pipe.csv",
                    empty = scratch.path + "/empty.csv", noise = scratch.path + "/noise.csv",
                    mixed = scratch.path + "/mixed.csv", good = scratch.path + "/marine.csv";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  write(empty, "");
  write(noise, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  const std::string row = ",146.580000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,,50W,,,,,\n";
  write(mixed, std::string(kHeader) +
                   "1,Simplex,146.520000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,,50W,,,,,\n" +
                   "2," + std::string(1 << 20, 'x') + row + "3,Caf\xe9" + row + "4,Nul" +
                   std::string(1, '\0') + "x" + row +
                   "5,P25,146.580000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,P25,5.00,,50W,,,,,\n");
  write(good, std::string(kHeader) +
                  "16,Marine 16,156.800000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,,,,,,,\n");
  simulate();
  Process p({QVX_PROGRAM, "--headless", "--device", sim->pty(), "--log", log, "--scan", "--channels", dir,
             "--channels", fifo, "--channels", empty, "--channels", noise, "--channels", mixed, "--channels",
             good});
  ASSERT_TRUE(p.wait_err([](const std::string& e) { return e.find("link found") != std::string::npos; }))
      << p.err();
  for (const std::string& said :
       {dir + ": a directory, not a file", fifo + ": a FIFO (named pipe), not a file",
        empty + ": the file is empty", noise + ": line 1: not a channel list",
        mixed + ": line 3: field 2 is 1048576 bytes long", mixed + ": line 4: not UTF-8 text (byte 0xE9)",
        mixed + ": line 5: holds a NUL byte", mixed + ": line 6: "})
    EXPECT_NE(p.err().find(said), std::string::npos) << said << "\n" << p.err();
  // Both good rows are scanned: Simplex of the mixed list, Marine 16.
  ASSERT_TRUE(sim->wait_trace([&](const std::string&) {
    return sim->find_request("80 E0 05 00 00 80 56 01") != SIZE_MAX &&
           sim->find_request("80 E0 05 00 00 52 46 01") != SIZE_MAX;
  })) << sim->trace_tail(20);
  EXPECT_EQ(sim->find_request("80 E0 05 00 00 58 46 01"), SIZE_MAX) << "no refused row was tuned";
  p.signal(SIGTERM);
  auto exit = p.wait_exit();
  ASSERT_TRUE(exit && exit->exited && exit->code == 0) << p.err();
}

}  // namespace
}  // namespace e2e
