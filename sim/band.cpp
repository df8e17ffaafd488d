/*
 * Keeps the stations sorted by frequency and runs each one's schedule and manual hold as timed
 * events. advance() carries the schedules forward and reports key-ups, key() lays a hold over a
 * schedule, and heard_at() works out a reading from whatever is on the air. The lookups take no
 * time argument, so they describe the state the last change left. next_event_ is the earliest
 * change pending in the band and lets advance() return at once, so code that alters toggle_at or
 * held_until has to bring it up to date.
 */
#include "sim/band.h"

#include <algorithm>
#include <cstdio>

#include "sim/station_file.h"
#include "sim/words.h"

namespace qvx::sim {

namespace {

uint32_t distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// The level a station reaches `away` hertz from its frequency, as the
// receiver reports levels (dBm without the minus sign); nullopt beyond the
// leak's reach.
std::optional<int> level_at(const BandStation& s, uint32_t away) {
  if (away > LEAK_REACH_HZ) return std::nullopt;
  // At 6,000 Hz away this is (72,000 + 4,999) / 5,000 = 15 dB, up from 14.4, so a -60 dBm station
  // reads 75.
  const uint64_t fall = (uint64_t{away} * LEAK_DB_PER_5KHZ + 4'999) / 5'000;  // rounded to the weaker
  return std::min<int>(-s.dbm + static_cast<int>(fall), NOISE_FLOOR);
}

std::string tone_text(int tenths) { return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10); }

std::string dcs_text(int code) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", code);
  return digits;
}

}  // namespace

Band::Band(const std::vector<BandStation>& stations, uint32_t seed) : seed_(seed) {
  for (const auto& s : stations) add(s, 0);
}

// The order and number of draws are part of the schedule: one more or one fewer changes what a
// given seed produces.
Band::OnAir Band::start(const BandStation& station, double now) const {
  // The station's own generator: its schedule depends on nothing else in the band.
  std::seed_seq seq{seed_, station.hz};
  OnAir s;
  s.station = station;
  s.rng.seed(seq);
  // An always or silent station keeps toggle_at at NEVER, so only a hold can change it.
  s.scheduled = station.schedule != Schedule::silent;
  if (station.schedule == Schedule::periodic) {
    // Met at a random point of its cycle: on the air for its share of the time.
    const double share = station.on_s / (station.on_s + station.off_s);
    s.scheduled = std::uniform_real_distribution<double>(0, 1)(s.rng) < share;
    s.toggle_at = now + std::uniform_real_distribution<double>(0, 1)(s.rng) * period(s, s.scheduled);
  }
  return s;
}

double Band::period(OnAir& s, bool on) {
  const double mean = on ? s.station.on_s : s.station.off_s;
  return std::uniform_real_distribution<double>(0.5 * mean, 1.5 * mean)(s.rng);
}

bool Band::add(const BandStation& station, double now) {
  auto at = std::lower_bound(stations_.begin(), stations_.end(), station.hz,
                             [](const OnAir& s, uint32_t hz) { return s.station.hz < hz; });
  if (at != stations_.end() && at->station.hz == station.hz) return false;
  // Inserting at the lower bound keeps the order that the binary searches rely on. It may also
  // move the stored stations, so a pointer from station_at() must not be kept across an add().
  next_event_ = std::min(next_event_, stations_.insert(at, start(station, now))->toggle_at);
  return true;
}

void Band::run(OnAir& s, double now, std::vector<KeyUp>& key_ups) {
  // One call may cover several changes. With nothing pending both times are infinite and the loop
  // ends at once.
  for (;;) {
    const double t = std::min(s.toggle_at, s.held_until);
    if (t > now) return;
    const bool was = s.on_air();
    // On a tie the hold ends first, and the schedule's change follows on the next pass with the
    // same t.
    if (t == s.held_until) {
      s.held.reset();
      s.held_until = NEVER;
    } else {
      s.scheduled = !s.scheduled;
      // Counted from the change itself, not from `now`, so the schedule does not depend on how
      // often it is run.
      s.toggle_at = t + period(s, s.scheduled);
    }
    // A schedule change under a hold leaves on_air() as it was and reports nothing; a hold-down
    // that ends while the schedule is on counts as a key-up.
    if (!was && s.on_air()) key_ups.push_back({t, s.station.hz});
  }
}

void Band::advance(double now, std::vector<KeyUp>& key_ups) {
  // Most calls come between two changes: one comparison.
  if (now < next_event_) return;
  // Entries the caller already had stay in front, outside the sort.
  const size_t first = key_ups.size();
  for (auto& s : stations_) run(s, now, key_ups);
  std::stable_sort(key_ups.begin() + static_cast<long>(first), key_ups.end(),
                   [](const KeyUp& a, const KeyUp& b) { return a.time < b.time; });
  update_next_event();
}

