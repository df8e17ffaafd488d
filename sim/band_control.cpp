// Control commands of the band model: stations added, keyed and listed
// while the simulator runs.
#include "sim/engine.h"
#include "sim/station_file.h"
#include "sim/words.h"

namespace qvx::sim {

namespace {

Answer error(const std::string& why) { return {"error: " + why}; }

std::optional<Band::Key> key_word(const std::string& w) {
  if (w == "on") return Band::Key::up;
  if (w == "off") return Band::Key::down;
  if (w == "auto") return Band::Key::release;
  return std::nullopt;
}

}  // namespace

// `w` must hold at least the command word, which is read before the length is looked at. A first
// word other than "station" is parsed as the key command.
Answer Engine::band_control(const std::vector<std::string>& w, double now) {
  Band* band = receiver_.band();
  if (!band) return error(w[0] + ": no band model here (start with --scenario band or --stations FILE)");
  const size_t n = w.size();
  if (w[0] == "station" && n == 2 && w[1] == "list")
    return {"stations " + std::to_string(band->size()) + (band->size() ? ": " + band->list() : "")};
  if (w[0] == "station" && n >= 2 && w[1] == "add") {
    std::string why;
    auto station = parse_station(std::vector<std::string>(w.begin() + 2, w.end()), why);
    if (!station) return error("station add: " + why);
    // A duplicate frequency is refused and leaves the station already there unchanged.
    if (!band->add(*station, now))
      return error("station add: a station on " + megahertz_text(station->hz) + " MHz already");
    return {"ok"};
  }
  if (w[0] == "station") return error("usage: station add FREQ_MHZ DBM [SETTINGS], or station list");

  // The word count guards the indexing; a short command leaves both values empty and ends in the
  // usage error.
  auto hz = n >= 3 ? megahertz(w[1]) : std::nullopt;
  auto key = n >= 3 ? key_word(w[2]) : std::nullopt;
  // Without a fourth word the hold lasts until released.
  auto for_s = n == 4 ? seconds(w[3]) : std::optional<double>(Band::NEVER);
  // The negated comparison turns away NaN as well as zero and negative times.
  if (!hz || !key || n > 4 || !for_s || !(*for_s > 0) || (*key == Band::Key::release && n == 4))
    return error("usage: key FREQ_MHZ on|off [SECONDS], or key FREQ_MHZ auto");
  // The range test has to come before the cast, which would wrap a larger value onto some other
  // frequency.
  if (*hz > UINT32_MAX || !receiver_.key_station(static_cast<uint32_t>(*hz), *key, *for_s))
    return error("key: no station on " + w[1] + " MHz");
  return {"ok"};
}

}  // namespace qvx::sim
