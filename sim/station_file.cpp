/*
 * Turns station text into BandStation values and back into text. read_stations() splits the input
 * into lines and words and hands each line to parse_station(), which reads the carrier first, then
 * the settings one by one, and checks last how they combine. An empty error text means success at
 * each step, and the first step that fills it ends the parse. station_line() goes the other way
 * and writes the same words that parse_station() takes.
 */
#include "sim/station_file.h"

#include <algorithm>
#include <cstdio>

#include "sim/receiver.h"
#include "sim/words.h"

namespace qvx::sim {

namespace {

// The order must match the codes dtmf_code() returns, because station_line() uses a code as the
// index here: 10 is 'A', 14 is '*', 15 is '#'.
constexpr const char* DTMF_KEYS = "0123456789ABCD*#";

// The octal digits are kept as they read in decimal, not converted: "023" gives 23, and
// station_line() pads it back to "023". The length and digit checks come first, so std::stoi
// cannot throw.
std::optional<int> dcs_code(const std::string& w) {
  if (w.empty() || w.size() > 3 || w.find_first_not_of("01234567") != std::string::npos) return std::nullopt;
  return std::stoi(w);
}

std::optional<std::array<int, 5>> ltr_data(const std::string& w) {
  static constexpr long LIMITS[] = {9, 99, 99, 999, 99};
  std::array<int, 5> ltr{};
  size_t from = 0;
  for (size_t i = 0; i < ltr.size(); ++i) {
    // The last field runs to the end of the word, so a sixth value leaves a comma inside it and
    // integer() refuses it. "1,05,05,023,02" gives 1, 5, 5, 23, 2.
    size_t comma = i + 1 < ltr.size() ? w.find(',', from) : w.size();
    if (comma == std::string::npos) return std::nullopt;
    auto v = integer(w.substr(from, comma - from), 0, LIMITS[i]);
    if (!v) return std::nullopt;
    ltr[i] = static_cast<int>(*v);
    from = comma + 1;
  }
  return ltr;
}

std::optional<std::vector<uint8_t>> dtmf_keys(const std::string& w) {
  std::vector<uint8_t> codes;
  for (char c : w) {
    int code = dtmf_code(c);
    if (code < 0) return std::nullopt;
    codes.push_back(static_cast<uint8_t>(code));
  }
  if (codes.empty()) return std::nullopt;
  return codes;
}

// Shorter periods would have the schedule, not the line, keep the simulator busy.
constexpr double SHORTEST_MEAN_S = 0.1;

// An accepted period is at least 0.1, which lets parse_station() take a value above 0 to mean that
// on= or off= was given.
std::optional<double> mean_period(const std::string& w) {
  auto s = seconds(w);
  return s && *s >= SHORTEST_MEAN_S ? s : std::nullopt;
}

// One key=value word into the station; "" when taken, else what is wrong.
std::string take_setting(const std::string& key, const std::string& value, BandStation& s) {
  const std::string word = key + "=" + value;
  if (key == "mode") {
    auto mode = parse_mode(value);
    if (!mode) return word + ": the mode is NFM, WFM or AM";
    s.mode = *mode;
  } else if (key == "tone") {
    auto tenths = tone_tenths(value);
    if (!tenths) return word + ": a CTCSS tone in hertz, e.g. tone=88.5";
    s.ctcss_tenths = *tenths;
  } else if (key == "dcs") {
    auto code = dcs_code(value);
    if (!code) return word + ": a DCS code of three octal digits, e.g. dcs=023";
    s.dcs_code = *code;
  } else if (key == "ltr") {
    s.ltr = ltr_data(value);
    if (!s.ltr) return word + ": LTR area,go-to,home,ID,free, e.g. ltr=1,01,01,023,03";
  } else if (key == "dtmf") {
    auto codes = dtmf_keys(value);
    if (!codes) return word + ": DTMF keys 0-9, A-D, * and #";
    s.dtmf = *codes;
  } else if (key == "on" || key == "off") {
    auto mean = mean_period(value);
    if (!mean) return word + ": a mean period in seconds, 0.1 or more, e.g. " + key + "=10";
    (key == "on" ? s.on_s : s.off_s) = *mean;
  } else {
    return word + ": not a station setting (mode, tone, dcs, ltr, dtmf, on, off)";
  }
  return "";
}

// The frequency and the strength that every station line starts with.
std::string take_carrier(const std::vector<std::string>& words, BandStation& s) {
  if (words.size() < 2) return "a station is FREQ_MHZ DBM [SETTINGS], e.g. 146.52 -60 tone=88.5";
  auto hz = megahertz(words[0]);
  // Asked with cellular coverage on, so a station at 830 MHz is accepted here even though a
  // receiver without that coverage will not tune to it.
  if (!hz || !tunable(*hz, true))
    return words[0] +
           ": not a frequency in MHz that the receiver tunes (25-520 or 760-1300 MHz, on a 5 or "
           "12.5 kHz raster)";
  auto dbm = integer(words[1], STATION_DBM_MIN, STATION_DBM_MAX);
  if (!dbm) return words[1] + ": the strength in dBm, -119 to 0";
  s.hz = static_cast<uint32_t>(*hz);  // at most 1.3 GHz: tunable() says so
  s.dbm = static_cast<int>(*dbm);
  return "";
}

}  // namespace

std::optional<BandStation> parse_station(const std::vector<std::string>& words, std::string& why) {
  BandStation s;
  // Assigned on every call, so a text left over from an earlier one is gone; read_stations()
  // relies on this when it tests `why` after each line.
  why = take_carrier(words, s);
  if (!why.empty()) return std::nullopt;
  std::vector<std::string> seen;
  bool silent = false;
  for (size_t i = 2; i < words.size(); ++i) {
    const std::string& w = words[i];
    const size_t eq = w.find('=');
    if (w != "silent" && eq == std::string::npos) {
      why = w + ": not a setting (KEY=VALUE, or silent)";
      return std::nullopt;
    }
    // Only the bare word sets the flag. "silent=1" has the key "silent" too, but goes to
    // take_setting(), which refuses it as no setting.
    const std::string key = w == "silent" ? w : w.substr(0, eq);
    // A repeated key is refused rather than letting the later value win.
    for (const auto& k : seen)
      if (k == key) {
        why = key + " given twice";
        return std::nullopt;
      }
    seen.push_back(key);
    if (w == "silent")
      silent = true;
    else
      why = take_setting(key, w.substr(eq + 1), s);
    if (!why.empty()) return std::nullopt;
  }
  // "Not given" is 0 for a tone but negative for DCS, since "000" passes dcs_code() as code 0.
  const int signalling = (s.ctcss_tenths ? 1 : 0) + (s.dcs_code >= 0 ? 1 : 0) + (s.ltr ? 1 : 0);
  if (signalling > 1) why = "one of tone=, dcs= and ltr=, not more";
  // These checks overwrite one another, so when several fail the last message is the one reported:
  // "silent on=5" gets the one about silent.
  if ((s.on_s > 0) != (s.off_s > 0)) why = "on= and off= go together";
  if (silent && s.on_s > 0) why = "silent or on= and off=, not both";
  if (!why.empty()) return std::nullopt;
  s.schedule = silent ? Schedule::silent : s.on_s > 0 ? Schedule::periodic : Schedule::always;
  return s;
}

std::optional<std::vector<BandStation>> read_stations(std::istream& in, const std::string& name,
                                                      std::string& why) {
  std::vector<BandStation> stations;
  std::vector<int> line_of;  // the line each station came from
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    // Counted before blank and comment lines are skipped, so the number in a message is the line's
    // place in the file.
    ++number;
    auto words = split_words(line);
    // A word that starts with '#' starts a comment; '#' inside a word is a DTMF key.
    words.erase(std::find_if(words.begin(), words.end(), [](const std::string& w) { return w[0] == '#'; }),
                words.end());
    if (words.empty()) continue;
    auto station = parse_station(words, why);
    // Compares hertz, not text, so "146.52" and "146.520" clash. Stored frequencies are all
    // different, so at most one entry can match. Testing `station` first keeps a failed parse from
    // being dereferenced.
    for (size_t i = 0; station && i < stations.size(); ++i)
      if (stations[i].hz == station->hz)
        why = "a station on " + megahertz_text(station->hz) + " MHz already, on line " +
              std::to_string(line_of[i]);
    if (!station || !why.empty()) {
      why = name + ":" + std::to_string(number) + ": " + why;
      return std::nullopt;
    }
    stations.push_back(*station);
    line_of.push_back(number);
  }
  // std::getline ends the loop at the end of the input and on a read error alike; without this
  // test a list cut short would pass as whole. An empty input is no error and gives an empty list.
  if (in.bad()) {
    why = name + ": cannot be read";
    return std::nullopt;
  }
  return stations;
}

