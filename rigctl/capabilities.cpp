#include "rigctl/capabilities.h"

#include <initializer_list>

#include "commands/band_plan.h"
#include "rigctl/memory_scan.h"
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
// vfo_ops comes first, from the operations offered.
const char* const TRAILER[] = {
    "ptt_type=0x0",   "targetable_vfo=0x0", "has_set_vfo=0",  "has_get_vfo=1",
    "has_set_freq=1", "has_get_freq=1",     "has_set_conf=0", "has_get_conf=0",
    "has_power2mW=0", "has_mW2power=0",     "rig_model=2",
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

const char* const OTHER_VFOS[] = {"VFOB", "VFOC", "SubA", "SubB", "MainA", "MainB", "Sub", "Main", "MEM"};

// Hamlib's frequency texts: "8.0000 kHz", "500.0 Hz".
void put_hamlib_hertz(Answer& out, int64_t hertz) {
  if (hertz < 1000) {
    put_int(out, hertz);
    put(out, ".0 Hz");
    return;
  }
  put_int(out, hertz / 1000);
  put_char(out, '.');
  char digits[4];
  int64_t rest = hertz % 1000 * 10;
  for (char& d : digits) {
    d = static_cast<char>('0' + rest / 1000);
    rest = rest % 1000 * 10;
  }
  put(out, digits, 4);
  put(out, " kHz");
}

void put_ranges_caps(Answer& out, bool cellular) {
  const Band* ranges = cellular ? FULL : WITHOUT_CELLULAR;
  int count = cellular ? 2 : 4;
  line(out, "TX ranges #1 for Quorvix:");
  line(out, "RX ranges #1 for Quorvix:");
  for (int i = 0; i < count; ++i) {
    put_char(out, '\t');
    put_int(out, ranges[i].bottom);
    put(out, " Hz - ");
    put_int(out, ranges[i].top);
    line(out, " Hz");
    put(out, "\t\tVFO list: ");
    line(out, VFO_LIST);
    put(out, "\t\tMode list: ");
    put_mode_list(out, true);
    put_char(out, '\n');
    line(out, "\t\tAntenna list: ANT1 ");
  }
  line(out, "TX ranges #1 status for Quorvix:\tOK (0)");
  line(out, "RX ranges #1 status for Quorvix:\tOK (0)");
}

void put_steps_and_filters(Answer& out) {
  line(out, "Tuning steps:");
  for (int64_t step : RASTER_STEPS) {
    put_char(out, '\t');
    put_hamlib_hertz(out, step);
    put(out, ":   \t");
    put_mode_list(out, true);
    put_char(out, '\n');
  }
  line(out, "Tuning steps status:\tOK (0)");
  line(out, "Filters:");
  for (const HamlibMode& m : MODES) {
    put_char(out, '\t');
    put_hamlib_hertz(out, m.passband);
    put(out, ":   \t");
    put(out, mode_name(m.mode));
    line(out, " ");
  }
  line(out, "Bandwidths:");
  put_bandwidths(out);
  put_char(out, '\n');
}

// The level ranges: AF and SQL in the 99 steps of 0.0-1.0, STRENGTH in dB
// over S9 from the weakest reading the receiver gives (-199 dBm) to the
// strongest (0 dBm).
void put_levels_caps(Answer& out, bool settable) {
  put(out, settable ? "Set level: " : "Get level: ");
  put(out, "AF(0..1/0.010101) SQL(0..1/0.010101) ");
  if (!settable) put(out, "STRENGTH(-126..73/1) ");
  put_char(out, '\n');
}

// "Can ..." lines: what the server does for a client, true to its table.
struct Can {
  const char* what;
  bool yes;
};
const Can CAN[] = {
    {"set Conf", false},
    {"get Conf", false},
    {"set Frequency", true},
    {"get Frequency", true},
    {"set Mode", true},
    {"get Mode", true},
    {"set VFO", false},
    {"get VFO", true},
    {"set PTT", false},
    {"get PTT", false},
    {"get DCD", true},
    {"set Repeater Duplex", false},
    {"get Repeater Duplex", false},
    {"set Repeater Offset", false},
    {"get Repeater Offset", false},
    {"set Split Freq", false},
    {"get Split Freq", false},
    {"set Split Mode", false},
    {"get Split Mode", false},
    {"set Split VFO", false},
    {"get Split VFO", true},
    {"set Tuning Step", true},
    {"get Tuning Step", true},
    {"set RIT", false},
    {"get RIT", false},
    {"set XIT", false},
    {"get XIT", false},
    {"set CTCSS", false},
    {"get CTCSS", true},
    {"set DCS", false},
    {"get DCS", true},
    {"set CTCSS Squelch", false},
    {"get CTCSS Squelch", true},
    {"set DCS Squelch", false},
    {"get DCS Squelch", true},
    {"set Power Stat", false},
    {"get Power Stat", true},
    {"Reset", false},
    {"get Ant", false},
    {"set Ant", false},
    {"set Transceive", false},
    {"get Transceive", false},
    {"set Func", true},
    {"get Func", true},
    {"set Level", true},
    {"get Level", true},
    {"set Param", false},
    {"get Param", false},
    {"send DTMF", false},
    {"recv DTMF", true},
    {"send Morse", false},
    {"send Voice", false},
    {"decode Events", false},
    {"set Bank", false},
    {"set Mem", true},
    {"get Mem", true},
    {"set Channel", false},
    {"get Channel", true},
    {"ctl Mem/VFO", true},
    {"Scan", true},
    {"get Info", true},
    {"get power2mW", false},
    {"get mW2power", false},
};

const char* const CAPS_HEAD[] = {
    "Backend status:\tStable",
    "Rig type:\tReceiver",
    "PTT type:\tNone",
    "DCD type:\tRig capable",
    "Port type:\tRS-232",
    "Write delay: 0mS, timeout 1000mS, 0 retry",
    "Post Write delay: 0mS",
    "Has targetable VFO: N",
    "Has async data support: N",
    "Announce: 0x0",
    "Max RIT: -0.0kHz/+0.0kHz",
    "Max XIT: -0.0kHz/+0.0kHz",
    "Max IF-SHIFT: -0.0kHz/+0.0kHz",
    "Preamp: None",
    "Attenuator: None",
    "AGC levels: ",
    "",
    "CTCSS: None",
    "DCS: None",
    "Get functions: MUTE ",
    "Set functions: MUTE ",
    "Extra functions:",
};

const char* const CAPS_LISTS[] = {
    "Extra levels:",
    "Get parameters: ",
    "Set parameters: ",
    "Extra parameters:",
};

}  // namespace