void Band::update_next_event() {
  next_event_ = NEVER;
  for (const auto& s : stations_) next_event_ = std::min({next_event_, s.toggle_at, s.held_until});
}

std::optional<bool> Band::key(uint32_t hz, Key key, double now, double for_s) {
  auto s =
      std::find_if(stations_.begin(), stations_.end(), [&](const OnAir& o) { return o.station.hz == hz; });
  if (s == stations_.end()) return std::nullopt;
  // Read before the hold changes, so keying up a station already on the air returns false. The
  // key-up is told only by the return value, not through advance()'s list.
  const bool was = s->on_air();
  if (key == Key::release) {
    s->held.reset();
    s->held_until = NEVER;
  } else {
    s->held = key == Key::up;
    s->held_until = now + for_s;
  }
  update_next_event();
  return !was && s->on_air();
}

const Band::OnAir* Band::find(uint32_t hz) const {
  auto at = std::lower_bound(stations_.begin(), stations_.end(), hz,
                             [](const OnAir& s, uint32_t f) { return s.station.hz < f; });
  return at != stations_.end() && at->station.hz == hz ? &*at : nullptr;
}

const BandStation* Band::station_at(uint32_t hz) const {
  const OnAir* s = find(hz);
  return s ? &s->station : nullptr;
}

bool Band::on_air(uint32_t hz) const {
  const OnAir* s = find(hz);
  return s && s->on_air();
}

Heard Band::heard_at(uint32_t hz, Mode mode, bool ltr_decoder) const {
  Heard h;
  // Near zero the unsigned subtraction would wrap and the search would start past every station.
  const uint32_t from = hz > LEAK_REACH_HZ ? hz - LEAK_REACH_HZ : 0;
  auto at = std::lower_bound(stations_.begin(), stations_.end(), from,
                             [](const OnAir& s, uint32_t f) { return s.station.hz < f; });
  // The window is exactly the leak's reach, so level_at() has a value for each station in it. The
  // smaller number is the stronger signal, hence the minimum.
  for (; at != stations_.end() && at->station.hz <= hz + LEAK_REACH_HZ; ++at)
    if (at->on_air()) h.signal = std::min(h.signal, *level_at(at->station, distance(at->station.hz, hz)));
  const OnAir* own = find(hz);
  if (!own || !own->on_air()) return h;
  const BandStation& s = own->station;
  h.squelch_open = true;
  h.audio = demodulates(mode, s.mode);
  // The other kind of carrier still gives an open squelch and a strength, with the decoder fields
  // left at their defaults.
  if (!h.audio) return h;
  h.ctcss_tenths = s.ctcss_tenths;
  if (!ltr_decoder && s.dcs_code >= 0) {
    h.nrz = true;
    h.dcs_code = s.dcs_code;
  }
  if (ltr_decoder && s.ltr) {
    h.nrz = true;
    h.ltr = *s.ltr;
  }
  return h;
}

std::string Band::describe_at(uint32_t hz) const {
  std::string text = megahertz_text(hz) + " MHz: ";
  if (const OnAir* own = find(hz)) {
    const BandStation& s = own->station;
    text += std::string(mode_name(s.mode)) + " " + std::to_string(s.dbm) + " dBm";
    if (s.ctcss_tenths) text += " tone " + tone_text(s.ctcss_tenths);
    if (s.dcs_code >= 0) text += " DCS " + dcs_text(s.dcs_code);
    if (s.ltr) text += " LTR";
    return text + (own->on_air() ? ", on the air" : ", off the air");
  }
  text += "no station";
  // The strongest leak, as heard_at() takes it.
  const OnAir* loudest = nullptr;
  // Starting at the floor with a strict comparison leaves out a leak that has faded into it: -60
  // dBm at 25 kHz falls 60 dB to 120 and is not named.
  int level = NOISE_FLOOR;
  for (const auto& s : stations_) {
    auto l = s.on_air() ? level_at(s.station, distance(s.station.hz, hz)) : std::nullopt;
    if (l && *l < level) {
      level = *l;
      loudest = &s;
    }
  }
  if (loudest)
    text += ", leak -" + std::to_string(level) + " dBm from " + megahertz_text(loudest->station.hz) + " MHz";
  return text;
}

std::string Band::list() const {
  std::string text;
  for (const auto& s : stations_) {
    if (!text.empty()) text += " | ";
    text += station_line(s.station) + (s.on_air() ? " (on)" : " (off)");
  }
  return text;
}

}  // namespace qvx::sim