std::string station_line(const BandStation& s) {
  std::string line = megahertz_text(s.hz) + " " + std::to_string(s.dbm) + " mode=" + mode_name(s.mode);
  if (s.ctcss_tenths)
    line += " tone=" + std::to_string(s.ctcss_tenths / 10) + "." + std::to_string(s.ctcss_tenths % 10);
  if (s.dcs_code >= 0) {
    char code[16];
    std::snprintf(code, sizeof code, "%03d", s.dcs_code);
    line += std::string(" dcs=") + code;
  }
  if (s.ltr) {
    const auto& l = *s.ltr;
    char data[64];
    // Pads each field to the width of its largest value, so 1, 5, 5, 23, 2 becomes
    // "1,05,05,023,02".
    std::snprintf(data, sizeof data, "%d,%02d,%02d,%03d,%02d", l[0], l[1], l[2], l[3], l[4]);
    line += std::string(" ltr=") + data;
  }
  if (!s.dtmf.empty()) {
    line += " dtmf=";
    // The mask keeps the index within the sixteen keys whatever the byte holds.
    for (uint8_t code : s.dtmf) line += DTMF_KEYS[code & 0x0F];
  }
  if (s.schedule == Schedule::silent) line += " silent";
  if (s.schedule == Schedule::periodic) {
    char periods[64];
    std::snprintf(periods, sizeof periods, " on=%g off=%g", s.on_s, s.off_s);
    line += periods;
  }
  return line;
}

}  // namespace qvx::sim
