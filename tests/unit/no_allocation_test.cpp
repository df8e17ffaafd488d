// The band scope and the hits table allocate their memory once, when they
// are set up: a point of a sweep, a redraw of the chart, a transmission
// taken and the view's rows allocate nothing; nor does an answer of the
// network rig protocol, whatever the line, nor the scanner for a channel it
// scans or a point it searches, once its plan is made. Every operator new of this
// test program is counted (a program of its own, so that the count is
// nobody else's business).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "control/services.h"
#include "hits/hits_part.h"
#include "hits/hits_table.h"
#include "hits/hits_view.h"
#include "link/keys.h"
#include "link/notice_line.h"
#include "platform/fake/fake.h"
#include "platform/platform.h"
#include "rigctl/protocol.h"
#include "scan/list_csv.h"
#include "scan/scanner.h"
#include "scope/chart.h"
#include "scope/scope_view.h"
#include "scope/sweep.h"
#include "state/receiver.h"
#include "web/command.h"
#include "web/encode.h"
#include "web/web_part.h"

namespace {
long allocations = 0;
void* counted(size_t n) {
  ++allocations;
  return std::malloc(n ? n : 1);
}
void* checked(size_t n) {
  void* p = counted(n);
  if (!p) std::abort();
  return p;
}
}  // namespace

