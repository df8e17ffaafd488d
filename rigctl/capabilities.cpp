#include "rigctl/capabilities.h"

#include <initializer_list>

#include "commands/band_plan.h"
#include "state/receiver.h"
#include "state/words.h"

namespace qvx::rigctl {

const HamlibMode MODES[MODE_COUNT] = {
    {MODE_AM, 0x1, 8000},
    {MODE_NFM, 0x20, 15000},
    {MODE_WFM, 0x40, 230000},
};

namespace {

constexpr uint64_t ALL_MODES = 0x1 | 0x20 | 0x40;
constexpr uint64_t VFO_A = 0x1;

struct LevelName {
  const char* name;
  uint64_t bit;
  bool settable;
};
const LevelName LEVELS[] = {
    {"AF", LEVEL_AF, true},
    {"SQL", LEVEL_SQL, true},
    {"STRENGTH", LEVEL_STRENGTH, false},
};

// Receive ranges in hertz, from the band plan. Without the cellular option
// the receiver skips the two cellular bands; the bounds are those the
// frequency editor takes.
const Band FULL[] = {LOW_BAND, HIGH_BAND};
const Band WITHOUT_CELLULAR[] = {LOW_BAND,
                                 {HIGH_BAND.bottom, CELLULAR_BANDS[0].bottom},
                                 {CELLULAR_BANDS[0].top, CELLULAR_BANDS[1].bottom},
                                 {CELLULAR_BANDS[1].top, HIGH_BAND.top}};

// After the fixed part: Hamlib's named capabilities. No VFO switching is
// offered, so clients do not try to select a second VFO.
const char* const TRAILER[] = {
    "vfo_ops=0x0",    "ptt_type=0x0",   "targetable_vfo=0x0", "has_set_vfo=0",
    "has_get_vfo=1",  "has_set_freq=1", "has_get_freq=1",     "has_set_conf=0",
    "has_get_conf=0", "has_power2mW=0", "has_mW2power=0",     "rig_model=2",
};

void line(Answer& out, const char* text) {
  put(out, text);
  put_char(out, '\n');
}

void put_hertz(Answer& out, int64_t hertz) {
  put_int(out, hertz);
  put(out, ".000000");
}

template <int N>
void put_ranges(Answer& out, const Band (&ranges)[N]) {
  for (const Band& r : ranges) {
    put_hertz(out, r.bottom);
    put_char(out, ' ');
    put_hertz(out, r.top);
    put_char(out, ' ');
    put_hex(out, ALL_MODES);
    put(out, " -1 -1 ");
    put_hex(out, VFO_A);
    line(out, " 0x0");
  }
}

uint64_t level_bits(bool settable) {
  uint64_t bits = 0;
  for (const LevelName& l : LEVELS)
    if (l.settable || !settable) bits |= l.bit;
  return bits;
}

}  // namespace

const HamlibMode* mode_named(Token name) {
  for (const HamlibMode& m : MODES)
    if (same(name, mode_name(m.mode))) return &m;
  return nullptr;
}

const HamlibMode* mode_of(int mode) {
  for (const HamlibMode& m : MODES)
    if (m.mode == mode) return &m;
  return nullptr;
}

void put_mode_list(Answer& out) {
  for (const HamlibMode& m : MODES) {
    put(out, mode_name(m.mode));
    put_char(out, ' ');
  }
}

void put_level_list(Answer& out, bool settable) {
  for (const LevelName& l : LEVELS) {
    if (settable && !l.settable) continue;
    put(out, l.name);
    put_char(out, ' ');
  }
}

// Protocol version 1: version, model, ITU region; receive ranges and
// (none) transmit ranges, each list ended by a line of zeros; tuning steps
// and filters as "modes value" ended by "0 0"; maximum RIT, XIT and IF
// shift; announcements; preamplifier and attenuator lists; the get and set
// masks of functions, levels and parameters; then key=value lines to "done".
void put_dump_state(Answer& out, bool cellular) {
  line(out, "1");
  line(out, "2");
  line(out, "0");
  if (cellular) {
    put_ranges(out, FULL);
  } else {
    put_ranges(out, WITHOUT_CELLULAR);
  }
  line(out, "0 0 0 0 0 0 0");
  line(out, "0 0 0 0 0 0 0");
  // Tuning steps: the two rasters the receiver tunes on.
  for (int64_t step : RASTER_STEPS) {
    put_hex(out, ALL_MODES);
    put_char(out, ' ');
    put_int(out, step);
    put_char(out, '\n');
  }
  line(out, "0 0");
  for (const HamlibMode& m : MODES) {
    put_hex(out, m.bit);
    put_char(out, ' ');
    put_int(out, m.passband);
    put_char(out, '\n');
  }
  line(out, "0 0");
  for (const char* none : {"0", "0", "0", "0", "", ""}) line(out, none);
  for (uint64_t mask :
       {FUNC_MUTE, FUNC_MUTE, level_bits(false), level_bits(true), uint64_t{0}, uint64_t{0}}) {
    put_hex(out, mask);
    put_char(out, '\n');
  }
  for (const char* entry : TRAILER) line(out, entry);
  put(out, "done");
}

}  // namespace qvx::rigctl
