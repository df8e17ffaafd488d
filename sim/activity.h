// What the receiver hears: a schedule of transmissions on the tuned channel.
//
// In the lively scenario the channel alternates between silence and
// transmissions of a few seconds, now and then a short key-up of a second or
// so. The transmissions come from a handful of stations that keep their own
// signalling and about their own strength, as the users of a channel do, so
// that the same tone or code comes back. A transmission opens the squelch,
// carries a signal whose strength wanders, usually modulation, and often
// signalling: a CTCSS tone, or NRZ data (a DCS code, or LTR trunking data,
// whichever the decoder is set to), which the decoders report a moment after
// the squelch opens, and groups of DTMF digits with pauses of more than two
// seconds between the groups; some stations send their own number (an ANI)
// first as they key up. Everything is drawn from one generator seeded
// at start, event by event, so a seed gives the same schedule however often
// the schedule is looked at. The quiet scenario hears nothing.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace qvx::sim {

enum class Scenario { quiet, lively };

// Signal strength is kept as the receiver reports it: the dBm value without
// its minus sign, 120 for -120 dBm (the noise floor) up to 40 for -40 dBm.
constexpr int NOISE_FLOOR = 120;

struct Heard {
  bool squelch_open = false;
  int signal = NOISE_FLOOR;
  bool audio = false;           // modulation present
  int ctcss_tenths = 0;         // 885 for 88.5 Hz; 0 when no tone
  bool nrz = false;             // NRZ data present
  int dcs_code = 0;             // three digits, 23 for 023
  std::array<int, 5> ltr = {};  // area, go-to, home, ID, free
};

struct DtmfTone {
  double time;
  uint8_t code;  // 0..9, 10..13 A..D, 14 '*', 15 '#'
};

// A user of the channel: its signalling and its usual strength.
struct Station {
  int ctcss_tenths = 0;
  bool nrz = false;
  int dcs_code = 0;
  std::array<int, 5> ltr = {};
  int signal = NOISE_FLOOR;
  std::vector<uint8_t> ani;  // DTMF digits it sends as it keys up; may be none
};

class Activity {
 public:
  static constexpr int STATIONS = 6;

  Activity(Scenario scenario, uint32_t seed);

  // Runs the schedule up to `now`; DTMF digits heard on the way are appended.
  void advance(double now, std::vector<DtmfTone>& digits);
  const Heard& heard() const { return heard_; }

 private:
  double uniform(double lo, double hi);
  int pick(int lo, int hi);
  Station make_station(int kind);  // 0 a tone, 1 NRZ data, 2 neither
  void begin_transmission(double t);
  void lock_decoders();
  void end_transmission(double t);
  void step_signal(double t);
  void send_digit(double t, std::vector<DtmfTone>& digits);

  Scenario scenario_;
  std::mt19937 rng_;
  Heard heard_;
  std::array<Station, STATIONS> stations_;
  const Station* talking_ = nullptr;
  double toggle_at_;
  double lock_at_;
  double step_at_;
  double digit_at_;
  int digits_left_ = 0;
  std::vector<uint8_t> group_;  // digits of the group under way, when fixed
};

}  // namespace qvx::sim
