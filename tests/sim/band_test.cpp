// The band model through the receiver's command set: the readings follow
// the frequency the receiver listens on, leak into the channels around a
// station, lag a tune by the settle time, and follow seeded schedules and
// stations keyed by hand.
#include "sim/band.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "sim/receiver.h"
#include "sim/station_file.h"

namespace qvx::sim {
namespace {

// Frames a body from the controller to the receiver; rep() swaps the two addresses for the way
// back. Both go through frame(), so a test can compare whole frames byte for byte.
Bytes req(const Bytes& body) { return frame(ADDR_RECEIVER, ADDR_CONTROLLER, body); }
Bytes rep(const Bytes& body) { return frame(ADDR_CONTROLLER, ADDR_RECEIVER, body); }
const Bytes ACK = rep({ACCEPT});

// Sends the frequency behind command 0x05 as decimal digits, two to a byte, lowest pair first:
// 146,520,000 Hz becomes 00 00 52 46 01.
Bytes tune_request(uint64_t hz) {
  Bytes body{0x05};
  for (uint8_t b : encode_frequency(hz)) body.push_back(b);
  return req(body);
}

// A text that doesn't parse fails the running test with the reader's reason and gives an empty
// list, so the test goes on with no stations instead of stopping here.
std::vector<BandStation> stations(const std::string& text) {
  std::istringstream in(text);
  std::string why;
  auto parsed = read_stations(in, "test", why);
  EXPECT_TRUE(parsed) << why;
  return parsed.value_or(std::vector<BandStation>{});
}

// A band of stations that are always on the air unless said otherwise.
const char* const FIXTURE = R"(
146.52 -60 tone=88.5
146.58 -70 dcs=023
146.64 -50
146.70 -65 silent
146.80 -60
146.82 -50
856.2375 -72 ltr=1,01,01,023,03
119.1 -80 mode=AM
98.1 -45 mode=WFM
)";

ReceiverConfig band_config(const char* text = FIXTURE, double settle_s = 0) {
  ReceiverConfig config;
  config.band = stations(text);
  config.settle_s = settle_s;
  return config;
}

// The status bytes only.
Bytes status_of(Receiver& rx, double now) {
  // The reply is 11 bytes: two preambles, two addresses, the command's two bytes, four status
  // bytes and the end byte. Anything else, such as a refusal, is handed back whole, so it shows up
  // as a mismatch in the caller's check.
  Bytes r = rx.handle(req({0x7F, 0x05}), now);
  return r.size() == 11 ? Bytes(r.begin() + 6, r.end() - 1) : r;
}

// The signal read's two level bytes.
Bytes signal_of(Receiver& rx, double now) {
  Bytes r = rx.handle(req({0x15, 0x02}), now);
  return r.size() == 9 ? Bytes(r.begin() + 6, r.end() - 1) : r;
}

// SQUELCH, CTCSS and NRZ are bits of the first status byte, AUDIO and SPEAKER of the second, which
// is why SQUELCH and AUDIO can both be 0x10.
constexpr uint8_t SQUELCH = 0x10, CTCSS = 0x20, NRZ = 0x40, AUDIO = 0x10, SPEAKER = 0x02;

// Every case tunes at time 0 and reads at time 1, with no settle time, so the readings belong to
// the tuned frequency.
TEST(BandReadings, FollowTheFrequencyTheModeAndTheDecoder) {
  struct Case {
    const char* what;
    uint32_t hz;
    uint8_t mode;
    bool ltr;    // the NRZ decoder on LTR
    uint8_t b4;  // squelch, CTCSS, NRZ
    uint8_t b5;  // audio, speaker
    // The level without its minus sign, in decimal digits: -60 dBm reads 00 60 and the floor of
    // -120 dBm reads 01 20. The cases put the leak at 2.4 dB less per kHz, so 10 kHz from the -50
    // dBm station on 146.82 gives -74, above the -84 that 146.80 leaks there.
    Bytes signal;
    Bytes read;  // a decoder read, and its data
    Bytes data;
  };
  const Bytes CTCSS_READ{0x7F, 0x06}, DCS_READ{0x7F, 0x07}, LTR_READ{0x7F, 0x12};
  const uint8_t NFM = 0x05, WFM = 0x06, AM = 0x02;
  const Bytes NONE{0x00, 0x00}, NO_LTR{0, 0, 0, 0, 0, 0};
  // clang-format off
  const Case cases[] = {
      {"on a station with a tone", 146'520'000, NFM, false,
       SQUELCH | CTCSS, AUDIO | SPEAKER, {0x00, 0x60}, CTCSS_READ, {0x08, 0x85}},
      {"a DCS station, DCS decoder", 146'580'000, NFM, false,
       SQUELCH | NRZ, AUDIO | SPEAKER, {0x00, 0x70}, DCS_READ, {0x00, 0x23}},
      {"a DCS station, LTR decoder: no NRZ data", 146'580'000, NFM, true,
       SQUELCH, AUDIO | SPEAKER, {0x00, 0x70}, DCS_READ, NONE},
      {"an LTR station, LTR decoder", 856'237'500, NFM, true,
       SQUELCH | NRZ, AUDIO | SPEAKER, {0x00, 0x72}, LTR_READ, {0x01, 0x01, 0x01, 0x00, 0x23, 0x03}},
      {"an LTR station, DCS decoder: no NRZ data", 856'237'500, NFM, false,
       SQUELCH, AUDIO | SPEAKER, {0x00, 0x72}, LTR_READ, NO_LTR},
      {"5 kHz off: 12 dB down, squelch closed, no tone", 146'525'000, NFM, false,
       0, SPEAKER, {0x00, 0x72}, CTCSS_READ, NONE},
      {"5 kHz below: the same", 146'515'000, NFM, false,
       0, SPEAKER, {0x00, 0x72}, CTCSS_READ, NONE},
      {"7.5 kHz off: 18 dB down", 146'512'500, NFM, false,
       0, SPEAKER, {0x00, 0x78}, CTCSS_READ, NONE},
      {"12.5 kHz off: 30 dB down", 856'250'000, NFM, true,
       0, SPEAKER, {0x01, 0x02}, LTR_READ, NO_LTR},
      {"25 kHz off: 60 dB down, the skirt's end", 146'665'000, NFM, false,
       0, SPEAKER, {0x01, 0x10}, CTCSS_READ, NONE},
      {"30 kHz off: nothing", 146'670'000, NFM, false,
       0, SPEAKER, {0x01, 0x20}, CTCSS_READ, NONE},
      {"between two stations: the stronger", 146'810'000, NFM, false,
       0, SPEAKER, {0x00, 0x74}, CTCSS_READ, NONE},
      {"a station off the air", 146'700'000, NFM, false,
       0, SPEAKER, {0x01, 0x20}, CTCSS_READ, NONE},
      {"nothing near", 150'000'000, NFM, false,
       0, SPEAKER, {0x01, 0x20}, CTCSS_READ, NONE},
      {"an AM station in NFM: a carrier, no audio", 119'100'000, NFM, false,
       SQUELCH, SPEAKER, {0x00, 0x80}, CTCSS_READ, NONE},
      {"an AM station in AM", 119'100'000, AM, false,
       SQUELCH, AUDIO | SPEAKER, {0x00, 0x80}, CTCSS_READ, NONE},
      {"a WFM station in NFM: audio", 98'100'000, NFM, false,
       SQUELCH, AUDIO | SPEAKER, {0x00, 0x45}, CTCSS_READ, NONE},
      {"a tone station in AM: no audio, no tone", 146'520'000, AM, false,
       SQUELCH, SPEAKER, {0x00, 0x60}, CTCSS_READ, NONE},
      {"a tone station in WFM: the tone", 146'520'000, WFM, false,
       SQUELCH | CTCSS, AUDIO | SPEAKER, {0x00, 0x60}, CTCSS_READ, {0x08, 0x85}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Receiver rx(band_config());
    // Without this command the receiver is on its starting decoder, which the DCS cases show to be
    // DCS.
    if (c.ltr) {
      ASSERT_EQ(rx.handle(req({0x7F, 0x11, 0x01}), 0), ACK);
    }
    ASSERT_EQ(rx.handle(req({0x06, c.mode}), 0), ACK);
    ASSERT_EQ(rx.handle(tune_request(c.hz), 0), ACK);
    const Bytes status = status_of(rx, 1);
    // status_of() hands back a whole frame when the reply has another length, so the size is
    // settled before single bytes are compared.
    ASSERT_EQ(status.size(), 4u);
    EXPECT_EQ(status[0], c.b4);
    EXPECT_EQ(status[1], c.b5);
    EXPECT_EQ(hex(signal_of(rx, 1)), hex(c.signal));
    Bytes expected = c.read;
    expected.insert(expected.end(), c.data.begin(), c.data.end());
    EXPECT_EQ(hex(rx.handle(req(c.read), 1)), hex(rep(expected)));
  }
}

TEST(BandReadings, PinsStillTakeThePlaceOfWhatTheBandCarries) {
  Receiver rx(band_config());
  ASSERT_EQ(rx.handle(tune_request(146'525'000), 0), ACK);
  // 5 kHz off the station the band alone leaves the squelch closed and no tone, so both bits in
  // the next status come from the pins. The signal level isn't pinned and still comes from the
  // band.
  rx.pins.squelch = true;
  rx.pins.ctcss_tenths = 1000;
  EXPECT_EQ(status_of(rx, 1)[0], SQUELCH | CTCSS);
  EXPECT_EQ(hex(signal_of(rx, 1)), "00 72") << "the leak's signal under a pinned squelch";
  rx.pins = Pins{};
  ASSERT_EQ(rx.handle(tune_request(146'520'000), 1), ACK);
  // Closing the squelch by pin also takes the tone bit away, though the station on this frequency
  // sends 88.5 Hz: the status byte is 0, not CTCSS alone.
  rx.pins.squelch = false;
  EXPECT_EQ(status_of(rx, 2)[0], 0);
  EXPECT_EQ(hex(signal_of(rx, 2)), "00 60") << "the carrier is there, squelch or not";
}

TEST(BandSettle, ReadingsShowThePreviousFrequencyUntilTheSettleTimeHasPassed) {
  Receiver rx(band_config(FIXTURE, 0.020));
  ASSERT_EQ(status_of(rx, 0.5)[0], SQUELCH | CTCSS) << "starts on 146.52 MHz";

  ASSERT_EQ(rx.handle(tune_request(146'525'000), 1.0), ACK);
  EXPECT_EQ(rx.frequency(), 146'525'000u) << "the synthesizer is there at once";
  EXPECT_EQ(hex(rx.handle(req({0x03}), 1.001)), hex(rep({0x03, 0x00, 0x50, 0x52, 0x46, 0x01})));
  EXPECT_EQ(status_of(rx, 1.010)[0], SQUELCH | CTCSS) << "the last channel's squelch, 10 ms after";
  EXPECT_EQ(hex(signal_of(rx, 1.019)), "00 60");
  EXPECT_EQ(hex(rx.handle(req({0x7F, 0x06}), 1.019)), hex(rep({0x7F, 0x06, 0x08, 0x85})));
  EXPECT_EQ(status_of(rx, 1.021)[0], 0) << "settled";
  EXPECT_EQ(hex(signal_of(rx, 1.021)), "00 72");

  ASSERT_EQ(rx.handle(tune_request(146'520'000), 2.0), ACK);
  EXPECT_EQ(status_of(rx, 2.015)[0], 0) << "onto a station: closed until settled";
  EXPECT_EQ(status_of(rx, 2.025)[0], SQUELCH | CTCSS);

  // A tune before the last one settled: the detectors stay where they were.
  ASSERT_EQ(rx.handle(tune_request(146'580'000), 3.0), ACK);
  // The second tune starts the settle time over: it ends at 3.030, not at 3.020 as the first would
  // have. At 3.025 the detectors must therefore still show the tone of 146.52.
  ASSERT_EQ(rx.handle(tune_request(146'640'000), 3.010), ACK);
  EXPECT_EQ(status_of(rx, 3.025)[0], SQUELCH | CTCSS) << "still 146.52, never 146.58";
  EXPECT_EQ(status_of(rx, 3.031)[0], SQUELCH);
  EXPECT_EQ(hex(signal_of(rx, 3.031)), "00 50");
}

TEST(BandSettle, NoSettleTimeFollowsAtOnceAndTheScanSettlesToo) {
  Receiver rx(band_config(FIXTURE, 0));
  ASSERT_EQ(rx.handle(tune_request(146'640'000), 1.0), ACK);
  EXPECT_EQ(hex(signal_of(rx, 1.0)), "00 50");

  // The scan steps to memory channel 1 (145.5 MHz, nothing), 2 (162.55 MHz)...
  ReceiverConfig config = band_config("162.55 -68\n", 0.030);
  config.memory_zero_empty = true;
  Receiver scanning(config);
  ASSERT_EQ(scanning.handle(req({0x7F, 0x18, 0x01}), 0), ACK);
  const double second_step = 2 * Receiver::SCAN_DWELL_S;
  // frequency() takes no time, so this read goes first to bring the scan up to its second step.
  // Five frequency bytes make the reply 11 bytes long.
  ASSERT_EQ(scanning.handle(req({0x03}), second_step).size(), 11u);
  EXPECT_EQ(scanning.frequency(), 162'550'000u);
  // The settle time runs from the scan's step: 20 ms in is short of the configured 30 ms, 31 ms is
  // past it.
  EXPECT_EQ(status_of(scanning, second_step + 0.020)[0], 0) << "settling";
  EXPECT_EQ(status_of(scanning, second_step + 0.031)[0], SQUELCH);
}

// Whether each station of `band` is on the air at each of `times`.
std::vector<std::vector<bool>> record(Band& band, const std::vector<uint32_t>& hz, double until,
                                      double step) {
  std::vector<std::vector<bool>> on(hz.size());
  std::vector<KeyUp> key_ups;
  // Times come from i * step, not from a running sum, so rounding errors don't pile up. advance()
  // has to come before on_air(), which takes no time of its own.
  for (int i = 0; i * step <= until; ++i) {
    band.advance(i * step, key_ups);
    for (size_t s = 0; s < hz.size(); ++s) on[s].push_back(band.on_air(hz[s]));
  }
  return on;
}

TEST(BandSchedule, TheSeedFixesItHoweverOftenItIsLookedAtAndWhateverElseIsInTheBand) {
  const auto both = stations("146.52 -60 on=3 off=9\n146.55 -60 on=5 off=20\n");
  const std::vector<uint32_t> hz{146'520'000, 146'550'000};
  Band fine(both, 7), coarse(both, 7), alone({both[0]}, 7), other_seed(both, 8);
  auto f = record(fine, hz, 600, 0.01);
  auto c = record(coarse, hz, 600, 0.5);
  auto a = record(alone, {hz[0]}, 600, 0.5);
  auto o = record(other_seed, hz, 600, 0.5);
  // The coarse samples are 0.5 s apart and the fine ones 0.01 s, so sample i here is sample 50 * i
  // there: i = 3 is 1.5 s, fine sample 150.
  for (size_t i = 0; i < c[0].size(); ++i) {
    for (size_t s = 0; s < hz.size(); ++s) ASSERT_EQ(c[s][i], f[s][i * 50]) << s << " at " << i * 0.5;
    ASSERT_EQ(a[0][i], c[0][i]) << "the other station changes nothing, at " << i * 0.5;
  }
  EXPECT_NE(o, c) << "another seed, another schedule";
}

TEST(BandSchedule, PeriodsLieAroundTheirMeansAndTheShareOnTheAirFollows) {
  const double on_mean = 4, off_mean = 16;
  Band band(stations("146.52 -60 on=4 off=16\n"), 3);
  const double step = 0.01;
  auto on = record(band, {146'520'000}, 20'000, step)[0];
  size_t on_samples = 0, runs = 0;
  size_t run_start = 0;
  for (size_t i = 1; i < on.size(); ++i) {
    on_samples += on[i];
    if (on[i] == on[i - 1]) continue;
    // The first run is left out because its start was not seen as a change; the last is not closed
    // by a change, so it isn't measured either.
    if (run_start > 0) {  // a whole period, between two changes
      const double length = static_cast<double>(i - run_start) * step;
      const double mean = on[i - 1] ? on_mean : off_mean;
      // Periods run from half to one and a half times their mean, 2 to 6 s on and 8 to 24 s off
      // here. One step of slack covers changes that are seen only at the next sample.
      EXPECT_GE(length, 0.5 * mean - step) << "at " << i * step;
      EXPECT_LE(length, 1.5 * mean + step) << "at " << i * step;
      ++runs;
    }
    run_start = i;
  }
  // A mean cycle of 20 s fits about 1000 times into 20,000 s, which makes about 2000 periods.
  EXPECT_GT(runs, 1500u);
  const double share = static_cast<double>(on_samples) / static_cast<double>(on.size());
  EXPECT_NEAR(share, on_mean / (on_mean + off_mean), 0.03);
}

TEST(BandSchedule, AlwaysAndSilentStationsNeverChange) {
  Band band(stations("146.52 -60\n146.55 -60 silent\n"), 1);
  auto on = record(band, {146'520'000, 146'550'000}, 3600, 1);
  EXPECT_EQ(std::count(on[0].begin(), on[0].end(), true), static_cast<long>(on[0].size()));
  EXPECT_EQ(std::count(on[1].begin(), on[1].end(), true), 0);
}

// DTMF codes read from the receiver until it has none.
std::vector<int> dtmf_read(Receiver& rx, double now) {
  std::vector<int> codes;
  for (;;) {
    Bytes r = rx.handle(req({0x7F, 0x08}), now);
    // One code to a read, at byte 6 of an 8-byte reply; 0x99 means no digit is left. A reply of
    // another length ends the loop too, so a refusal can't keep it running.
    if (r.size() != 8 || r[6] == 0x99) return codes;
    codes.push_back(*from_bcd(r[6]));
  }
}

TEST(BandKeying, KeyedStationsAndTheDigitsTheySendAsTheyKeyUp) {
  const char* band = "146.52 -60 dtmf=12#A silent\n146.55 -70\n119.1 -80 mode=AM dtmf=7 silent\n";
  // The receiver reports # as 15 and A as 10.
  const std::vector<int> digits{1, 2, 15, 10};
  Receiver rx(band_config(band));
  ASSERT_EQ(rx.handle(tune_request(146'520'000), 0), ACK);
  EXPECT_EQ(status_of(rx, 1)[0], 0) << "silent until keyed";

  rx.advance(2);
  // key_station() has no time argument and acts at the time the receiver was last brought to,
  // hence the advance() before it. It answers true when the station keys up, false when it was up
  // already, and nothing when no station has that frequency.
  ASSERT_EQ(rx.key_station(146'520'000, Band::Key::up), std::optional<bool>(true));
  EXPECT_EQ(status_of(rx, 2)[0], SQUELCH | 0x02) << "on the air, a digit waiting";
  EXPECT_EQ(dtmf_read(rx, 2), digits);
  EXPECT_EQ(rx.key_station(146'520'000, Band::Key::up), std::optional<bool>(false)) << "already up";
  EXPECT_TRUE(dtmf_read(rx, 2).empty()) << "digits only as it keys up";
  EXPECT_EQ(status_of(rx, 600)[0], SQUELCH) << "held up until released";
  rx.key_station(146'520'000, Band::Key::release);
  EXPECT_EQ(status_of(rx, 600)[0], 0) << "back to its schedule: silent";

  rx.advance(601);
  // Counted from 601, the time of the advance() above, so the station drops at 601.5.
  rx.key_station(146'520'000, Band::Key::up, 0.5);
  EXPECT_EQ(dtmf_read(rx, 601), digits) << "keyed up for a while: a key-up all the same";
  EXPECT_EQ(status_of(rx, 601.4)[0], SQUELCH);
  EXPECT_EQ(status_of(rx, 601.6)[0], 0) << "up for half a second";

  ASSERT_EQ(rx.handle(tune_request(146'550'000), 602), ACK);
  rx.key_station(146'550'000, Band::Key::down, 1.0);
  EXPECT_EQ(status_of(rx, 602.5)[0], 0) << "an always-on station keyed down for a second";
  EXPECT_EQ(status_of(rx, 603.1)[0], SQUELCH) << "and on the air again by its schedule";
  rx.key_station(146'520'000, Band::Key::up);
  EXPECT_TRUE(dtmf_read(rx, 603.1).empty()) << "heard only where the receiver listens";

  ASSERT_EQ(rx.handle(tune_request(119'100'000), 604), ACK);
  rx.key_station(119'100'000, Band::Key::up);
  EXPECT_EQ(status_of(rx, 604)[0], SQUELCH);
  EXPECT_TRUE(dtmf_read(rx, 604).empty()) << "an AM station in NFM: no audio, no digits";
  // The frequency has to be the station's own: 5 kHz off is near enough to leak but not to key.
  EXPECT_FALSE(rx.key_station(119'105'000, Band::Key::up)) << "no station there";
}

TEST(BandKeying, ScheduledKeyUpsSendTheirDigitsToo) {
  Receiver rx(band_config("146.52 -60 dtmf=42 on=2 off=6\n"));
  // The receiver's band runs on the seed of a plain config, and the digit count below relies on
  // the twin's seed of 1 giving the same key-ups.
  Band twin(stations("146.52 -60 dtmf=42 on=2 off=6\n"), 1);
  std::vector<KeyUp> key_ups;
  std::vector<int> digits;
  for (double t = 0; t < 600; t += 0.1) {
    twin.advance(t, key_ups);
    for (int d : dtmf_read(rx, t)) digits.push_back(d);
  }
  ASSERT_GT(key_ups.size(), 50u);
  ASSERT_EQ(digits.size(), 2 * key_ups.size()) << "two digits at every key-up";
  for (size_t i = 0; i < digits.size(); i += 2)
    EXPECT_EQ((std::vector<int>{digits[i], digits[i + 1]}), (std::vector<int>{4, 2}));
}

TEST(BandStations, AddedWhileRunningOnAFrequencyOfTheirOwn) {
  Band band({}, 1);
  auto s = stations("146.52 -60 on=2 off=3\n")[0];
  EXPECT_TRUE(band.add(s, 100));
  EXPECT_FALSE(band.add(s, 100)) << "one station a frequency";
  EXPECT_EQ(band.size(), 1u);
  // Its schedule starts when it is added: the first change within one and
  // a half periods.
  std::vector<KeyUp> key_ups;
  const bool at_start = band.on_air(146'520'000);
  bool changed = false;
  // The longer period, off, has a mean of 3 s and lasts at most 4.5 s, so a schedule started at
  // 100 must change by 104.5.
  for (double t = 100; t <= 104.5 && !changed; t += 0.01) {
    band.advance(t, key_ups);
    changed = band.on_air(146'520'000) != at_start;
  }
  EXPECT_TRUE(changed);
}

TEST(BandStations, TheBuiltInBandStopsAScanYetLeavesMostChannelsQuiet) {
  std::istringstream in(BAND_SCENARIO);
  std::string why;
  auto built_in = read_stations(in, "built-in", why);
  ASSERT_TRUE(built_in) << why;
  ASSERT_GE(built_in->size(), 12u);
  std::vector<uint32_t> hz;
  bool nfm = false, wfm = false, am = false, tone = false, dcs = false, ltr = false, plain = false;
  bool weather = false;
  for (const auto& s : *built_in) {
    hz.push_back(s.hz);
    nfm |= s.mode == Mode::NFM;
    wfm |= s.mode == Mode::WFM;
    am |= s.mode == Mode::AM;
    tone |= s.ctcss_tenths != 0;
    dcs |= s.dcs_code >= 0;
    ltr |= s.ltr.has_value();
    plain |= s.mode == Mode::NFM && !s.ctcss_tenths && s.dcs_code < 0 && !s.ltr;
    weather |= s.hz == 162'550'000 && s.schedule == Schedule::always;
  }
  EXPECT_TRUE(nfm && wfm && am && tone && dcs && ltr && plain && weather);

  Band band(*built_in, 1);
  auto on = record(band, hz, 3600, 1);
  size_t samples = on[0].size(), moments_with_traffic = 0, channels_on = 0, crowded = 0;
  for (size_t i = 0; i < samples; ++i) {
    size_t now_on = 0, scheduled_on = 0;
    for (size_t s = 0; s < hz.size(); ++s) {
      now_on += on[s][i];
      scheduled_on += on[s][i] && (*built_in)[s].schedule == Schedule::periodic;
    }
    channels_on += now_on;
    crowded += now_on > hz.size() / 2;
    // Only stations with a schedule count here; one that is always on would make every moment look
    // busy.
    moments_with_traffic += scheduled_on > 0;
  }
  for (size_t s = 0; s < hz.size(); ++s)
    EXPECT_GT(std::count(on[s].begin(), on[s].end(), true), 0) << "on the air now and then: " << hz[s];
  EXPECT_GT(moments_with_traffic, samples * 3 / 4) << "a scan soon finds a scheduled station";
  EXPECT_LT(channels_on, samples * hz.size() / 3) << "most channels quiet on the whole";
  // 3601 samples allow at most 35 moments with more than half the stations on.
  EXPECT_LT(crowded, samples / 100) << "most channels quiet at nearly every moment";
}

}  // namespace
}  // namespace qvx::sim
