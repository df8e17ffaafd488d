// Hamlib's memory, scan, VFO operation and tuning step commands: the
// program's channel lists are the receiver's memory, its own scanner the
// receiver's scan. Arguments are checked when the line comes in; what
// tunes the receiver or starts a scan runs at an exchange boundary, through
// the change queue, as the other changes do.
#include "rigctl/memory_scan.h"

#include <cstdio>

#include "commands/commands.h"
#include "control/control.h"
#include "control/memory.h"
#include "control/step_tuning.h"
#include "rigctl/capabilities.h"
#include "state/receiver.h"
#include "state/session.h"
#include "state/words.h"

namespace qvx::rigctl {
namespace {

// The scan functions and VFO operations Hamlib names, in its order, and
// what each is here: a scan of the channel lists (MEM), of the --search
// range (PROG), a priority watch (PRIO), the end of the scan (STOP); a
// tuning step up or down. The others are Hamlib's, not this receiver's.
constexpr bool NOT_OURS = false, OURS = true;
struct Word {
  const char* name;
  bool ours;
  int value;     // a ScanAsk, or a direction
  uint64_t bit;  // Hamlib's bit of a VFO operation
};
constexpr Word SCAN_FUNCTIONS[] = {
    {"MEM", OURS, static_cast<int>(ScanAsk::lists), 0},
    {"SLCT", NOT_OURS, 0, 0},
    {"PRIO", OURS, static_cast<int>(ScanAsk::priority), 0},
    {"PROG", OURS, static_cast<int>(ScanAsk::search), 0},
    {"DELTA", NOT_OURS, 0, 0},
    {"VFO", NOT_OURS, 0, 0},
    {"PLT", NOT_OURS, 0, 0},
    {"STOP", OURS, static_cast<int>(ScanAsk::stop), 0},
};
constexpr Word VFO_OPS[] = {
    {"CPY", NOT_OURS, 0, 0x1},       {"XCHG", NOT_OURS, 0, 0x2},     {"FROM_VFO", NOT_OURS, 0, 0x4},
    {"TO_VFO", NOT_OURS, 0, 0x8},    {"MCL", NOT_OURS, 0, 0x10},     {"UP", OURS, +1, 0x20},
    {"DOWN", OURS, -1, 0x40},        {"BAND_UP", NOT_OURS, 0, 0x80}, {"BAND_DOWN", NOT_OURS, 0, 0x100},
    {"LEFT", NOT_OURS, 0, 0x200},    {"RIGHT", NOT_OURS, 0, 0x400},  {"TUNE", NOT_OURS, 0, 0x800},
    {"TOGGLE", NOT_OURS, 0, 0x1000},
};

template <int N>
const Word* find_word(const Word (&words)[N], Token name) {
  for (const Word& w : words)
    if (same(name, w.name)) return &w;
  return nullptr;
}

template <int N>
void put_ours(Answer& out, const Word (&words)[N]) {
  for (const Word& w : words)
    if (w.ours) {
      put(out, w.name);
      put_char(out, ' ');
    }
}

// A "?" list: a line of its own, then the report.
template <int N>
void list(Reply& reply, const Word (&words)[N]) {
  begin_line(reply, nullptr);
  put_ours(reply.out, words);
  end_line(reply);
}

// A channel number of the current list: false, as rigctld answers a
// channel out of its range (RPRT -1), when there is none such.
bool listed_channel(Token text, MemoryChannel* ch) {
  int64_t n;
  if (!parse_decimal(text, 0, true, &n) || n < 0 || n > INT32_MAX) return false;
  return memory().channel && memory().channel(static_cast<int32_t>(n), ch);
}

// Hertz as rigctld writes them in a channel: in the largest unit the value
// reaches, to a tenth of a hertz ("146.5200000 MHz", "15.0000 kHz",
// "0.0 Hz").
void put_frequency(Answer& out, int64_t hz) {
  char text[40];
  if (hz >= 1'000'000)
    std::snprintf(text, sizeof text, "%lld.%06lld0 MHz", static_cast<long long>(hz / 1'000'000),
                  static_cast<long long>(hz % 1'000'000));
  else if (hz >= 1'000)
    std::snprintf(text, sizeof text, "%lld.%03lld0 kHz", static_cast<long long>(hz / 1'000),
                  static_cast<long long>(hz % 1'000));
  else
    std::snprintf(text, sizeof text, "%lld.0 Hz", static_cast<long long>(hz));
  put(out, text);
}

// A tone in tenths of a hertz ("88.5"); a DCS code its digits read as a
// number in tenths, as rigctld writes a code (023 is "2.3").
void put_tenths(Answer& out, int tenths) {
  put_int(out, tenths / 10);
  put_char(out, '.');
  put_char(out, static_cast<char>('0' + tenths % 10));
}

// The name between quotes: a byte a terminal would act on shows as '?'.
void put_name(Answer& out, const char* name) {
  for (; *name; ++name) put_char(out, static_cast<unsigned char>(*name) < 32 || *name == 127 ? '?' : *name);
}

// rigctld's eight lines of a channel, the last without its newline. A
// receiver: nothing to transmit on, no offset; the levels are the
// receiver's, not the channel's, so they read 0 as an empty channel's.
void put_channel(Answer& out, const MemoryChannel& ch) {
  const HamlibMode* m = mode_of(ch.mode);
  put(out, "Channel: ");
  put_int(out, ch.number);
  put(out, ", Name: '");
  put_name(out, ch.name);
  put(out, "'\nVFO: MEM, Antenna: 0, Split: OFF\nFreq:   ");
  put_frequency(out, ch.hz);
  put(out, "\tMode:   ");
  if (m) put(out, mode_name(ch.mode));
  put(out, "\tWidth:   ");
  put_frequency(out, m ? m->passband : 0);
  put(out, "\ntxFreq: 0.0 Hz\ttxMode: \ttxWidth: 0.0 Hz\n");
  put(out, "Shift: None, Offset: 0.0 Hz, Step: 0.0 Hz, RIT: 0.0 Hz, XIT: 0.0 Hz\n");
  put(out, "CTCSS: 0.0Hz, CTCSSsql: ");
  put_tenths(out, ch.ctcss_tenths);
  put(out, "Hz, DCS: 0.0, DCSsql: ");
  put_tenths(out, ch.dcs_code);
  put(out, "\nFunctions: \nLevels: AF: 0%,\t SQL: 0%");
}

}  // namespace

// ---- Memory ----

int set_mem(Reply&, const View&, Client& c) {
  MemoryChannel ch;
  if (!listed_channel(arg(c, 0), &ch)) return RPRT_BAD_ARGUMENT;
  c.change = {ChangeKind::SET_MEMORY, ch.number};
  return RPRT_OK;
}

// The channel the receiver is on, when the program tuned it to one of its
// lists and it is still there; tuned elsewhere it is on no channel, which
// rigctld, always on one, never answers: RPRT -1.
int get_mem(Reply& reply, const View& view, Client& c) {
  if (int r = need(view, c, KNOWN_FREQUENCY)) return r;
  if (view.channel < 0) return RPRT_BAD_ARGUMENT;
  item_int(reply, "Memory#", view.channel);
  return RPRT_OK;
}

// The second word (read only) is taken and let be: a channel is only read.
int get_channel(Reply& reply, const View&, Client& c) {
  MemoryChannel ch;
  if (!listed_channel(arg(c, 0), &ch)) return RPRT_BAD_ARGUMENT;
  begin_line(reply, nullptr);
  put_channel(reply.out, ch);
  end_line(reply);
  return RPRT_OK;
}

// ---- Scan and VFO operations ----

// The channel word is taken and let be: a list scan starts at the top of
// the lists, as the channel view's scan key starts it.
int scan(Reply& reply, const View&, Client& c) {
  if (same(arg(c, 0), "?")) {
    list(reply, SCAN_FUNCTIONS);
    return RPRT_OK;
  }
  const Word* w = find_word(SCAN_FUNCTIONS, arg(c, 0));
  if (!w || !w->ours) return RPRT_NOT_AVAILABLE;  // rigctld's answer to an unknown function
  int64_t channel;
  if (!parse_decimal(arg(c, 1), 0, true, &channel)) return RPRT_BAD_ARGUMENT;
  c.change = {ChangeKind::SCAN, w->value};
  return RPRT_OK;
}

int vfo_op(Reply& reply, const View&, Client& c) {
  if (same(arg(c, 0), "?")) {
    list(reply, VFO_OPS);
    return RPRT_OK;
  }
  const Word* w = find_word(VFO_OPS, arg(c, 0));
  if (!w) return RPRT_BAD_ARGUMENT;
  if (!w->ours) return RPRT_NOT_AVAILABLE;
  c.change = {ChangeKind::STEP, w->value};
  return RPRT_OK;
}

// ---- Tuning step: the program's, as the panel's K key sets it ----

int set_ts(Reply&, const View&, Client& c) {
  int64_t hz;
  if (!parse_decimal(arg(c, 0), 0, true, &hz) || !set_tuning_step(hz)) return RPRT_BAD_ARGUMENT;
  return RPRT_OK;
}

int get_ts(Reply& reply, const View&, Client&) {
  item_int(reply, "Tuning Step", tuning_step);
  return RPRT_OK;
}

// ---- What is offered ----

uint64_t vfo_op_bits() {
  uint64_t bits = 0;
  for (const Word& w : VFO_OPS)
    if (w.ours) bits |= w.bit;
  return bits;
}

void put_vfo_ops(Answer& out) { put_ours(out, VFO_OPS); }
void put_scan_ops(Answer& out) { put_ours(out, SCAN_FUNCTIONS); }

void put_memories(Answer& out) {
  int32_t first, last;
  if (!memory().numbers || !memory().numbers(&first, &last)) return;
  put_char(out, '\t');
  put_int(out, first);
  put(out, "..");
  put_int(out, last);
  put(out, ":   \tMEM\n\t  Mem caps: FREQ MODE CTCSS DCSSQL FLAG NAME \n");
}

}  // namespace qvx::rigctl
