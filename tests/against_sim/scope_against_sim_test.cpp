// The band scope's part in the control phase against the simulator's band
// model, in process on the fake line and clock: the sweep takes the passes
// (a tune and a signal read a point, nothing else), its rows in the sweep
// file follow the model's documented signal (a station's strength on its
// frequency, 12 dB less every 5 kHz away, nothing beyond 25 kHz, the noise
// floor at -120 dBm), and it starts, waits, ends and starts again as the
// receiver and the link do.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "control/control.h"
#include "control/services.h"
#include "link/link.h"
#include "link/notice_line.h"
#include "platform/fake/fake.h"
#include "platform/platform.h"
#include "scope/band_scope.h"
#include "scope/scope_notice.h"
#include "scope/sweep_file.h"
#include "sim/receiver.h"
#include "tests/unit/support.h"

namespace qvx {
namespace {

constexpr char OUT[] = "/survey/sweeps.csv";

// The model's signal at `hz` from one station on `station_hz` of `dbm`:
// what the simulator's manual page says it reads.
int model_dbm(int64_t hz, int64_t station_hz, int dbm) {
  int64_t away = hz > station_hz ? hz - station_hz : station_hz - hz;
  if (away > 25'000) return -120;
  // In proportion between the 5 kHz steps, rounded to the weaker dB.
  int64_t fall = (away * 12 + 4'999) / 5'000;
  int level = dbm - static_cast<int>(fall);
  return level < -120 ? -120 : level;
}

// The rows of the sweep file: time, hz, dbm (empty: none).
struct Row {
  std::string time;
  int64_t hz;
  std::string dbm;
};
std::vector<Row> rows_of(const std::string& text, std::string* header) {
  std::vector<Row> rows;
  std::istringstream in(text);
  std::string line;
  std::getline(in, *header);
  while (std::getline(in, line)) {
    size_t a = line.find(','), b = line.find(',', a + 1);
    rows.push_back({line.substr(0, a), std::stoll(line.substr(a + 1, b - a - 1)), line.substr(b + 1)});
  }
  return rows;
}

class ScopeAgainstSim : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_all();
    scope::scope_reset();
    test::receiver_found();
    sim::ReceiverConfig config;
    // One station, always on the air: the weather carrier of the built-in band.
    sim::BandStation weather;
    weather.hz = 162'550'000;
    weather.dbm = -68;
    config.band = std::vector<sim::BandStation>{weather};
    // The fake line takes no time, where the real one takes 13.5 ms from a
    // tune's reply to the signal read's arrival: the model settles within
    // what the fake exchanges take.
    config.settle_s = 0.0002;
    rx = std::make_unique<sim::Receiver>(config);
    fake::set_peer([this](const fake::Bytes& frame) {
      ++frames;
      if (frame.size() > 4)
        last_commands.push_back(test::hex(fake::Bytes(frame.begin() + 4, frame.end() - 1)));
      fake::Bytes reply = rx->handle(frame, static_cast<double>(fake::now_us()) / 1e6);
      if (!reply.empty()) fake::reply(reply);
    });
    fake::set_wall_time(1'798'200'000);
  }
  void TearDown() override { scope::scope_reset(); }

  bool start(const char* range) {
    scope::ScopeSetup setup;
    char why[RANGE_MESSAGE];
    setup.range_given = range != nullptr;
    if (range && !parse_frequency_range(range, &setup.range, why, sizeof why)) return false;
    return scope::scope_start(setup);
  }
  // The control phase until `done` holds at a poll, then Ctrl-X.
  int run_until(const std::function<bool()>& done) {
    fake::on_poll([&] {
      if (!left && done()) {
        fake::push_char(KEY_CTRL_X);
        left = true;
      }
    });
    return Quorvix_direct_frequency_entry();
  }

  std::unique_ptr<sim::Receiver> rx;
  int frames = 0;
  bool left = false;
  std::vector<std::string> last_commands;
};

TEST_F(ScopeAgainstSim, SweepRowsFollowTheModelsSignal) {
  const char* why = nullptr;
  ASSERT_TRUE(scope::sweep_file_open(OUT, &why)) << why;
  ASSERT_TRUE(start("162.5:162.6"));
  scope::Sweep& s = scope::scope_sweep();
  EXPECT_EQ(run_until([&] { return s.drives_receiver() && s.sweeps() == 2; }), RC_EXIT);
  std::string header;
  std::vector<Row> rows = rows_of(fake::file_text(OUT), &header);
  EXPECT_EQ(header, "time,frequency_hz,dbm");
  ASSERT_GE(rows.size(), 42u) << "two sweeps of 21 points";
  for (size_t i = 0; i < 42; ++i) {
    int64_t hz = 162'500'000 + static_cast<int64_t>(i % 21) * 5'000;
    EXPECT_EQ(rows[i].hz, hz) << i;
    EXPECT_EQ(rows[i].dbm, std::to_string(model_dbm(hz, 162'550'000, -68))) << hz;
  }
  EXPECT_EQ(rows[0].time, rows[20].time) << "a sweep's rows share its start";
  EXPECT_NE(rows[20].time, rows[21].time) << "the next sweep has its own";
  EXPECT_EQ(rows[0].time.size(), 24u) << rows[0].time;
  EXPECT_EQ(rows[0].time.back(), 'Z');
}

// While it sweeps, the sweep makes every exchange: a tune and a signal read
// a point, no status, frequency or level read of the polling pass between.
TEST_F(ScopeAgainstSim, ASweepMakesOnlyItsOwnExchanges) {
  ASSERT_TRUE(start("146.52:146.53"));
  scope::Sweep& s = scope::scope_sweep();
  EXPECT_EQ(run_until([&] { return s.drives_receiver() && s.sweeps() == 2; }), RC_EXIT);
  // After the start-up, whose last exchange asks the tallymeter who it is:
  // 146.52, .525, .53 and again.
  auto first = std::find(last_commands.rbegin(), last_commands.rend(), "7F 09").base();
  std::vector<std::string> want;
  for (int sweep = 0; sweep < 2; ++sweep)
    for (const char* tune : {"05 00 00 52 46 01", "05 00 50 52 46 01", "05 00 00 53 46 01"}) {
      want.push_back(tune);
      want.push_back("15 02");
    }
  ASSERT_GE(last_commands.end() - first, 12);
  EXPECT_EQ(std::vector<std::string>(first, first + 12), want);
}

TEST_F(ScopeAgainstSim, TheViewOpensAtTheLinkAndATuneToTheCursorEndsIt) {
  ASSERT_TRUE(start("162.5:162.6"));
  scope::Sweep& s = scope::scope_sweep();
  bool asked = false, shown = false;
  EXPECT_EQ(run_until([&] {
              shown = shown || scope::scope_view_shown();
              if (!asked && s.drives_receiver() && s.sweeps() == 1) {
                s.cursor_to_strongest();
                s.tune_to_cursor();
                asked = true;
              }
              return asked && !scope::scope_view_shown() && last_commands.back() == "7F 05";
            }),
            RC_EXIT);
  EXPECT_TRUE(shown);
  EXPECT_EQ(test::text_at(3, 5, 8), "Controls") << "the panel back";
  EXPECT_EQ(rx->frequency(), 162'550'000u) << "the strongest point: the station";
  EXPECT_EQ(s.state(), scope::SweepState::finished);
}

// A sweep of --sweep waits for the receiver's own scan to stop, and starts
// again after a lost link once the link is back.
TEST_F(ScopeAgainstSim, ASweepWaitsForTheScanAndComesBackWithTheLink) {
  ASSERT_TRUE(start("162.5:162.6"));
  PassReading r = test::reading();
  r.frequency = 146'520'000;
  r.scanning = true;
  services_link_found(r);
  scope::Sweep& s = scope::scope_sweep();
  EXPECT_FALSE(s.drives_receiver()) << "the receiver scans";
  EXPECT_STREQ(notice_text(scope::scope_notices()),
               "Band scope: waiting for the receiver's scan to stop (O)");
  r.scanning = false;
  services_pass_done(r);
  EXPECT_TRUE(s.drives_receiver());
  EXPECT_EQ(s.range().low_hz, 162'500'000);
  EXPECT_STREQ(notice_text(scope::scope_notices()), "");

  services_link_lost();
  EXPECT_FALSE(s.drives_receiver());
  services_link_found(r);
  EXPECT_TRUE(s.drives_receiver()) << "an unattended survey goes on";

  s.back();  // the operator leaves the scope
  EXPECT_EQ(services_take_pass(), PASS_TAKEN_LAST) << "the tune back, the sweep's last exchange";
  services_link_lost();
  services_link_found(r);
  EXPECT_FALSE(s.drives_receiver()) << "left: not again";
}

// B's range: the span around the tuned frequency on its raster, within its
// band; with --sweep, --sweep's.
TEST_F(ScopeAgainstSim, BSweepsAroundTheTunedFrequency) {
  ASSERT_TRUE(start(nullptr));
  const struct {
    int32_t tuned;
    int32_t low, high, step;
  } CASES[] = {
      {146'520'000, 146'020'000, 147'020'000, 5'000},
      {146'512'500, 146'012'500, 147'012'500, 12'500},
      {25'100'000, 25'000'000, 26'000'000, 5'000},
      {519'900'000, 519'000'000, 520'000'000, 5'000},
  };
  for (const auto& c : CASES) {
    FrequencyRange range;
    ASSERT_TRUE(scope::scope_range_for(c.tuned, range)) << c.tuned;
    EXPECT_EQ(range.low_hz, c.low) << c.tuned;
    EXPECT_EQ(range.high_hz, c.high) << c.tuned;
    EXPECT_EQ(range.step_hz, c.step) << c.tuned;
  }
  FrequencyRange range;
  EXPECT_FALSE(scope::scope_range_for(0, range)) << "no frequency read yet";
  EXPECT_FALSE(scope::scope_range_for(600'000'000, range)) << "between the bands";

  scope::scope_reset();
  ASSERT_TRUE(start("460:470:12.5"));
  ASSERT_TRUE(scope::scope_range_for(146'520'000, range));
  EXPECT_EQ(range.low_hz, 460'000'000);
  EXPECT_EQ(range.step_hz, 12'500);
}

TEST_F(ScopeAgainstSim, BIsRefusedWhileTheReceiverScans) {
  ASSERT_TRUE(start(nullptr));
  PassReading r = test::reading();
  r.frequency = 146'520'000;
  services_link_found(r);
  scan_mode = 1;
  scope::scope_open(0);
  EXPECT_FALSE(scope::scope_sweep().drives_receiver());
  EXPECT_FALSE(scope::scope_view_shown());
  EXPECT_STREQ(notice_text(scope::scope_notices()),
               "Band scope: the receiver is scanning; stop its scan (O) first");
  scan_mode = 0;
  scope::scope_open(0);
  EXPECT_TRUE(scope::scope_sweep().drives_receiver());
  EXPECT_TRUE(scope::scope_view_shown());
}

// A sweep that cannot be written is said, counted and tried again with the
// next; the header goes in once.
TEST_F(ScopeAgainstSim, ASweepNotWrittenIsSaidAndTheNextTriesAgain) {
  const char* why = nullptr;
  ASSERT_TRUE(scope::sweep_file_open(OUT, &why)) << why;
  ASSERT_TRUE(start("146.52:146.53"));
  scope::Sweep& s = scope::scope_sweep();
  int failed_at = -1;
  std::string said;
  EXPECT_EQ(run_until([&] {
              if (failed_at < 0 && s.drives_receiver() && s.sweeps() == 1) {
                fake::fail_writes("No space left on device");
                failed_at = 1;
              }
              if (failed_at == 1 && s.sweeps() == 3) {
                said = notice_text(scope::sweep_file_notices());
                fake::fail_writes(nullptr);
                failed_at = 3;
              }
              return failed_at == 3 && s.sweeps() == 4;
            }),
            RC_EXIT);
  EXPECT_EQ(said, "Sweep file: No space left on device; 2 sweeps lost");
  EXPECT_STREQ(notice_text(scope::sweep_file_notices()), "") << "written again";
  std::string header;
  std::vector<Row> rows = rows_of(fake::file_text(OUT), &header);
  EXPECT_EQ(header, "time,frequency_hz,dbm");
  EXPECT_EQ(rows.size(), 6u) << "sweeps 1 and 4, three points each";
}

}  // namespace
}  // namespace qvx
