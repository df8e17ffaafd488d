// The read commands, answered from the view without a word to the
// receiver.
#include "platform/platform.h"
#include "rigctl/capabilities.h"
#include "rigctl/table.h"
#include "state/receiver.h"
#include "state/utc_time.h"
#include "state/words.h"

namespace qvx::rigctl {

namespace {

// dB relative to S9; a closed squelch gives no reading, which is S0.
int strength(const View& view) {
  if (!view.squelch_open || view.signal < 0) return S0_RELATIVE;
  return -view.signal - S9_DBM;
}

// Level steps as a fraction of the top step, in millionths: 0.0-1.0 in the
// protocol is LEVEL_MIN-LEVEL_MAX.
int64_t fraction_of(int level) { return (static_cast<int64_t>(level) * 1000000 + LEVEL_MAX / 2) / LEVEL_MAX; }

// The firmware version as the panel shows it: each digit is '0' plus a
// half of the receiver's version byte, so a half above 9 is one of ":;<=>?",
// which could split a client's records. It goes out as the hex digit it is.
void put_firmware(Answer& out, const char* text) {
  for (; *text; ++text) {
    char c = *text;
    if (c > '9' && c <= '9' + 6)
      c = static_cast<char>('A' + (c - '9' - 1));
    else if ((c < '0' || c > '9') && c != '.')
      c = '?';
    put_char(out, c);
  }
}

void micro_item(Reply& reply, int64_t micro) {
  begin_item(reply, nullptr);
  put_micro(reply.out, micro);
  end_item(reply);
}

// A record of its own line with an integer, as rigctld writes the values
// of \get_powerstat, \get_lock_mode and the like.
void line_int(Reply& reply, const char* label, int64_t value) {
  begin_line(reply, label);
  put_int(reply.out, value);
  end_line(reply);
}

int mode_records(Reply& reply, const View& view, const char* mode_label, const char* width_label) {
  const HamlibMode* m = mode_of(view.mode);
  if (!m) return RPRT_REFUSED;  // not read from the receiver yet
  item(reply, mode_label, mode_name(m->mode));
  item_int(reply, width_label, m->passband);
  return RPRT_OK;
}

}  // namespace

int get_freq(Reply& reply, const View& view, Client& c) {
  if (int r = need(view, c, KNOWN_FREQUENCY)) return r;
  item_int(reply, "Frequency", view.frequency);
  return RPRT_OK;
}

int get_mode(Reply& reply, const View& view, Client& c) {
  if (int r = need(view, c, KNOWN_MODE)) return r;
  return mode_records(reply, view, "Mode", "Passband");
}

int get_level(Reply& reply, const View& view, Client& c) {
  Token name = arg(c, 0);
  if (same(name, "?")) {
    begin_item(reply, nullptr);
    put_level_list(reply.out, false);
    end_item(reply);
  } else if (same(name, "STRENGTH")) {
    if (int r = need(view, c, KNOWN_SIGNAL | KNOWN_STATE)) return r;
    item_int(reply, nullptr, strength(view));
  } else if (same(name, "AF") || same(name, "SQL")) {
    if (int r = need(view, c, KNOWN_LEVELS)) return r;
    micro_item(reply, fraction_of(same(name, "AF") ? view.volume : view.squelch));
  } else {
    return RPRT_BAD_ARGUMENT;
  }
  return RPRT_OK;
}

// A record of its own line, as rigctld writes get_func's value.
int get_func(Reply& reply, const View& view, Client& c) {
  Token name = arg(c, 0);
  if (same(name, "?")) {
    begin_line(reply, nullptr);
    put(reply.out, FUNCTION_LIST);
    end_line(reply);
  } else if (same(name, FUNCTION_MUTE)) {
    if (int r = need(view, c, KNOWN_STATE)) return r;
    line_int(reply, nullptr, view.speaker_on ? 0 : 1);
  } else {
    return RPRT_BAD_ARGUMENT;
  }
  return RPRT_OK;
}

int get_dcd(Reply& reply, const View& view, Client& c) {
  if (int r = need(view, c, KNOWN_STATE)) return r;
  item_int(reply, "DCD", view.squelch_open ? 1 : 0);
  return RPRT_OK;
}

// The receiver has no encoder: the tone it decodes on the channel now is
// what both the tone and the tone squelch read, in tenths of hertz.
int get_ctcss(Reply& reply, const View& view, Client& c) {
  if (int r = need(view, c, KNOWN_SIGNAL)) return r;
  const Command& cmd = table_entry(c.words.command);
  item_int(reply, cmd.code == 'c' ? "CTCSS Tone" : "CTCSS Sql", view.ctcss);
  return RPRT_OK;
}

int get_dcs(Reply& reply, const View& view, Client& c) {
  if (int r = need(view, c, KNOWN_SIGNAL)) return r;
  const Command& cmd = table_entry(c.words.command);
  item_int(reply, cmd.code == 'd' ? "DCS Code" : "DCS Sql", view.dcs);
  return RPRT_OK;
}

// The digits heard since this client's last call; those that have left the
// log meanwhile are lost.
int recv_dtmf(Reply& reply, const View& view, Client& c) {
  char digits[DTMF_KEPT + 1] = {};
  int n = 0;
  if (const DtmfLog* log = view.dtmf) {
    uint32_t from = log->heard - c.dtmf_read > DTMF_KEPT ? log->heard - DTMF_KEPT : c.dtmf_read;
    for (uint32_t i = from; i != log->heard; ++i) digits[n++] = log->digits[i % DTMF_KEPT];
    c.dtmf_read = log->heard;
  }
  item(reply, nullptr, digits);
  return RPRT_OK;
}

void put_info(Answer& out, const View& view) {
  put(out, "Quorvix ");
  put(out, model_name(view));
  put(out, " firmware ");
  put_firmware(out, view.firmware[0] ? view.firmware : "?");
}

int get_info(Reply& reply, const View& view, Client& c) {
  if (int r = need(view, c, KNOWN_IDENTITY)) return r;
  begin_item(reply, "Info");
  put_info(reply.out, view);
  end_item(reply);
  return RPRT_OK;
}

int get_vfo(Reply& reply, const View&, Client&) {
  item(reply, "VFO", VFO_NAME);
  return RPRT_OK;
}

int get_split_vfo(Reply& reply, const View&, Client&) {
  item_int(reply, "Split", 0);
  item(reply, "TX VFO", VFO_NAME);
  return RPRT_OK;
}

// The one VFO, named or taken as the current one; another VFO the
// receiver does not have.
int get_vfo_info(Reply& reply, const View& view, Client& c) {
  if (c.words.args > 0 && vfo_named(arg(c, 0)) == VfoWord::OTHER) return RPRT_NOT_AVAILABLE;
  if (int r = need(view, c, KNOWN_FREQUENCY | KNOWN_MODE)) return r;
  item_int(reply, "Freq", view.frequency);
  if (int r = mode_records(reply, view, "Mode", "Width")) return r;
  item_int(reply, "Split", 0);
  item_int(reply, "SatMode", 0);
  return RPRT_OK;
}

// rigctld's key=value lines: the VFO, the receiver, the program; then an
// empty line. The CRC is CRC-32 of the lines before it, so that a client
// can tell a changed answer from the same one.
int get_rig_info(Reply& reply, const View& view, Client& c) {
  if (int r = need(view, c, KNOWN_FREQUENCY | KNOWN_MODE | KNOWN_IDENTITY)) return r;
  const HamlibMode* m = mode_of(view.mode);
  begin_line(reply, nullptr);
  int from = reply.out.length;
  put(reply.out, "VFO=VFOA Freq=");
  put_int(reply.out, view.frequency);
  put(reply.out, " Mode=");
  put(reply.out, m ? mode_name(m->mode) : "None");
  put(reply.out, " Width=");
  put_int(reply.out, m ? m->passband : 0);
  put(reply.out, " RX=1 TX=0\nSplit=0 SatMode=0\nRig=Quorvix ");
  put(reply.out, model_name(view));
  put(reply.out, "\nApp=quorvix\nVersion=" QVX_VERSION "\nCRC=");
  put_hex(reply.out, crc32(reply.out.text + from, reply.out.length - from));
  put(reply.out, "\n");
  end_line(reply);
  return RPRT_OK;
}

int get_powerstat(Reply& reply, const View& view, Client& c) {
  if (!settled(view, c, KNOWN_STATE)) return RPRT_WAIT;
  line_int(reply, "Power Status", view.answering() ? 1 : 0);
  return RPRT_OK;
}

int get_lock_mode(Reply& reply, const View&, Client&) {
  line_int(reply, "Locked", 0);
  return RPRT_OK;
}

// The machine's clock, as rigctld writes a rig's: ISO 8601 with
// milliseconds and the offset from UTC.
int get_clock(Reply& reply, const View&, Client&) {
  char text[40];
  format_utc(wall_time_ms(), UtcDigits::milliseconds, text, sizeof text);
  begin_line(reply, nullptr);
  for (const char* p = text; *p && *p != 'Z'; ++p) put_char(reply.out, *p);
  put(reply.out, "+00:00");
  end_line(reply);
  return RPRT_OK;
}

// Reads are answered from the last pass, never held back for a rig's
// twiddle nor cached beyond it: both timeouts are 0.
int get_twiddle(Reply& reply, const View&, Client&) {
  line_int(reply, "Timeout (secs)", 0);
  return RPRT_OK;
}

int get_cache(Reply& reply, const View&, Client&) {
  line_int(reply, "Timeout (msecs)", 0);
  return RPRT_OK;
}

int get_separator(Reply& reply, const View&, Client& c) {
  begin_line(reply, "Separator");
  put_hex(reply.out, static_cast<uint8_t>(c.separator));
  end_line(reply);
  return RPRT_OK;
}

// Kept for this connection alone (rigctld shares one among all).
int set_separator(Reply&, const View&, Client& c) {
  Token t = arg(c, 0);
  c.separator = t.text[0];
  return RPRT_OK;
}

// The receiver has one VFO, so no command needs a VFO word; a client that
// asks for VFO mode gets it: from then on its commands carry one.
int chk_vfo(Reply& reply, const View&, Client& c) {
  if (!reply.extended()) {
    put(reply.out, c.vfo_mode ? "1\n" : "0\n");
  } else {
    put(reply.out, c.vfo_mode ? "ChkVFO: 1\n" : "ChkVFO: 0\n");
    if (reply.separator() != '\n') put_char(reply.out, '\n');
  }
  return RPRT_OK;
}

int set_vfo_opt(Reply&, const View&, Client& c) {
  Token t = arg(c, 0);
  if (!same(t, "0") && !same(t, "1")) return RPRT_BAD_ARGUMENT;
  c.vfo_mode = same(t, "1");
  return RPRT_OK;
}

int deprecated(Reply&, const View&, Client&) { return RPRT_DEPRECATED; }

int dump_state(Reply& reply, const View& view, Client& c) {
  if (!settled(view, c, KNOWN_IDENTITY)) return RPRT_WAIT;
  begin_line(reply, nullptr);
  put_dump_state(reply.out, view.cellular);
  end_line(reply);
  return RPRT_OK;
}

int dump_caps(Reply& reply, const View& view, Client& c) {
  if (!settled(view, c, KNOWN_IDENTITY)) return RPRT_WAIT;
  begin_line(reply, nullptr);
  put_dump_caps(reply.out, view);
  end_line(reply);
  return RPRT_OK;
}

int dump_conf(Reply& reply, const View& view, Client& c) {
  if (!settled(view, c, KNOWN_IDENTITY)) return RPRT_WAIT;
  begin_line(reply, nullptr);
  put(reply.out, "model: Quorvix ");
  put(reply.out, model_name(view));
  end_line(reply);
  return RPRT_OK;
}

int get_modes(Reply& reply, const View&, Client&) {
  begin_line(reply, "Modes");
  put_mode_list(reply.out, false);
  put(reply.out, "\nBandwidths:\n");
  put_bandwidths(reply.out);
  end_line(reply);
  return RPRT_OK;
}

int get_mode_bandwidths(Reply& reply, const View&, Client& c) {
  const HamlibMode* m = mode_named(arg(c, 0));
  if (!m) return RPRT_BAD_ARGUMENT;
  begin_line(reply, nullptr);
  put(reply.out, "Mode=");
  put(reply.out, mode_name(m->mode));
  put(reply.out, "\nNormal=");
  put_int(reply.out, m->passband);
  put(reply.out, "Hz\nNarrow=0Hz\nWide=0Hz");
  end_line(reply);
  return RPRT_OK;
}

int get_vfo_list(Reply& reply, const View&, Client&) {
  begin_line(reply, "VFOs");
  put(reply.out, VFO_LIST);
  end_line(reply);
  return RPRT_OK;
}

}  // namespace qvx::rigctl
