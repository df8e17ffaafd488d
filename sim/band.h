// The band model: stations on their frequencies, each with the mode it is
// sent in, its strength, its signalling and its schedule, and what the
// receiver hears of them where it listens.
//
// On a station's own frequency, while the station is on the air, the
// squelch opens, whatever the strength and the squelch level (the squelch
// threshold is not modelled, as in the other scenarios), and the signal read
// is the station's strength. When the receiver's mode demodulates the
// station's (mode.h: either FM mode either FM station, AM only AM) there is
// audio, and the decoders report the station's CTCSS tone, its DCS code
// (with the DCS decoder) or its LTR data (with the LTR decoder), and hear
// the DTMF digits it sends as it keys up; in the other mode there is a
// carrier without audio and nothing to decode.
//
// A station on the air also leaks into the channels around it: its
// strength falls by LEAK_DB_PER_5KHZ for every 5 kHz away (in proportion
// in between, rounded to the weaker dB) and nothing reaches beyond
// LEAK_REACH_HZ, so a band scope sees a peak with skirts. A leak moves the
// signal read only: the squelch stays closed and nothing is decoded. Where
// several signals meet, the signal read is the strongest.
//
// Schedules: always on the air, silent until keyed, or on and off by turns,
// each period drawn between half and one and a half times its mean from a
// generator of the station's own, seeded by the run's seed and the
// station's frequency: a seed gives the same schedule, whatever else is in
// the band and however often it is looked at. Keying a station up or down
// holds it so (for a time, or until released) while its schedule runs on
// underneath.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sim/activity.h"
#include "sim/mode.h"

namespace qvx::sim {

constexpr int LEAK_DB_PER_5KHZ = 12;
constexpr uint32_t LEAK_REACH_HZ = 25'000;
// Strengths a station may have, in dBm: above the noise floor, up to 0 dBm.
constexpr int STATION_DBM_MIN = 1 - NOISE_FLOOR;
constexpr int STATION_DBM_MAX = 0;

enum class Schedule { always, periodic, silent };

struct BandStation {
  uint32_t hz = 0;
  Mode mode = Mode::NFM;
  int dbm = -60;
  int ctcss_tenths = 0;                   // 0: no tone
  int dcs_code = -1;                      // negative: no DCS code
  std::optional<std::array<int, 5>> ltr;  // area, go-to, home, ID, free
  std::vector<uint8_t> dtmf;              // DTMF codes (0..15) sent as it keys up
  Schedule schedule = Schedule::always;
  double on_s = 0;  // mean periods on and off the air, periodic only
  double off_s = 0;
};

// A station keying up at `time`.
struct KeyUp {
  double time;
  uint32_t hz;
};

class Band {
 public:
  static constexpr double NEVER = std::numeric_limits<double>::infinity();
  enum class Key { up, down, release };

  // `stations` on distinct frequencies; their schedules start at 0.
  Band(const std::vector<BandStation>& stations, uint32_t seed);

  // Adds a station whose schedule starts at `now`; false when a station
  // already holds its frequency.
  bool add(const BandStation& station, double now);
  // Runs the schedules up to `now`; the key-ups on the way are appended in
  // time order.
  void advance(double now, std::vector<KeyUp>& key_ups);
  // Keys the station on `hz` up or down for `for_s` seconds (NEVER: until
  // released), or releases it to its schedule, at `now` (advance() first).
  // nullopt when there is no station there; else whether it keyed up.
  std::optional<bool> key(uint32_t hz, Key key, double now, double for_s = NEVER);

  // What the receiver hears listening on `hz` in `mode`, with the NRZ
  // decoder on LTR (`ltr_decoder`) or DCS.
  Heard heard_at(uint32_t hz, Mode mode, bool ltr_decoder) const;
  const BandStation* station_at(uint32_t hz) const;
  bool on_air(uint32_t hz) const;
  size_t size() const { return stations_.size(); }

  // "146.52 MHz: NFM -62 dBm tone 88.5, on the air", "146.5325 MHz: no
  // station, leak -74 dBm from 146.52 MHz": for the trace.
  std::string describe_at(uint32_t hz) const;
  // Every station as a line of a stations file, "on"/"off" for whether it
  // is on the air, separated by " | ".
  std::string list() const;

 private:
  struct OnAir {
    BandStation station;
    std::mt19937 rng;
    bool scheduled = true;     // on the air by its schedule
    double toggle_at = NEVER;  // the schedule's next change
    std::optional<bool> held;  // keyed up or down by hand
    double held_until = NEVER;
    bool on_air() const { return held ? *held : scheduled; }
  };
  OnAir start(const BandStation& station, double now) const;
  static double period(OnAir& s, bool on);
  static void run(OnAir& s, double now, std::vector<KeyUp>& key_ups);
  const OnAir* find(uint32_t hz) const;
  void update_next_event();

  uint32_t seed_;
  std::vector<OnAir> stations_;  // by frequency
  double next_event_ = NEVER;
};

}  // namespace qvx::sim
