// Stations as text: one station a line, in a stations file (--stations) and
// after "station add" on the control input.
//
//   FREQ_MHZ DBM [mode=NFM|WFM|AM] [tone=HZ | dcs=CODE | ltr=A,GG,HH,III,FF]
//                [dtmf=DIGITS] [on=SECONDS off=SECONDS | silent]
//
//   146.52 -62                      NFM, no signalling, always on the air
//   146.61 -70 tone=88.5 dtmf=1234 on=8 off=25
//   860.2375 -75 ltr=1,05,05,023,02 on=6 off=30
//   119.1 -82 mode=AM silent        on the air only when keyed up
//
// The frequency is in megahertz (up to six decimals) and one the receiver
// tunes; the strength in dBm, -119 to 0. At most one of tone=, dcs= (three
// octal digits) and ltr= (area, go-to, home, ID, free). dtmf= are the keys
// the station sends each time it keys up. on= and off= are the mean
// periods on and off the air, 0.1 s or more; without them a station is
// always on the air. In a file, a word that starts with '#' starts a comment (a '#'
// inside dtmf= is the key), and blank lines are skipped.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "sim/band.h"

namespace qvx::sim {

// The station that `words` describe; nullopt, and `why`, when they do not.
std::optional<BandStation> parse_station(const std::vector<std::string>& words, std::string& why);

// The stations of a whole file, read from `in`; nullopt, and in `why`
// "NAME:LINE: what is wrong", at the first bad line or a second station on
// a frequency.
std::optional<std::vector<BandStation>> read_stations(std::istream& in, const std::string& name,
                                                      std::string& why);

// The station as a line of a stations file, the mode always written.
std::string station_line(const BandStation& station);

// The built-in band of --scenario band, as a stations file.
extern const char* const BAND_SCENARIO;

}  // namespace qvx::sim
