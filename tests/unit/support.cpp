#include "tests/unit/support.h"

#include <cstdio>
#include <cstring>

#include "commands/commands.h"
#include "control/control.h"
#include "link/link.h"
#include "platform/platform.h"

namespace qvx::test {

void reset_all() {
  fake::reset();
  fake::set_poll_us(50);
  base = COM1;
  rate = 0;
  std::memset(command, 0, sizeof command);
  std::memset(response, 0, sizeof response);
  std::memset(keybuffer, 0, sizeof keybuffer);
  txtp = rxhp = expected = 0;
  timer_start = timer_stop = 0;
  count = 0;
  previous = RC_FRAME_OK;
  spinner = 0;
  kbhp = kbtp = 0;

  address = ADDR_RECEIVER;
  device = DEVICE_NATIVE;
  std::memset(id, 0, sizeof id);
  std::memset(firmver, 0, sizeof firmver);
  mode = MODE_NFM;
  nrz_mode = NRZ_DCS;
  scan_mode = volume_squelch_control_status = squelch_status = ctcss_active = nrz_active = 0;
  dtmf_pending = dtmf_overrun = tape_control = speaker_control = audio_status = 0;
  search_mode = search_window = frequency_received = mode_received = pipeline_received = 0;
  cellular_capable = 0;
  n_frequency = 0;
  std::memset(frequency, 0, sizeof frequency);
  std::memset(signal, 0, sizeof signal);
  std::memset(ctcss, 0, sizeof ctcss);
  std::memset(dcs, 0, sizeof dcs);
  std::memset(ltr_area, 0, sizeof ltr_area);
  std::memset(ltr_goto, 0, sizeof ltr_goto);
  std::memset(ltr_home, 0, sizeof ltr_home);
  std::memset(ltr_id, 0, sizeof ltr_id);
  std::memset(ltr_free, 0, sizeof ltr_free);
  std::memset(volume_setting, 0, sizeof volume_setting);
  std::memset(squelch_setting, 0, sizeof squelch_setting);
  dtmf_digit = 0;

  std::memset(dtmf_buffer, 0, sizeof dtmf_buffer);
  dtmf_buffer_pointer = 0;
  temp_dtmf_digit = 0;
  now = last_dtmf_call = 0;
  MemoryZeroEmpty = tallymeter_present = 0;
  volume_squelch_control_indicator = VOLUME_SELECTED;
  std::memset(key_buf, 0, sizeof key_buf);
  pos = entry = input_error = 0;
  window(1, 1, SCREEN_COLS, SCREEN_ROWS);
  textcolor(15);
  textbackground(0);
}

Bytes reply_frame(const Bytes& body) {
  // Built byte by byte: GCC 12 warns falsely on insert() into a small vector.
  Bytes f;
  f.reserve(body.size() + 5);
  for (uint8_t b : {uint8_t{0xFE}, uint8_t{0xFE}, ADDR_CONTROLLER, ADDR_RECEIVER}) f.push_back(b);
  for (uint8_t b : body) f.push_back(b);
  f.push_back(0xFD);
  return f;
}

void put_command(uint8_t destination, const Bytes& body) {
  size_t i = 0;
  for (uint8_t b : {uint8_t{0xFE}, uint8_t{0xFE}, destination, ADDR_CONTROLLER}) command[i++] = b;
  for (uint8_t b : body) command[i++] = b;
  command[i++] = 0xFD;
  command[i] = END_MARKER;
}

ScriptedReceiver::ScriptedReceiver() {
  fake::set_peer([this](const Bytes& req) {
    requests_.push_back(req);
    Bytes r;
    if (!script_.empty()) {
      r = script_.front();
      script_.pop_front();
    } else if (fallback_) {
      r = fallback_(req);
    }
    if (!r.empty()) fake::reply(r);
  });
}

ScriptedReceiver::~ScriptedReceiver() { fake::set_peer(nullptr); }

std::vector<std::string> ScriptedReceiver::request_hex() const {
  std::vector<std::string> out;
  for (const Bytes& r : requests_) {
    Bytes inner;
    size_t i = 0;
    while (i < r.size() && r[i] == 0xFE) ++i;
    for (; i < r.size() && r[i] != 0xFD; ++i) inner.push_back(r[i]);
    out.push_back(hex(inner));
  }
  return out;
}

std::string hex(const Bytes& b) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < b.size(); ++i) {
    std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", b[i]);
    s += buf;
  }
  return s;
}

std::string text_at(int col, int row, int len) {
  std::string s;
  for (int i = 0; i < len; ++i) s.push_back(static_cast<char>(screen_cell(col + i, row).ch));
  return s;
}

std::string text(const char* s) { return std::string(s); }

}  // namespace qvx::test