void* operator new(size_t n) { return checked(n); }
void* operator new[](size_t n) { return checked(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace qvx {
namespace {

struct Radio : scope::SweepRadio {
  int64_t now = 0;
  int32_t tuned = 0;
  scope::RadioResult tune(int32_t hz) override {
    now += 13;
    tuned = hz;
    return scope::RadioResult::ok;
  }
  scope::RadioResult read_signal(int& dbm) override {
    now += 16;
    dbm = -100 + tuned / 5'000 % 40;
    return scope::RadioResult::ok;
  }
  int64_t now_ms() override { return now; }
  int64_t wall_ms() override { return now; }
};

// The scanner's loop as the program runs it: each step answered as a
// quiet receiver answers (acknowledged, the squelch closed), the time
// moving on as the line's exchanges take it. The allocations while it
// tunes `visits` times; -1 when it stopped before.
long allocations_scanning(Scanner& scanner, int visits) {
  int64_t now = 0;
  long before = allocations;
  for (int tunes = 0; tunes < visits;) {
    Step step = scanner.next(now);
    if (step.action == Action::stopped) return -1;  // it stopped scanning: nothing was measured
    if (step.action == Action::tune) ++tunes;
    if (step.action == Action::wait_settle) {
      now = step.until_ms;
      continue;
    }
    scanner.observe(receiver_observation(true), now += 13);
    ScanEvent event;
    while (scanner.take_event(&event)) {
    }
  }
  return allocations - before;
}

TEST(NoAllocation, ScanningChannelsAndSearchingPoints) {
  std::string text = "Location,Name,Frequency,Mode,Skip\n";
  for (int i = 0; i < 500; ++i) {
    char mhz[16];
    std::snprintf(mhz, sizeof mhz, "%d.%06d", 146 + i * 12'500 / 1'000'000, i * 12'500 % 1'000'000);
    text += std::to_string(i) + ",Ch " + std::to_string(i) + "," + mhz + "," + (i % 3 == 0 ? "AM" : "FM") +
            "," + (i % 7 == 0 ? "S" : "") + "\n";
  }
  fake::put_file("/lists/quiet.csv", text);
  ChannelList list;
  ASSERT_TRUE(load_channel_list("/lists/quiet.csv", &list).loaded);
  ASSERT_EQ(list.size(), 500);
  ChannelList* lists[] = {&list};
  Scanner scanner;
  ASSERT_TRUE(
      scanner.begin({ScanKind::list, lists, 1, ALL_BANKS, {}}, {.settle_ms = 5}, {MODE_NFM, false}, 0));
  EXPECT_EQ(allocations_scanning(scanner, 2'000), 0) << "a list scan, four times through, modes mixed";
  scanner.end();
  ASSERT_TRUE(scanner.begin({ScanKind::search, lists, 1, ALL_BANKS, {146'000'000, 147'000'000, 12'500}}, {},
                            {MODE_NFM, false}, 0));
  EXPECT_EQ(allocations_scanning(scanner, 500), 0) << "a search";
}

TEST(NoAllocation, SweepPointsKeysAndChart) {
  scope::Sweep sweep;
  ASSERT_TRUE(sweep.set_up());
  Radio radio;
  std::vector<scope::ChartCell> cells(100 * 30);
  ASSERT_TRUE(sweep.start({144'000'000, 148'000'000, 12'500}, 146'000'000));
  long before = allocations;
  for (int i = 0; sweep.sweeps() < 3; ++i) {
    if (sweep.step(radio) == scope::StepResult::waiting) ++radio.now;
    if (i % 1'000 == 0) {
      scope::render_chart(sweep.chart_input(nullptr), scope::GlyphSet::braille, 80, 24, cells.data());
      scope::render_chart(sweep.chart_input(nullptr), scope::GlyphSet::blocks, 100, 30, cells.data());
    }
  }
  int swept = sweep.sweeps();
  sweep.zoom_in();
  sweep.change_step(+1);
  sweep.cursor_to_strongest();
  sweep.move_cursor_columns(1, 150);
  sweep.zoom_out();
  for (int i = 0; i < 1'000; ++i)
    if (sweep.step(radio) == scope::StepResult::waiting) ++radio.now;
  long after = allocations;
  EXPECT_EQ(swept, 3);
  EXPECT_GT(sweep.front(), 0);
  EXPECT_EQ(after, before);
}

TEST(NoAllocation, HitsTransmissionsAndRows) {
  hits::HitsTable table;
  ASSERT_TRUE(table.set_up());
  std::vector<hits::HitsRow> rows(25);
  long before = allocations;
  Record r;
  r.event = Event::transmission;
  r.tuned = true;
  r.duration_ticks = 20;
  r.signal_count = 1;
  r.signal_best = r.signal_sum = 80;
  for (int i = 0; i < 25'000; ++i) {  // past the bound: evicting as it goes
    r.time_ms = i * 1'000LL;
    r.hz = 146'000'000 + i % 300 * 12'500;
    r.ctcss[0] = static_cast<char>('0' + i % 10);
    r.dtmf[0] = static_cast<char>('0' + i % 7);
    ASSERT_TRUE(table.add(r));
    if (i % 1'000 == 0) table.rows(hits::HitsSort::hits, true, nullptr, 0, rows.data(), 25);
  }
  long after = allocations;
  EXPECT_EQ(table.transmissions(), hits::HITS_TRANSMISSIONS);
  EXPECT_EQ(after, before);
}

// The views as the loop draws them after every pass, and their keys: onto
// the console, which is the process's own memory.
TEST(NoAllocation, TheViewsDrawAndTakeKeys) {
  scope::Sweep sweep;
  ASSERT_TRUE(sweep.set_up());
  ASSERT_TRUE(hits::hits_start({}));
  fake::set_terminal_glyphs(true, false);
  Radio radio;
  ASSERT_TRUE(sweep.start({162'400'000, 162'700'000, 5'000}, 146'520'000, 0));
  Record r;
  r.event = Event::transmission;
  r.tuned = true;
  r.duration_ticks = 30;
  r.signal_count = 2;
  r.signal_best = 70;
  r.signal_sum = 150;
  long before = allocations;
  for (int i = 0; sweep.sweeps() < 2; ++i) {
    sweep.step(radio);
    scope::draw_scope_view(sweep, nullptr, i == 0);
  }
  const int scope_keys[] = {KEY_LEFT, KEY_RIGHT, 'S', '+', '-', '[', ']', 'C', ' ', ' ', 'x'};
  for (int code : scope_keys) scope::scope_act(scope::scope_action(code), sweep);
  scope::draw_scope_view(sweep, nullptr, true);
  for (int i = 0; i < 500; ++i) {
    r.time_ms = i * 1'000LL;
    r.hz = 146'000'000 + i % 40 * 12'500;
    r.ctcss[0] = static_cast<char>('0' + i % 10);
    hits::hits_take(r);
    hits::draw_hits_view(i == 0);
  }
  const int hits_keys[] = {KEY_DOWN, KEY_DOWN, KEY_ENTER, 's', KEY_END, KEY_MINUS_10, 'x'};
  for (int code : hits_keys) {
    hits::hits_act(hits::hits_action(code));
    hits::draw_hits_view(false);
  }
  long after = allocations;
  EXPECT_EQ(hits::hits_table().transmissions(), 500);
  EXPECT_EQ(after, before);
  hits::hits_reset();
}

// What the web part does in every pass and for every message: encode the
// state and its changes, read a command. (The sockets' side is the
// benchmark's to count: the fake browsers of the unit tests allocate.)
TEST(NoAllocation, WebStateUpdatesAndCommands) {
  static web::PanelState was{}, now{};
  static char out[WEB_MESSAGE_BYTES + 1];
  now.sweep.running = true;
  now.sweep.points = web::WEB_SWEEP_POINTS;
  now.transmission_count = web::WEB_TRANSMISSIONS;
  now.hit_count = web::WEB_HITS;
  const char* commands[] = {R"({"cmd":"tune","hz":146520000,"id":1})", R"({"cmd":"mode","mode":"wfm"})",
                            R"({"cmd":"tune","hz":"bad"})", "not json", R"({"cmd":"channels","from":0})"};
  long before = allocations;
  int sent = 0;
  for (int pass = 0; pass < 1'000; ++pass) {
    now.hz = 146'000'000 + pass * 12'500;
    now.signal_dbm = -100 + pass % 40;
    now.has_signal = pass % 3 != 0;
    now.sweep.level_tenths[pass % web::WEB_SWEEP_POINTS] = static_cast<int16_t>(-1200 + pass);
    now.hits[pass % web::WEB_HITS].hits = pass;
    sent += web::encode_update(was, now, out, sizeof out) > 0;
    was = now;
    if (pass % 100 == 0) sent += web::encode_state(now, out, sizeof out) > 0;
    web::Command c;
    char why[web::COMMAND_ERROR];
    const char* text = commands[pass % 5];
    web::parse_command(text, static_cast<int>(std::strlen(text)), c, why, sizeof why);
  }
  long after = allocations;
  EXPECT_EQ(sent, 1'010);
  EXPECT_EQ(after, before);
}

// The web part in the program's loop, once it has started: every pass's
// reading into the page's state, the reading so far between two reads,
// the transmissions the tracker finishes, each turn's look for events and
// the notice line, pass after pass, open and closed. (No browser: the
// fake's allocate; the benchmark counts the real server's with 16.)
TEST(NoAllocation, WebPartPasses) {
  char why[100];
  ASSERT_GT(web::web_part_start({"127.0.0.1", 8073, nullptr, nullptr, nullptr}, why, sizeof why), 0);
  static PassReading r{};
  r.frequency = 146'520'000;
  r.mode = MODE_NFM;
  services_link_found(r);
  long before = allocations;
  for (int pass = 0; pass < 1'000; ++pass) {
    r.ticks = pass * 2;
    r.squelch_open = pass % 50 < 20;  // transmissions of 20 passes, 30 apart
    std::snprintf(r.signal, sizeof r.signal, "%d", r.squelch_open ? 60 + pass % 30 : 0);
    if (!r.squelch_open) r.signal[0] = '\0';
    std::snprintf(r.ctcss, sizeof r.ctcss, "%s", r.squelch_open ? "100.0" : "");
    r.frequency = 146'520'000 + (pass / 200) * 12'500;
    services_exchange_turn();
    services_between_reads();
    services_pass_done(r);
    if (pass % 50 == 20) {
      static Record heard;
      heard.event = Event::transmission;
      heard.duration_ticks = 40;
      heard.hz = r.frequency;
      web::web_part_transmission(heard);
    }
    services_between_passes();
  }
  services_link_lost();
  long after = allocations;
  web::web_part_stop();
  remove_services();
  EXPECT_EQ(after, before);
}

// Lines of every kind: several commands in every form, the longest
// answers, changes queued and finished, waits, VFO mode, junk.
TEST(NoAllocation, RigctlAnswers) {
  using namespace rigctl;
  static Client c;
  static Answer out;
  client_reset(c);
  rigctl::View v{};
  v.phase = Phase::ANSWERING;
  v.known = KNOWN_ALL;
  v.frequency = 146520000;
  v.mode = MODE_NFM;
  v.device = DEVICE_NATIVE;
  const char lines[] =
      "+f +m +v\nf m v\n;f;m\n|f ,m\n\\dump_caps\n+\\dump_state\n\\get_rig_info\n;\\get_modes\n"
      "F 146525000 M AM 0 L AF 0.5\nl STRENGTH u MUTE c d\nxyz \\foo # f\n\\set_vfo_opt 1\nf VFOA\n"
      "+\\get_vfo_info VFOA\n\\set_vfo_opt 0\nV XYZ f\n";
  long before = allocations;
  for (int round = 0; round < 200; ++round) {
    for (size_t at = 0; at < sizeof lines - 1;) {
      at += take(c, lines + at, sizeof lines - 1 - at);
      while (line_ready(c)) {
        out.length = 0;
        if (answer(c, v, out) == Outcome::QUEUED) finish(c, RPRT_OK, out);
      }
    }
  }
  EXPECT_EQ(allocations, before);
}

}  // namespace
}  // namespace qvx