const char* model_name(const View& view) {
  return command_set_of(view.device == DEVICE_EMULATION ? DEVICE_EMULATION : DEVICE_NATIVE)->model;
}

VfoWord vfo_named(Token word) {
  if (same(word, VFO_NAME) || same(word, "currVFO")) return VfoWord::OURS;
  for (const char* other : OTHER_VFOS)
    if (same(word, other)) return VfoWord::OTHER;
  return VfoWord::UNKNOWN;
}

void put_bandwidths(Answer& out) {
  for (int i = 0; i < MODE_COUNT; ++i) {
    if (i > 0) put_char(out, '\n');
    put_char(out, '\t');
    put(out, mode_name(MODES[i].mode));
    put(out, "\tNormal: ");
    put_hamlib_hertz(out, MODES[i].passband);
    put(out, ",\tNarrow: 0.0 Hz,\tWide: 0.0 Hz");
  }
}

// rigctld's layout of a rig's capabilities, with what this receiver and
// this server do: the model as \get_info names it, the receive ranges of
// the band plan, the modes, levels and function the table offers, the
// current channel list as its memories, the scans and step operations, and a "Can" line for each of Hamlib's
// features.
void put_dump_caps(Answer& out, const View& view) {
  line(out, "Caps dump for model: 2");
  put(out, "Model name:\t");
  line(out, model_name(view));
  line(out, "Mfg name:\tQuorvix");
  line(out, "Backend version:\t" QVX_VERSION);
  line(out, "Backend copyright:\tMarrowfendlight, Inc.");
  for (const char* text : CAPS_HEAD) line(out, text);
  put_levels_caps(out, false);
  put_levels_caps(out, true);
  for (const char* text : CAPS_LISTS) line(out, text);
  put(out, "Mode list: ");
  put_mode_list(out, true);
  put_char(out, '\n');
  put(out, "VFO list: ");
  line(out, VFO_LIST);
  put(out, "VFO Ops: ");
  put_vfo_ops(out);
  put_char(out, '\n');
  put(out, "Scan Ops: ");
  put_scan_ops(out);
  put_char(out, '\n');
  line(out, "Number of banks:\t0");
  line(out, "Memory name desc size:\t0");
  line(out, "Memories:");
  put_memories(out);
  put_ranges_caps(out, view.cellular);
  put_steps_and_filters(out);
  line(out, "Has priv data:\tN");
  for (const char* has : {"Init", "Cleanup", "Open", "Close"}) {
    put(out, "Has ");
    put(out, has);
    line(out, ":\tY");
  }
  for (const Can& c : CAN) {
    put(out, "Can ");
    put(out, c.what);
    line(out, c.yes ? ":\tY" : ":\tN");
  }
  line(out, "");
  put(out, "Overall backend warnings: 0   ");
}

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

void put_mode_list(Answer& out, bool blank_after_each) {
  for (int i = 0; i < MODE_COUNT; ++i) {
    if (i > 0 && !blank_after_each) put_char(out, ' ');
    put(out, mode_name(MODES[i].mode));
    if (blank_after_each) put_char(out, ' ');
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
  put(out, "vfo_ops=");
  put_hex(out, vfo_op_bits());
  put_char(out, '\n');
  for (const char* entry : TRAILER) line(out, entry);
  put(out, "done");
}

}  // namespace qvx::rigctl
