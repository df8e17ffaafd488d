// The lively schedule: varied, plausible, and fixed by its seed.
#include "sim/activity.h"

#include <gtest/gtest.h>

#include <set>

#include "sim/receiver.h"

namespace qvx::sim {
namespace {

// Checks a seeded schedule of radio traffic by sampling it at chosen times and judging the
// samples. Four tests share one recorder, which keeps a snapshot for each look and a single list
// of the digits that came up, then scan those lists for lengths, gaps and ranges. The last test
// holds a receiver's status frames against a second schedule with the same seed, which can serve
// as the reference because equal seeds give equal schedules.
struct Sample {
  double t;
  Heard heard;
};

struct Recording {
  std::vector<Sample> samples;
  std::vector<DtmfTone> digits;
};

// Multiplies the step count instead of adding to a running time, so rounding does not pile up and
// sample i stays at i * step; callers rely on that to turn a time back into an index. The end is
// included: 120 s in steps of 0.5 gives 241 samples.
Recording record(uint32_t seed, double until, double step) {
  Activity a(Scenario::lively, seed);
  Recording run;
  for (int i = 0; i * step <= until; ++i) {
    const double t = i * step;
    a.advance(t, run.digits);
    run.samples.push_back({t, a.heard()});
  }
  return run;
}

bool same(const Heard& a, const Heard& b) {
  return a.squelch_open == b.squelch_open && a.signal == b.signal && a.audio == b.audio &&
         a.ctcss_tenths == b.ctcss_tenths && a.nrz == b.nrz && a.dcs_code == b.dcs_code && a.ltr == b.ltr;
}

TEST(Activity, TheSeedFixesTheScheduleHoweverOftenItIsLookedAt) {
  Recording fine = record(7, 120, 0.01);
  Recording coarse = record(7, 120, 0.5);
  ASSERT_EQ(fine.digits.size(), coarse.digits.size());
  for (size_t i = 0; i < fine.digits.size(); ++i) {
    EXPECT_DOUBLE_EQ(fine.digits[i].time, coarse.digits[i].time);
    EXPECT_EQ(fine.digits[i].code, coarse.digits[i].code);
  }
  for (const auto& s : coarse.samples) {
    // Rounds to the nearest fine sample: 0.5 s is index 50. Without the added half, a quotient
    // just under 50 would be cut to 49.
    const auto& f = fine.samples.at(static_cast<size_t>(s.t / 0.01 + 0.5));
    ASSERT_NEAR(f.t, s.t, 1e-6);
    EXPECT_TRUE(same(f.heard, s.heard)) << "at " << s.t;
  }
  Recording other = record(8, 120, 0.5);
  // A different digit count settles it; otherwise samples are compared up to the first difference.
  // Both runs have the same end and step, so one index fits both.
  bool differs = other.digits.size() != coarse.digits.size();
  for (size_t i = 0; !differs && i < coarse.samples.size(); ++i)
    differs = !same(coarse.samples[i].heard, other.samples[i].heard);
  EXPECT_TRUE(differs) << "another seed, another schedule";
}

TEST(Activity, LivelyChannelComesAndGoesWithPlausibleValues) {
  Recording run = record(1, 600, 0.05);
  size_t open = 0, tone = 0, nrz = 0, audio = 0;
  int changes = 0;
  std::set<int> strengths;
  for (size_t i = 0; i < run.samples.size(); ++i) {
    const Heard& h = run.samples[i].heard;
    if (i && h.squelch_open != run.samples[i - 1].heard.squelch_open) ++changes;
    if (!h.squelch_open) {
      EXPECT_TRUE(same(h, Heard{})) << "a closed squelch hears nothing, at " << run.samples[i].t;
      continue;
    }
    ++open;
    strengths.insert(h.signal);
    EXPECT_GE(h.signal, 40);
    EXPECT_LE(h.signal, 120);
    if (h.ctcss_tenths) {
      ++tone;
      EXPECT_FALSE(h.nrz) << "a tone or NRZ data, not both";
      // Tenths of a hertz: 670 is 67.0 Hz and 2541 is 254.1 Hz.
      EXPECT_GE(h.ctcss_tenths, 670);
      EXPECT_LE(h.ctcss_tenths, 2541);
    }
    if (h.nrz) {
      ++nrz;
      EXPECT_LE(h.dcs_code, 777);
      EXPECT_LE(h.ltr[0], 9);
      EXPECT_LE(h.ltr[3], 999);
      for (int v : {h.ltr[1], h.ltr[2], h.ltr[4]}) EXPECT_LE(v, 99);
    }
    if (h.audio) ++audio;
  }
  const size_t n = run.samples.size();
  EXPECT_GT(changes, 40) << "the squelch opens and closes";
  EXPECT_GT(open, n / 5);
  EXPECT_LT(open, n * 9 / 10);
  EXPECT_GT(tone, open / 10);
  EXPECT_GT(nrz, open / 10);
  EXPECT_GT(audio, open / 2);
  EXPECT_LT(audio, open) << "speech has pauses";
  EXPECT_GT(strengths.size(), 20u) << "the signal strength moves";
}

TEST(Activity, DtmfComesInGroupsWithLongPausesBetween) {
  Recording run = record(3, 900, 0.1);
  ASSERT_GT(run.digits.size(), 50u);
  // The first digit opens a group without a gap before it, so counting starts at one.
  int groups = 1;
  std::set<int> codes;
  for (size_t i = 0; i < run.digits.size(); ++i) {
    codes.insert(run.digits[i].code);
    EXPECT_LE(run.digits[i].code, 15);
    if (i == 0) continue;
    double gap = run.digits[i].time - run.digits[i - 1].time;
    // A gap between 0.6 and 2.0 s fails, which leaves no doubt whether a digit continues its group
    // or starts the next.
    EXPECT_TRUE(gap <= 0.6 || gap > 2.0) << "gap " << gap << " before digit " << i;
    if (gap > 2.0) ++groups;
  }
  EXPECT_GT(groups, 10);
  EXPECT_LT(groups, static_cast<int>(run.digits.size()) / 2) << "groups hold several digits";
  EXPECT_EQ(codes.size(), 16u) << "every key turns up";
  // Digits are heard only during transmissions.
  for (const auto& d : run.digits) {
    const Sample& s = run.samples[static_cast<size_t>(d.time / 0.1)];
    EXPECT_TRUE(s.heard.squelch_open || d.time - s.t < 0.1) << d.time;
  }
}

TEST(Activity, StationsComeBackWithTheirSignallingWhichTheDecodersReportLate) {
  Recording run = record(2, 900, 0.05);
  int transmissions = 0, with_signalling = 0, key_ups = 0;
  std::set<int> tones, codes;
  for (size_t i = 1; i < run.samples.size(); ++i) {
    const Heard& h = run.samples[i].heard;
    // A transmission begins at an open sample that follows a closed one. The samples after it are
    // skipped here because their predecessor is open, so each transmission is counted once.
    if (!h.squelch_open || run.samples[i - 1].heard.squelch_open) continue;
    ++transmissions;
    EXPECT_TRUE(!h.ctcss_tenths && !h.nrz) << "decoded the moment it opened, at " << run.samples[i].t;
    size_t j = i;
    for (; j < run.samples.size() && run.samples[j].heard.squelch_open; ++j) {
      const Heard& later = run.samples[j].heard;
      if (later.ctcss_tenths) tones.insert(later.ctcss_tenths);
      if (later.nrz) codes.insert(later.dcs_code);
    }
    if (j - i < 30) ++key_ups;  // under a second and a half
    // Sixteen samples of 0.05 s are 0.8 s. A transmission that ends sooner is judged by its last
    // open sample, j - 1, so the look never strays into the silence or the transmission after it.
    if (run.samples[std::min(j - 1, i + 16)].heard.ctcss_tenths ||
        run.samples[std::min(j - 1, i + 16)].heard.nrz)
      ++with_signalling;
  }
  ASSERT_GT(transmissions, 50);
  EXPECT_GT(with_signalling, transmissions / 4) << "signalling is reported within 0.8 s";
  EXPECT_GT(key_ups, 0);
  EXPECT_LT(key_ups, transmissions / 3);
  // Each station may add one tone or one code; a fresh value for each transmission would soon
  // exceed the number of stations.
  EXPECT_LE(tones.size() + codes.size(), static_cast<size_t>(Activity::STATIONS))
      << "a few stations, coming back";
  EXPECT_GE(tones.size(), 1u);
  EXPECT_GE(codes.size(), 1u);
}

TEST(Activity, QuietChannelHearsNothing) {
  Activity a(Scenario::quiet, 1);
  std::vector<DtmfTone> digits;
  for (double t = 0; t < 600; t += 1) {
    a.advance(t, digits);
    EXPECT_TRUE(same(a.heard(), Heard{}));
  }
  EXPECT_TRUE(digits.empty());
}

TEST(Activity, TheReceiverReportsTheLivelyChannel) {
  ReceiverConfig config;
  config.scenario = Scenario::lively;
  config.seed = 5;
  Receiver rx(config);
  Activity twin(Scenario::lively, 5);
  std::vector<DtmfTone> heard;
  size_t digits_read = 0;
  for (double t = 0; t < 300; t += 0.2) {
    Bytes status = rx.handle(frame(ADDR_RECEIVER, ADDR_CONTROLLER, {0x7F, 0x05}), t);
    twin.advance(t, heard);
    ASSERT_EQ(status.size(), 11u);
    EXPECT_EQ((status[6] & 0x10) != 0, twin.heard().squelch_open) << t;
    EXPECT_EQ((status[6] & 0x20) != 0, twin.heard().ctcss_tenths != 0) << t;
    EXPECT_EQ((status[6] & 0x40) != 0, twin.heard().nrz) << t;
    EXPECT_EQ((status[7] & 0x10) != 0, twin.heard().audio) << t;
    // This bit says a digit is waiting. One is read per poll, so digits that come close together
    // are fetched over several polls, in the order heard.
    if (status[6] & 0x02) {
      Bytes d = rx.handle(frame(ADDR_RECEIVER, ADDR_CONTROLLER, {0x7F, 0x08}), t);
      ASSERT_LT(digits_read, heard.size());
      EXPECT_EQ(d[6], to_bcd(heard[digits_read++].code)) << t;
    }
  }
  EXPECT_EQ(digits_read, heard.size()) << "every digit heard was read";
  EXPECT_GT(digits_read, 10u);
}

}  // namespace
}  // namespace qvx::sim
