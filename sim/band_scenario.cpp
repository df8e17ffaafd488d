// The built-in band of --scenario band: a few bands with stations lively
// enough that a scan soon stops, quiet enough that most channels are quiet
// at any moment (about two of the scheduled stations on the air at a time,
// besides the two that never stop). Several sit on the demonstration
// memory channels.
#include "sim/station_file.h"

namespace qvx::sim {

const char* const BAND_SCENARIO = R"(
# 2 m amateur simplex and repeaters: with and without tones and codes
146.52 -62 on=6 off=40
146.55 -85 tone=100.0 on=5 off=30
146.58 -95 dcs=023 on=4 off=50
146.61 -70 tone=88.5 dtmf=1234 on=8 off=35
146.94 -55 tone=146.2 on=10 off=50
# VHF public service, with a unit number sent as it keys up
155.16 -78 dcs=754 dtmf=512 on=5 off=30
# A weather broadcast: a continuous carrier
162.55 -68
# FM broadcast
98.1 -45 mode=WFM
# Airband, AM: a tower and an approach frequency
119.1 -82 mode=AM on=3 off=15
127.85 -88 mode=AM on=4 off=25
# UHF business
453.25 -90 dcs=411 on=3 off=40
460.125 -80 tone=123.0 on=4 off=35
# An LTR trunked site: five repeaters, each naming itself as go-to
856.2375 -72 ltr=1,01,01,023,03 on=6 off=30
857.2375 -76 ltr=1,02,02,107,03 on=5 off=35
858.2375 -81 ltr=1,03,03,045,04 on=4 off=40
859.2375 -79 ltr=1,04,04,201,05 on=5 off=45
860.2375 -84 ltr=1,05,05,150,01 on=3 off=50
)";

}  // namespace qvx::sim
