// The scanner driven as the control phase's loop will drive it: next(),
// the step performed against a scripted receiver, observe(), on a clock
// the test moves. The receiver model: stations on the air over given
// times (with a CTCSS tone or DCS code), frequencies and modes it refuses,
// a squelch that may follow a tune only after `lag_ms` (until then the
// status is the last frequency's), and 21 ms an exchange, about 24
// tune+status pairs a second at 9600 baud.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands/frequency_range.h"
#include "platform/fake/fake.h"
#include "scan/scanner.h"
#include "scan/tones.h"
#include "state/receiver.h"
#include "tests/unit/scan_support.h"

namespace qvx {
namespace {

using test::CHIRP_HEADER;
using test::chirp_row;
using test::load_text;

constexpr int64_t EXCHANGE_MS = 21;
// The control phase's pass with the squelch closed: status, frequency,
// volume and squelch reads.
constexpr int64_t PASS_MS = 4 * EXCHANGE_MS;

// Rounds instead of truncating, because a product such as 146.52 * 1e6 may land a hair below the
// whole number and lose 1 Hz. The frequencies are compared as integers, so that 1 Hz would make a
// station unheard.
int32_t hz(double mhz) { return static_cast<int32_t>(std::llround(mhz * 1e6)); }

// Gives the shortest text to 100 Hz: 146520000 becomes "146.5200", then "146.52"; 870000000
// becomes "870.0000", "870." and then "870". The decimal point stops the loop, so zeros of the
// whole megahertz stay. Expected entries must use this form: a channel given as "870.0" is noted
// as "tune 870".
std::string mhz_text(int32_t f) {
  char b[32];
  std::snprintf(b, sizeof b, "%.4f", f / 1e6);
  std::string s = b;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

const char* mode_name(int m) { return m == MODE_AM ? "AM" : m == MODE_WFM ? "WFM" : "NFM"; }

// The tables fill this by position, so the order of the fields matters. CTCSS is in tenths of a
// hertz (1000 is 100.0 Hz) and a DCS code is its digits read as a decimal number (023 is 23). With
// only a frequency, the station is a bare carrier that never leaves the air.
struct Station {
  double mhz;
  int64_t from = 0, to = INT64_MAX;  // on the air from .. to (excluded), ms
  int ctcss = NO_TONE;
  int dcs = NO_CODE;
  int64_t decode_ms = 0;  // the decoder names the tone this long after the tune
};

// The receiver at the other end of the line.
struct Model {
  std::vector<Station> stations{};
  std::vector<double> refused{};  // FA to these frequencies
  std::vector<int> refused_modes{};
  int64_t lag_ms = 0;
  bool dcs_decoder = true;  // the NRZ decoder on DCS; else on LTR
  // `before` is filled by a tune that succeeds. A table row that wants a squelch tail at its first
  // tune therefore sets `tuned` to a frequency with a station on it, which that tune then moves
  // into `before`.
  int32_t tuned = 0, before = 0;
  int mode = MODE_NFM;
  // Far in the past, so that no squelch tail is running when the clock starts at 0.
  int64_t tuned_at = -1'000'000;

  const Station* on_air(int32_t f, int64_t t) const {
    for (const Station& s : stations)
      if (hz(s.mhz) == f && s.from <= t && t < s.to) return &s;
    return nullptr;
  }
  // The station the squelch is open on at `t`: the tuned frequency's, or
  // for `lag_ms` after a tune the last frequency's (its squelch tail).
  const Station* heard(int64_t t) const {
    // The tuned frequency's own station goes before the tail. With a lag of 15 ms, a status that
    // starts as the tune ends (0 ms later) still hears the last frequency; the next one starts 21
    // ms after the tune and does not.
    if (const Station* s = on_air(tuned, t)) return s;
    return t - tuned_at < lag_ms ? on_air(before, t) : nullptr;
  }

  // A refused tune returns before anything changes, so the receiver stays on its old frequency
  // with its old tail timing. `done` is the time the exchange ends, and both the lag and the
  // decode time count from it.
  bool tune(int32_t f, int64_t done) {
    for (double r : refused)
      if (hz(r) == f) return false;
    before = tuned;
    tuned = f;
    tuned_at = done;
    return true;
  }
  bool set_mode(int m) {
    if (std::find(refused_modes.begin(), refused_modes.end(), m) != refused_modes.end()) return false;
    mode = m;
    return true;
  }
  // The squelch opens at once, while the tone flags wait for decode_ms after the tune. This gap
  // lets a test tell a scanner that waits for the decoder from one that gives up on the first
  // status without a flag.
  Observation status(int64_t t) const {
    Observation o;
    const Station* s = heard(t);
    bool decoded = s && t - tuned_at >= s->decode_ms;
    o.squelch_open = s != nullptr;
    o.ctcss_active = decoded && s->ctcss != NO_TONE;
    o.nrz_active = decoded && s->dcs != NO_CODE && dcs_decoder;
    o.dcs_decoder = dcs_decoder;
    return o;
  }
  // Ignores decode_ms, so it would name a tone earlier than status() shows one. The order of the
  // scanner's reads is therefore checked in the tests, not enforced here.
  Observation tone(int64_t t) const {
    Observation o;
    const Station* s = heard(t);
    o.ctcss_tenths = s ? s->ctcss : NO_TONE;
    return o;
  }
  // With the decoder on LTR no code is named even when the station sends one, just as status()
  // keeps nrz_active clear. The scanner has to send select_dcs first.
  Observation code(int64_t t) const {
    Observation o;
    const Station* s = heard(t);
    o.dcs_code = s && dcs_decoder ? s->dcs : NO_CODE;
    return o;
  }
};

// The calling loop: each exchange and event in order, with its time.
struct Loop {
  // `said` and `at` grow together, so at[i] is the time of said[i]. A step is noted before its
  // exchange is added to the clock, so its time is the start of the exchange; an event that
  // observe() raises gets the time the exchange ended.
  Scanner scanner;
  Model rx;
  int64_t now = 0;
  std::vector<std::string> said;
  std::vector<int64_t> at;

  void note(const std::string& s) {
    said.push_back(s);
    at.push_back(now);
  }
  // Takes events until none is left. turn() calls it after next() and again after observe(), so
  // that an event raised by either lands between the right two exchanges in `said`.
  void drain() {
    ScanEvent e;
    while (scanner.take_event(&e)) {
      std::string f = mhz_text(e.target.hz);
      switch (e.kind) {
        case ScanEventKind::stopped_on:
          note("STOP " + f + (e.target.priority ? " P" : ""));
          break;
        case ScanEventKind::found:
          note("FOUND " + f);
          break;
        case ScanEventKind::resumed:
          note("RESUME " + f);
          break;
        case ScanEventKind::skipped:
          note("SKIP " + f + " " + e.why);
          break;
        case ScanEventKind::ended:
          note(std::string("END ") + e.why);
          break;
      }
    }
  }

  // One step, performed and observed. False when the scanner has stopped.
  bool turn() {
    // Asking for a step must not use it up: the scanner moves on through observe() or the passing
    // of time, so a second call at the same time has to give the same step. A next() that advanced
    // by itself would skip exchanges here and fail the three comparisons.
    Step s = scanner.next(now);
    drain();
    Step again = scanner.next(now);  // asked twice, the same step
    EXPECT_EQ(again.action, s.action);
    EXPECT_EQ(again.hz, s.hz);
    EXPECT_EQ(again.until_ms, s.until_ms);
    Observation o;
    switch (s.action) {
      case Action::stopped:
        return false;
      case Action::wait_settle:
        // The wait has to end in the future, because the clock moves only to until_ms: a wait
        // ending now would repeat without time passing. Nothing was exchanged, so there is nothing
        // to observe.
        EXPECT_GT(s.until_ms, now);
        note("wait");
        now = s.until_ms;  // the loop takes keys and draws meanwhile
        return true;
      case Action::tune:
        note("tune " + mhz_text(s.hz));
        // A tune takes effect at the end of its exchange, so the clock moves first. The reads
        // below do it the other way round: they show the receiver as it was when the exchange
        // started, and the scanner learns of it 21 ms later.
        now += EXCHANGE_MS;
        o.ok = rx.tune(s.hz, now);
        break;
      case Action::set_mode:
        note(std::string("mode ") + mode_name(s.mode));
        o.ok = rx.set_mode(s.mode);
        now += EXCHANGE_MS;
        break;
      case Action::select_dcs:
        note("select dcs");
        rx.dcs_decoder = true;
        now += EXCHANGE_MS;
        break;
      case Action::read_status:
        note("status");
        o = rx.status(now);
        now += EXCHANGE_MS;
        break;
      case Action::read_ctcss:
        note("ctcss");
        o = rx.tone(now);
        now += EXCHANGE_MS;
        break;
      case Action::read_dcs:
        note("dcs");
        o = rx.code(now);
        now += EXCHANGE_MS;
        break;
      case Action::normal_pass:
        note("pass");
        // The squelch is sampled at the start of a pass that lasts 84 ms. A station that goes off
        // during the pass is noticed by the next one, which the hold tests allow for in their
        // bounds.
        o = rx.status(now);
        now += PASS_MS;
        break;
    }
    scanner.observe(o, now);
    drain();
    return true;
  }
  // `n` is the total length `said` should reach, not a number of further entries; to get k more,
  // pass said.size() + k. One turn can add several entries, such as a tune and its SKIP, so the
  // log may end up longer and callers cut it with slice(). The guard ends a run in which the
  // scanner repeats steps that note nothing new.
  void run_entries(size_t n) {
    for (int guard = 0; said.size() < n && guard < 100'000 && turn(); ++guard) {
    }
  }
  // Whole steps only, so the clock can end past `t` by most of the last step, for example up to 83
  // ms after a normal pass.
  void run_until(int64_t t) {
    for (int guard = 0; now < t && guard < 100'000 && turn(); ++guard) {
    }
  }
  // Until an entry `what` is said; its index, or -1.
  int run_to(const std::string& what, int64_t give_up_ms = 60'000) {
    // Only entries said from here on count, so calling it twice with the same text finds the next
    // occurrence, not the first one again. Time is checked between turns, and the default gives up
    // after a minute on the test clock.
    size_t from = said.size();
    while (now < give_up_ms && turn())
      for (; from < said.size(); ++from)
        if (said[from] == what) return static_cast<int>(from);
    return -1;
  }
  // Returns fewer entries when the log is shorter, so a scan that stopped early shows up as a
  // readable difference in EXPECT_EQ and not as an access past the end.
  std::vector<std::string> slice(size_t from, size_t n) const {
    std::vector<std::string> out;
    for (size_t i = from; i < said.size() && out.size() < n; ++i) out.push_back(said[i]);
    return out;
  }
};

// A channel as "146.52", followed by words: AM, WFM; P (priority), S
// (locked out), L (locked out for the run); T100.0 (CTCSS), D023 (DCS).
struct Banks {
  // Each list sits behind its own pointer, so the references that add() returns and the addresses
  // in `pointers` stay good when another list is added. The array of `pointers` itself may move as
  // it grows, and start() hands its data to the plan, so add every list before start().
  std::vector<std::unique_ptr<ChannelList>> lists;
  std::vector<ChannelList*> pointers;

  ChannelList& add(const std::vector<std::string>& channels) {
    std::string text = CHIRP_HEADER + "\n";
    std::vector<int> run_lockouts;
    for (size_t i = 0; i < channels.size(); ++i) {
      std::vector<std::string> words;
      // Splits at spaces. The last word has no space after it, so its end is set to the length of
      // the text, and a = b + 1 then ends the loop. "146.52 T100.0" gives "146.52" and "T100.0";
      // the first word is the frequency.
      for (size_t a = 0, b; a < channels[i].size(); a = b + 1) {
        b = channels[i].find(' ', a);
        if (b == std::string::npos) b = channels[i].size();
        words.push_back(channels[i].substr(a, b - a));
      }
      // The tone columns always carry a value, 88.5 and 023, even for a channel without a tone;
      // only the Tone column says whether one is used. T and D words set it to TSQL or DTCS and
      // replace the matching value.
      std::string mode = "FM", skip, tone, ctone = "88.5", dcs = "023";
      for (size_t w = 1; w < words.size(); ++w) {
        const std::string& x = words[w];
        if (x == "AM" || x == "WFM") mode = x;
        if (x == "P" || x == "S") skip = x;
        // A lockout for the run has no place in the file, so the channel's index is remembered and
        // the flag set after loading. That index is right only because no row may be refused: a
        // dropped row would shift the ones after it.
        if (x == "L") run_lockouts.push_back(static_cast<int>(i));
        if (x[0] == 'T' && x.size() > 1) tone = "TSQL", ctone = x.substr(1);
        if (x[0] == 'D' && x.size() > 1) tone = "DTCS", dcs = x.substr(1);
      }
      text += chirp_row({{"Location", std::to_string(i + 1)},
                         {"Frequency", words[0]},
                         {"Mode", mode},
                         {"Skip", skip},
                         {"Tone", tone},
                         {"cToneFreq", ctone},
                         {"DtcsCode", dcs}}) +
              "\n";
    }
    lists.push_back(std::make_unique<ChannelList>());
    LoadResult r = load_text(text, lists.back().get());
    EXPECT_TRUE(r.loaded) << r.file.text;
    EXPECT_EQ(r.refused, 0) << (r.noted ? r.rows[0].text : "");
    for (int i : run_lockouts) (*lists.back())[i].temporary_lockout = true;
    pointers.push_back(lists.back().get());
    return *lists.back();
  }
};

// An empty Plan scans every list, on a unit that tunes cellular, with the receiver in NFM, no
// settle time and the default hold and priority interval. A table row names only what differs.
struct Plan {
  ScanKind kind = ScanKind::list;
  int bank = ALL_BANKS;
  const char* range = nullptr;  // a search's LOW:HIGH[:STEP]
  int settle_ms = 0;
  double hold_s = SCAN_HOLD_S;
  double interval_s = PRIORITY_INTERVAL_S;
  bool cellular = true;
  int mode = MODE_NFM;  // the receiver's at the start
};

class ScanScanner : public ::testing::Test {
 protected:
  void SetUp() override { fake::reset(); }
  // For the next row of a table.
  void fresh() {
    // A new Loop also puts the clock back to 0 and clears the log, so a row's times and indexes
    // start afresh. Call it before filling `banks` and loop.rx, since it throws both away.
    fake::reset();
    banks = Banks{};
    loop = Loop{};
  }

  bool start(const Plan& s) {
    ScanPlan plan;
    plan.kind = s.kind;
    plan.lists = banks.pointers.data();
    plan.list_count = static_cast<int>(banks.pointers.size());
    plan.bank = s.bank;
    // Only a search has a range. Where a third part is given it is the step in kHz, so
    // 107.9:108.1:100 visits 107.9, 108 and 108.1; without it the tests here expect steps of 5
    // kHz.
    if (s.range) {
      char why[RANGE_MESSAGE];
      EXPECT_TRUE(parse_frequency_range(s.range, &plan.range, why, sizeof why)) << why;
    }
    ScanSettings settings;
    settings.settle_ms = s.settle_ms;
    settings.hold_s = s.hold_s;
    settings.priority_interval_s = s.interval_s;
    // The model and the scanner are told the same starting mode, so a first channel already in
    // that mode needs no mode command. This overwrites whatever mode a table's receiver had; set
    // the mode through the Plan.
    loop.rx.mode = s.mode;
    return loop.scanner.begin(plan, settings, ScanReceiver{s.mode, s.cellular}, loop.now);
  }

  Banks banks;
  Loop loop;
};

using Said = std::vector<std::string>;

// ---- What is sent, channel by channel ----

TEST_F(ScanScanner, TheExchangesForEachChannel) {
  // `want` is compared with the start of the log and also sets how far the scan runs. In the row
  // with a lag and no settle time, the first status starts as the tune ends and hears 145.5; the
  // second, 21 ms later, is closed, so 146.52 is left without a stop. With a settle time of 15 ms
  // the wait outlasts the tail, and one status is enough.
  const struct {
    const char* what;
    std::vector<std::vector<std::string>> lists;
    std::vector<Station> stations;
    Plan setup;
    Model receiver;  // its stations, refusals, lag and decoder
    Said want;
  } cases[] = {
      {"a quiet channel: one tune and one status read",
       {{"146.52", "146.54", "146.56"}},
       {},
       {},
       {},
       {"tune 146.52", "status", "tune 146.54", "status", "tune 146.56", "status", "tune 146.52", "status"}},
      {"open twice: active, and the normal pass runs",
       {{"146.52", "146.54", "146.56"}},
       {{146.54}},
       {},
       {},
       {"tune 146.52", "status", "tune 146.54", "status", "status", "STOP 146.54", "pass", "pass"}},
      {"open right after the tune, then closed: the last channel's squelch, not active",
       {{"146.52", "146.54"}},
       {{145.5}},
       {},
       {.lag_ms = 15, .tuned = hz(145.5)},
       {"tune 146.52", "status", "status", "tune 146.54", "status", "tune 146.52"}},
      {"a settle time: the status waits until the squelch follows the tune",
       {{"146.52", "146.54"}},
       {{145.5}, {146.54}},
       {.settle_ms = 15},
       {.lag_ms = 15, .tuned = hz(145.5)},
       {"tune 146.52", "wait", "status", "tune 146.54", "wait", "status", "status", "STOP 146.54"}},
      {"CTCSS: the decoder read after two opens, stopping on the channel's tone",
       {{"146.52 T100.0"}},
       {{146.52, 0, INT64_MAX, 1000}},
       {},
       {},
       {"tune 146.52", "status", "status", "ctcss", "STOP 146.52", "pass"}},
      {"DCS: likewise",
       {{"146.52 D023"}},
       {{146.52, 0, INT64_MAX, NO_TONE, 23}},
       {},
       {},
       {"tune 146.52", "status", "status", "dcs", "STOP 146.52", "pass"}},
      {"DCS with the NRZ decoder on LTR: DCS selected first",
       {{"146.52 D023"}},
       {{146.52, 0, INT64_MAX, NO_TONE, 23}},
       {},
       {.dcs_decoder = false},
       {"tune 146.52", "status", "status", "select dcs", "status", "dcs", "STOP 146.52"}},
      {"mixed modes: the mode command only where the mode changes",
       {{"146.52", "118.1 AM", "119.1 AM", "94.6 WFM"}},
       {},
       {},
       {},
       {"tune 146.52", "status", "tune 118.1", "mode AM", "status", "tune 119.1", "status", "tune 94.6",
        "mode WFM", "status", "tune 146.52", "mode NFM", "status"}},
      {"the receiver already in the first channel's mode: no mode command",
       {{"118.1 AM", "119.1 AM"}},
       {},
       {.mode = MODE_AM},
       {},
       {"tune 118.1", "status", "tune 119.1", "status", "tune 118.1"}},
      {"locked out for good (S) or for the run: passed by unsent",
       {{"146.52", "146.54 S", "146.56 L", "146.58"}},
       {},
       {},
       {},
       {"tune 146.52", "status", "tune 146.58", "status", "tune 146.52", "status"}},
      {"a refused tune: reported, passed by this pass, tried again the next",
       {{"146.52", "146.54", "146.56"}},
       {},
       {},
       {.refused = {146.54}},
       {"tune 146.52", "status", "tune 146.54", "SKIP 146.54 the frequency", "tune 146.56", "status",
        "tune 146.52", "status", "tune 146.54", "SKIP 146.54 the frequency", "tune 146.56"}},
      {"a refused mode: likewise, and the receiver keeps its mode",
       {{"146.52", "118.1 AM"}},
       {},
       {},
       {.refused_modes = {MODE_AM}},
       {"tune 146.52", "status", "tune 118.1", "mode AM", "SKIP 118.1 the mode", "tune 146.52", "status"}},
      {"every tune refused: the scan ends after one pass",
       {{"146.52", "146.54"}},
       {},
       {},
       {.refused = {146.52, 146.54}},
       {"tune 146.52", "SKIP 146.52 the frequency", "tune 146.54", "SKIP 146.54 the frequency",
        "END the receiver refused every channel"}},
      {"a cellular channel on a unit without cellular: passed by unsent",
       {{"146.52", "870.0", "146.54"}},
       {},
       {.cellular = false},
       {},
       {"tune 146.52", "status", "tune 146.54", "status", "tune 146.52"}},
      {"a cellular channel on a unit with cellular: tuned",
       {{"146.52", "870.0", "146.54"}},
       {},
       {},
       {},
       {"tune 146.52", "status", "tune 870", "status", "tune 146.54"}},
      {"every list in order",
       {{"146.52", "146.54"}, {"446.1", "446.2"}},
       {},
       {},
       {},
       {"tune 146.52", "status", "tune 146.54", "status", "tune 446.1", "status", "tune 446.2", "status",
        "tune 146.52"}},
      {"the chosen list only",
       {{"146.52", "146.54"}, {"446.1", "446.2"}},
       {},
       {.bank = 1},
       {},
       {"tune 446.1", "status", "tune 446.2", "status", "tune 446.1"}},
      {"a priority watch: the P channels only, in turn",
       {{"146.52", "146.54 P"}, {"446.1", "446.2 P"}},
       {},
       {.kind = ScanKind::priority},
       {},
       {"tune 146.54", "status", "tune 446.2", "status", "tune 146.54", "status"}},
      {"a search: each point, in its band's usual mode",
       {},
       {},
       {.kind = ScanKind::search, .range = "107.9:108.1:100"},
       {},
       {"tune 107.9", "mode WFM", "status", "tune 108", "status", "tune 108.1", "mode NFM", "status",
        "tune 107.9", "mode WFM"}},
      {"a search on a unit without cellular passes the cellular points by",
       {},
       {},
       {.kind = ScanKind::search, .range = "848.99:849.01", .cellular = false},
       {},
       {"tune 849", "status", "tune 849.005", "status", "tune 849.01", "status", "tune 849"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    for (const auto& l : c.lists) banks.add(l);
    // The receiver goes in first because assigning it replaces the whole model, stations included;
    // the row's stations follow, and start() sets the mode last.
    loop.rx = c.receiver;
    loop.rx.stations = c.stations;
    ASSERT_TRUE(start(c.setup)) << loop.scanner.why();
    loop.run_entries(c.want.size());
    EXPECT_EQ(loop.slice(0, c.want.size()), c.want);
  }
}

// ---- Tones: a match within the tone time, or the channel is passed by ----

TEST_F(ScanScanner, ATonedChannelStopsOnlyOnItsCodeWithinTheToneTime) {
  // The tune ends at 21 ms and the second open status at 63 ms, so the tone time of 300 ms runs
  // out at 363 ms. A tone decoded 200 ms after the tune shows from 221 ms and is in time; one
  // decoded after 400 ms shows from 421 ms, when the channel has already been left.
  const struct {
    const char* what;
    const char* channel;
    Station station;
    bool stops;
    bool decoder_read;  // the decoder has something to name
  } cases[] = {
      {"another CTCSS tone", "146.52 T100.0", {146.52, 0, INT64_MAX, 1230}, false, true},
      {"another DCS code", "146.52 D023", {146.52, 0, INT64_MAX, NO_TONE, 754}, false, true},
      {"a carrier without a tone: the decoder is never read", "146.52 T100.0", {146.52}, false, false},
      {"the tone named 200 ms after the tune: in time",
       "146.52 T100.0",
       {146.52, 0, 1000, 1000, NO_CODE, 200},
       true,
       true},
      {"the tone named 400 ms after the tune: too late",
       "146.52 T100.0",
       {146.52, 0, INT64_MAX, 1000, NO_CODE, 400},
       false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    // The second channel marks the end of the visit: everything said before its tune belongs to
    // the first. In the row that stops, the station leaves the air at 1000 ms so that the hold can
    // end and the scan get there within the 5 s.
    banks.add({c.channel, "146.54"});
    loop.rx.stations = {c.station};
    ASSERT_TRUE(start({}));
    int next = loop.run_to("tune 146.54", 5'000);
    ASSERT_GE(next, 0);
    std::vector<std::string> visit = loop.slice(0, static_cast<size_t>(next));
    ASSERT_GE(visit.size(), 3u);
    EXPECT_EQ(Said(visit.begin(), visit.begin() + 3), (Said{"tune 146.52", "status", "status"}));
    // Each decoder read follows a status that showed something decoded.
    int reads = 0;
    for (size_t i = 3; i < visit.size(); ++i)
      if (visit[i] == "ctcss" || visit[i] == "dcs") {
        ++reads;
        EXPECT_EQ(visit[i - 1], "status") << i;
      }
    EXPECT_EQ(reads > 0, c.decoder_read);
    bool stopped = std::find(visit.begin(), visit.end(), "STOP 146.52") != visit.end();
    EXPECT_EQ(stopped, c.stops);
    if (!c.stops) {
      // Given up once 0.3 s passed since the second open status, no later
      // than the exchange under way then.
      int64_t open_twice = loop.at[2] + EXCHANGE_MS;
      EXPECT_GE(loop.at[next], open_twice + 300);
      EXPECT_LT(loop.at[next], open_twice + 300 + EXCHANGE_MS);
    }
  }
}

// ---- Holding on a channel ----

TEST_F(ScanScanner, HoldsUntilTheSquelchHasBeenClosedForTheHoldTime) {
  // closed_at is the end of the last transmission. In the first row the squelch also closes from
  // 1000 to 1500 ms, which is shorter than the hold of 2 s, so the reopening has to start the hold
  // over and no RESUME may come in between.
  const struct {
    const char* what;
    double hold_s;
    std::vector<Station> stations;
    int64_t closed_at;  // when the squelch closed for good
  } cases[] = {
      {"2 s; a pause of 0.5 s does not end the hold", 2.0, {{146.54, 0, 1000}, {146.54, 1500, 1700}}, 1700},
      {"0 s: on at the first closed pass", 0.0, {{146.54, 0, 500}}, 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    banks.add({"146.52", "146.54", "146.56"});
    loop.rx.stations = c.stations;
    Plan s;
    s.hold_s = c.hold_s;
    ASSERT_TRUE(start(s));
    int stop = loop.run_to("STOP 146.54");
    int resume = loop.run_to("RESUME 146.54");
    ASSERT_GE(stop, 0);
    ASSERT_GT(resume, stop);
    for (int i = stop + 1; i < resume; ++i) EXPECT_EQ(loop.said[i], "pass") << i;
    int64_t hold_ms = std::llround(c.hold_s * 1000);
    // The first pass that starts after the close reads it; the hold runs
    // from the end of that pass, and the scan goes on at the first pass
    // boundary after the hold.
    EXPECT_GE(loop.at[resume], c.closed_at + hold_ms);
    // Three passes of slack: up to one until a pass starts after the close, that pass itself, and
    // up to one more until the boundary after the hold. For the first row that allows 3700 to 3952
    // ms.
    EXPECT_LE(loop.at[resume], c.closed_at + hold_ms + 3 * PASS_MS);
    loop.run_entries(static_cast<size_t>(resume) + 2);
    EXPECT_EQ(loop.said[resume + 1], "tune 146.56");
  }
}

TEST_F(ScanScanner, AChannelLockedOutWhileHeldIsLeftAtOnceAndComesBackWhenUnlocked) {
  ChannelList& list = banks.add({"146.52", "146.54"});
  loop.rx.stations = {{146.52}};
  ASSERT_TRUE(start({}));
  int stop = loop.run_to("STOP 146.52");
  ASSERT_GE(stop, 0);
  loop.run_entries(loop.said.size() + 2);
  // Set straight on the list while the scanner holds the channel, with no call to marks_changed():
  // lockouts are looked at as the scan runs. The rest of the hold is dropped although the station
  // is still on the air, and with one channel left the scan keeps tuning that one.
  list[0].temporary_lockout = true;
  size_t from = loop.said.size();
  loop.run_entries(from + 5);
  EXPECT_EQ(loop.slice(from, 5), (Said{"RESUME 146.52", "tune 146.54", "status", "tune 146.54", "status"}));
  list[0].temporary_lockout = false;
  from = loop.said.size();
  loop.run_entries(from + 4);
  EXPECT_EQ(loop.slice(from, 4), (Said{"tune 146.52", "status", "status", "STOP 146.52"}));
}

// ---- Priority ----

TEST_F(ScanScanner, APriorityLookWhileHeldTunesAwayAndBack) {
  // With the lag of 15 ms, the first status after tuning to 146.6 still hears 146.52, and the
  // second shows 146.6 closed. In the other row the mode command takes 21 ms, longer than the
  // tail, so one status is enough. On the way back the held channel goes straight to a normal
  // pass, with no new check and no second STOP.
  const struct {
    const char* what;
    const char* priority;
    Said look;
  } cases[] = {
      {"the stale open status after the tune away does not count",
       "146.6 P",
       {"tune 146.6", "status", "status", "tune 146.52", "pass"}},
      {"in another mode: the mode there and back",
       "118.1 P AM",
       {"tune 118.1", "mode AM", "status", "tune 146.52", "mode NFM", "pass"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    banks.add({"146.52", c.priority, "146.54"});
    loop.rx.stations = {{146.52}};
    loop.rx.lag_ms = 15;
    ASSERT_TRUE(start({}));  // priority every 2 s, from the start
    ASSERT_GE(loop.run_to("STOP 146.52"), 0);
    int look = loop.run_to(c.look[0]);
    ASSERT_GE(look, 0);
    // The look falls due at 2000 ms but waits for the pass under way to end, so it can start up to
    // 83 ms later. The scan itself never gets to the priority channel, as it is held on the first
    // one.
    EXPECT_GE(loop.at[look], 2000);
    EXPECT_LT(loop.at[look], 2000 + PASS_MS);
    loop.run_entries(static_cast<size_t>(look) + c.look.size());
    EXPECT_EQ(loop.slice(static_cast<size_t>(look), c.look.size()), c.look);
    // Then passes until the next look, the interval after this one ended.
    int64_t ended = loop.at[look + static_cast<int>(c.look.size()) - 1];
    int again = loop.run_to(c.look[0]);
    ASSERT_GE(again, 0);
    for (int i = look + static_cast<int>(c.look.size()); i < again; ++i) EXPECT_EQ(loop.said[i], "pass") << i;
    EXPECT_GE(loop.at[again], ended + 2000 - PASS_MS);
    EXPECT_LT(loop.at[again], ended + 2000 + PASS_MS);
  }
}

TEST_F(ScanScanner, AnActivePriorityChannelTakesOverThenTheScanGoesBack) {
  banks.add({"146.52", "146.6 P", "146.54"});
  // The priority station comes on at 2500 ms, so the look due at 2000 ms finds it quiet and a
  // later one finds it active. There is no lag in this test, so both open statuses before the
  // takeover are the station's own.
  loop.rx.stations = {{146.52}, {146.6, 2500, 9000}};
  Plan s;
  s.hold_s = 1.0;
  ASSERT_TRUE(start(s));
  ASSERT_GE(loop.run_to("STOP 146.52"), 0);
  int took = loop.run_to("STOP 146.6 P");
  // Also keeps took - 4 from going below zero, which would wrap round to a huge index once
  // converted to size_t.
  ASSERT_GE(took, 4);
  // The held channel is given up only after the second open status on the priority channel, and
  // its RESUME comes before the new STOP, so there is never more than one channel reported as
  // held.
  EXPECT_EQ(loop.slice(static_cast<size_t>(took) - 4, 5),
            (Said{"tune 146.6", "status", "status", "RESUME 146.52", "STOP 146.6 P"}));
  // Held on a priority channel: no looks, the normal pass until it is quiet.
  int left = loop.run_to("RESUME 146.6");
  ASSERT_GT(left, took);
  for (int i = took + 1; i < left; ++i) EXPECT_EQ(loop.said[i], "pass") << i;
  EXPECT_GE(loop.at[left], 9000 + 1000);
  // Back to the channel it interrupted, still active.
  loop.run_entries(static_cast<size_t>(left) + 5);
  EXPECT_EQ(loop.slice(static_cast<size_t>(left) + 1, 4),
            (Said{"tune 146.52", "status", "status", "STOP 146.52"}));
}

TEST_F(ScanScanner, WhileScanningThePriorityChannelIsLookedAtEveryIntervalWithoutTuningBack) {
  std::vector<std::string> channels;
  // Goes through hz() and mhz_text() so that each name is spelled as the log spells it: 146.10 has
  // to be "146.1" for the comparison with "tune " + channels[k] to match.
  for (int i = 0; i < 30; ++i) channels.push_back(mhz_text(hz(146.0 + 0.01 * i)));
  channels.push_back("146.6 P");
  banks.add(channels);
  ASSERT_TRUE(start({}));
  loop.run_until(20'000);
  std::vector<int64_t> looks;
  std::vector<int> scanned;  // the other channels' places, in the order tuned
  for (size_t i = 0; i < loop.said.size(); ++i) {
    if (loop.said[i] == "tune 146.6") looks.push_back(loop.at[i]);
    // The looks are left out of `scanned`, so a scan that started over or repeated a channel after
    // a look would show as a break in the sequence.
    for (int k = 0; k < 30; ++k)
      if (loop.said[i] == "tune " + channels[k]) scanned.push_back(k);
  }
  // 20 s at 2 s: about ten looks (and the pass's own visits).
  ASSERT_GE(looks.size(), 9u);
  // The interval runs from the end of a look, 42 ms after its tune began, and a channel visit of
  // 42 ms may be under way when it falls due: 2000 + 84 ms at most. There is no lower bound,
  // because the pass's own visit to the priority channel can come soon after a look.
  for (size_t i = 1; i < looks.size(); ++i) EXPECT_LE(looks[i] - looks[i - 1], 2000 + 4 * EXCHANGE_MS) << i;
  // The scan goes on where it was: each channel the next after the last.
  for (size_t i = 1; i < scanned.size(); ++i) EXPECT_EQ(scanned[i], (scanned[i - 1] + 1) % 30) << i;
}

TEST_F(ScanScanner, APriorityMarkSetDuringTheScanCountsAfterMarksChanged) {
  ChannelList& list = banks.add({"146.52", "146.54", "146.56"});
  loop.rx.stations = {{146.52}};
  ASSERT_TRUE(start({}));
  ASSERT_GE(loop.run_to("STOP 146.52"), 0);
  loop.run_until(3000);  // no priority channel: no look
  for (const std::string& s : loop.said) EXPECT_NE(s, "tune 146.56");
  // Unlike a lockout, a new priority mark is announced with marks_changed(). The scanner is still
  // held on 146.52, so the tune to 146.56 that follows can only be a priority look, and the tune
  // back to 146.52 after one closed status confirms it.
  list[2].mark = Mark::priority;
  ASSERT_TRUE(loop.scanner.marks_changed());
  int look = loop.run_to("tune 146.56", 6000);
  ASSERT_GE(look, 0);
  loop.run_entries(static_cast<size_t>(look) + 3);
  EXPECT_EQ(loop.slice(static_cast<size_t>(look), 3), (Said{"tune 146.56", "status", "tune 146.52"}));
}

TEST_F(ScanScanner, ARefusedPriorityChannelIsTriedOnceAPass) {
  std::vector<std::string> channels;
  for (int i = 0; i < 100; ++i) channels.push_back(mhz_text(hz(146.0 + 0.01 * i)));
  channels.push_back("147.6 P");
  banks.add(channels);
  loop.rx.refused = {147.6};
  Plan s;
  // At 0.5 s, a refused channel tried again at each interval would be tuned some sixty times in 30
  // s. One try a pass gives about seven, which the limits below tell apart.
  s.interval_s = 0.5;
  ASSERT_TRUE(start(s));
  loop.run_until(30'000);
  auto count = [&](const std::string& what) { return std::count(loop.said.begin(), loop.said.end(), what); };
  // 101 channels of two exchanges: a pass takes 4.2 s.
  int64_t passes = count("tune 146");
  ASSERT_GE(passes, 6);
  EXPECT_LE(count("tune 147.6"), passes + 1);
  EXPECT_EQ(count("tune 147.6"), count("SKIP 147.6 the frequency"));
}

TEST_F(ScanScanner, AWatchKeepsItsPlaceWhenTheMarksChange) {
  ChannelList& list = banks.add({"146.52 P", "146.54 P", "146.56 P"});
  Plan s;
  s.kind = ScanKind::priority;
  ASSERT_TRUE(start(s));
  loop.run_entries(2);
  EXPECT_EQ(loop.slice(0, 2), (Said{"tune 146.52", "status"}));
  // Takes the channel just visited out of the watch. The next one must be 146.54: a place kept as
  // a bare index would now point at 146.56 and pass it by.
  list[0].mark = Mark::none;  // the channel just watched
  ASSERT_TRUE(loop.scanner.marks_changed());
  loop.run_entries(8);
  EXPECT_EQ(loop.slice(2, 6),
            (Said{"tune 146.54", "status", "tune 146.56", "status", "tune 146.54", "status"}));
}

// ---- Nothing to scan ----

TEST_F(ScanScanner, NothingItCouldTuneRefusesTheScanWithTheReason) {
  // The reason has to fit what is left after the lockouts. One cellular channel beside a locked
  // out one is reported as cellular, and a watch tells a list without any P from one whose P
  // channels are locked out. `bank` counts from 0, so bank 1 does not exist when there is a single
  // list.
  const struct {
    const char* what;
    std::vector<std::vector<std::string>> lists;
    Plan setup;
    const char* why;
  } cases[] = {
      {"all locked out, for good and for the run",
       {{"146.52 S", "146.54 L"}},
       {},
       "every channel is locked out"},
      {"the chosen list all locked out",
       {{"146.52 S"}, {"146.54"}},
       {.bank = 0},
       "every channel is locked out"},
      {"the rest cellular, on a unit without",
       {{"870.0", "146.52 S"}},
       {.cellular = false},
       "every channel not locked out is a cellular frequency, which this unit does not tune"},
      {"a watch without priority channels",
       {{"146.52"}},
       {.kind = ScanKind::priority},
       "no channel is marked P (priority)"},
      {"a watch whose priority channels are locked out",
       {{"146.52 P L", "146.54"}},
       {.kind = ScanKind::priority},
       "every priority channel is locked out"},
      {"a search all in the cellular band, on a unit without",
       {},
       {.kind = ScanKind::search, .range = "830:840", .cellular = false},
       "every frequency of the range is a cellular frequency, which this unit does not tune"},
      {"no such list", {{"146.52"}}, {.bank = 1}, "no such list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    for (const auto& l : c.lists) banks.add(l);
    EXPECT_FALSE(start(c.setup));
    ASSERT_NE(loop.scanner.why(), nullptr);
    EXPECT_STREQ(loop.scanner.why(), c.why);
    EXPECT_FALSE(loop.scanner.scanning());
    // A refused begin() leaves the scanner stopped, so a loop that calls next() all the same gets
    // a plain stop and no step to perform.
    EXPECT_EQ(loop.scanner.next(0).action, Action::stopped);
  }
}

TEST_F(ScanScanner, EveryChannelLockedOutDuringTheScanEndsItWithTheReason) {
  ChannelList& list = banks.add({"146.52", "146.54"});
  ASSERT_TRUE(start({}));
  loop.run_entries(2);
  for (Channel& c : list) c.temporary_lockout = true;
  // Ends well before 1000 ms if the scanner stops, because turn() then returns false. END has to
  // be the last entry, and why() has to give the same reason after the event has been taken.
  loop.run_until(1000);
  ASSERT_FALSE(loop.said.empty());
  EXPECT_EQ(loop.said.back(), "END every channel is locked out");
  EXPECT_FALSE(loop.scanner.scanning());
  EXPECT_STREQ(loop.scanner.why(), "every channel is locked out");
  EXPECT_EQ(loop.scanner.next(loop.now).action, Action::stopped);
}

// ---- Search ----

TEST_F(ScanScanner, ASearchReportsEachFrequencyFoundOnceARun) {
  // 146.01 is found at 147 ms, and its first transmission ends at 300 ms. With the hold of 0.5 s
  // the search goes on at about 0.9 s, in time to find 146.02 before that one leaves at 1500 ms.
  // It is back at 146.01 during the second transmission, which lasts until 4000 ms.
  loop.rx.stations = {{146.01, 0, 300}, {146.01, 2000, 4000}, {146.02, 0, 1500}};
  Plan s;
  s.kind = ScanKind::search;
  s.range = "146:146.025";
  s.hold_s = 0.5;
  ASSERT_TRUE(start(s));
  loop.run_entries(9);
  // FOUND comes before STOP, and the two quiet points before it take one status each.
  EXPECT_EQ(loop.slice(0, 9), (Said{"tune 146", "status", "tune 146.005", "status", "tune 146.01", "status",
                                    "status", "FOUND 146.01", "STOP 146.01"}));
  loop.run_until(8000);
  auto count = [&](const std::string& what) { return std::count(loop.said.begin(), loop.said.end(), what); };
  EXPECT_EQ(count("FOUND 146.01"), 1);
  EXPECT_EQ(count("STOP 146.01"), 2);  // on the air again at 2 s: held again, not found again
  EXPECT_EQ(count("FOUND 146.02"), 1);
  EXPECT_GE(count("STOP 146.02"), 1);
}

// ---- A lost link ----

TEST_F(ScanScanner, AfterALostLinkTheScanGoesOnFromTheSameChannel) {
  const struct {
    const char* what;
    const char* lost_after;  // the entry after which the next step's exchange is lost
    bool found_again;        // link_found() with the receiver's mode
    Said then;
  } cases[] = {
      {"held: tuned again and held, without a second stop",
       "STOP 146.54",
       true,
       {"tune 146.54", "pass", "pass"}},
      {"held, the mode not told: the mode command too",
       "STOP 146.54",
       false,
       {"tune 146.54", "mode NFM", "pass"}},
      {"between the tune and the status: the same channel again",
       "tune 146.54",
       true,
       {"tune 146.54", "status", "status", "STOP 146.54"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    banks.add({"146.52", "146.54", "146.56"});
    loop.rx.stations = {{146.54}};
    ASSERT_TRUE(start({}));
    ASSERT_GE(loop.run_to(c.lost_after), 0);
    // This step is asked for but neither performed nor observed, as when the line drops during its
    // exchange. link_lost() takes the place of observe(), so the scanner must not count the step
    // as done.
    Step lost = loop.scanner.next(loop.now);
    ASSERT_NE(lost.action, Action::stopped);
    loop.scanner.link_lost();
    loop.now += 5000;  // searching for the receiver again
    // Tells the scanner which mode the receiver is in. Without this call the mode is unknown after
    // the loss, so it is sent again even though the receiver never left NFM.
    if (c.found_again) loop.scanner.link_found(MODE_NFM, loop.now);
    size_t from = loop.said.size();
    loop.run_entries(from + c.then.size());
    // A held channel is taken up again by a tune and a normal pass, with neither RESUME nor a new
    // STOP, although 5 s went by. When the link was lost before any status, the visit starts over
    // and needs its two open statuses as usual.
    EXPECT_EQ(loop.slice(from, c.then.size()), c.then);
  }
}

// ---- The calling loop's side ----

TEST(ScanObservation, TakenFromTheReceiversState) {
  // The observation is built from the receiver's global state, so it is reset before the test and
  // again at the end to leave nothing behind for other tests.
  receiver_reset();
  // The flags are set to 16 and 32, not 1, so a comparison with 1 would miss them: anything but
  // zero counts as open or active.
  squelch_status = 16;
  ctcss_active = 32;
  nrz_active = 0;
  nrz_mode = NRZ_LTR;
  std::strcpy(ctcss, "100.0");
  std::strcpy(dcs, "023");
  Observation o = receiver_observation(true);
  EXPECT_TRUE(o.ok);
  EXPECT_TRUE(o.squelch_open);
  EXPECT_TRUE(o.ctcss_active);
  EXPECT_FALSE(o.nrz_active);
  EXPECT_FALSE(o.dcs_decoder);
  EXPECT_EQ(o.ctcss_tenths, 1000);
  // The leading zero does not make the code octal: "023" has to give 23, the form the channel's
  // own code is compared in.
  EXPECT_EQ(o.dcs_code, 23);
  // A reading the receiver garbled names no tone; a closed squelch reads so.
  squelch_status = 0;
  nrz_mode = NRZ_DCS;
  // The text starts with digits, so a parser that stopped at the first odd character would give a
  // tone of 10 Hz. The whole reading has to be rejected. `ok` is simply the argument passed in and
  // does not depend on the reading.
  std::strcpy(ctcss, "10:.?");
  o = receiver_observation(false);
  EXPECT_FALSE(o.ok);
  EXPECT_FALSE(o.squelch_open);
  EXPECT_TRUE(o.dcs_decoder);
  EXPECT_EQ(o.ctcss_tenths, NO_TONE);
  receiver_reset();
}

}  // namespace
}  // namespace qvx
