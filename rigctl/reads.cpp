// The read commands, answered from the view without a word to the
// receiver.
#include "rigctl/capabilities.h"
#include "rigctl/table.h"
#include "state/receiver.h"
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
// which could split a client's items. It goes out as the hex digit it is.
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

}  // namespace

int get_freq(Reply& reply, const View& view, Client&) {
  item_int(reply, "Frequency", view.frequency);
  return RPRT_OK;
}

int get_mode(Reply& reply, const View& view, Client&) {
  const HamlibMode* m = mode_of(view.mode);
  if (!m) return RPRT_REFUSED;  // not read from the receiver yet
  item(reply, "Mode", mode_name(m->mode));
  item_int(reply, "Passband", m->passband);
  return RPRT_OK;
}

int get_level(Reply& reply, const View& view, Client& c) {
  Token name = arg(c, 0);
  if (same(name, "?")) {
    begin_item(reply, nullptr);
    put_level_list(reply.out, false);
    end_item(reply);
  } else if (same(name, "STRENGTH")) {
    item_int(reply, nullptr, strength(view));
  } else if (same(name, "AF")) {
    micro_item(reply, fraction_of(view.volume));
  } else if (same(name, "SQL")) {
    micro_item(reply, fraction_of(view.squelch));
  } else {
    return RPRT_BAD_ARGUMENT;
  }
  return RPRT_OK;
}

int get_func(Reply& reply, const View& view, Client& c) {
  Token name = arg(c, 0);
  if (same(name, "?")) {
    item(reply, nullptr, FUNCTION_LIST);
  } else if (same(name, FUNCTION_MUTE)) {
    item_int(reply, nullptr, view.speaker_on ? 0 : 1);
  } else {
    return RPRT_BAD_ARGUMENT;
  }
  return RPRT_OK;
}

int get_dcd(Reply& reply, const View& view, Client&) {
  item_int(reply, "DCD", view.squelch_open ? 1 : 0);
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

int get_info(Reply& reply, const View& view, Client&) {
  begin_item(reply, "Info");
  put(reply.out, "Quorvix ");
  // The native model also stands for a command set not identified (yet).
  put(reply.out, command_set_of(view.device == DEVICE_EMULATION ? DEVICE_EMULATION : DEVICE_NATIVE)->model);
  put(reply.out, " firmware ");
  put_firmware(reply.out, view.firmware[0] ? view.firmware : "?");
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

int get_powerstat(Reply& reply, const View& view, Client&) {
  item_int(reply, "Power Status", view.answering ? 1 : 0);
  return RPRT_OK;
}

int get_lock_mode(Reply& reply, const View&, Client&) {
  item_int(reply, "Locked", 0);
  return RPRT_OK;
}

// The receiver has one VFO, so no command carries a VFO argument.
int chk_vfo(Reply& reply, const View&, Client&) {
  put(reply.out, reply.extended() ? "ChkVFO: 0\n" : "0\n");
  return RPRT_OK;
}

int dump_state(Reply& reply, const View& view, Client&) {
  begin_item(reply, nullptr);
  put_dump_state(reply.out, view.cellular);
  end_item(reply);
  return RPRT_OK;
}

}  // namespace qvx::rigctl
