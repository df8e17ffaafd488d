#include "activity/tracker.h"

#include <cstring>

#include "platform/platform.h"

namespace qvx {
namespace {

bool digits(const char* text, int n) {
  for (int i = 0; i < n; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return text[n] == '\0';
}

// "67.0" or "123.5": the reader drops a leading zero of the hundreds.
bool is_tone(const char* text) {
  int whole = static_cast<int>(std::strcspn(text, "."));
  if (whole < 2 || whole > 3) return false;
  for (int i = 0; i < whole; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return text[whole] == '.' && digits(text + whole + 1, 1);
}

// "85" for -85 dBm, "120", "05": two or three digits; -1 when not so.
int signal_value(const char* text) {
  int n = static_cast<int>(std::strlen(text));
  if ((n != 2 && n != 3) || !digits(text, n)) return -1;
  int value = 0;
  for (int i = 0; i < n; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

template <size_t N>
void copy(char (&to)[N], const char* from) {
  size_t i = 0;
  for (; i < N - 1 && from[i]; ++i) to[i] = from[i];
  to[i] = '\0';
}

void take_ltr(Record& r, const PassReading& pass) {
  const char* ltr[5] = {pass.ltr_area, pass.ltr_goto, pass.ltr_home, pass.ltr_id, pass.ltr_free};
  constexpr int WIDTH[5] = {1, 2, 2, 3, 2};
  for (int i = 0; i < 5; ++i)
    if (!digits(ltr[i], WIDTH[i])) return;
  copy(r.ltr_area, ltr[0]);
  copy(r.ltr_goto, ltr[1]);
  copy(r.ltr_home, ltr[2]);
  copy(r.ltr_id, ltr[3]);
  copy(r.ltr_free, ltr[4]);
}

// A decoder's value is the first one decoded during the transmission, so a
// tone that comes up late is still its own, while a read that comes just
// after the carrier went (the status said data, the decoder has none by
// then) cannot spoil it.
void take_readings(Record& r, const PassReading& pass) {
  int value = signal_value(pass.signal);
  if (value >= 0) {
    if (r.signal_count == 0 || value < r.signal_best) r.signal_best = value;
    r.signal_sum += value;
    ++r.signal_count;
  }
  if (!*r.ctcss && is_tone(pass.ctcss)) copy(r.ctcss, pass.ctcss);
  if (!*r.dcs && digits(pass.dcs, 3)) copy(r.dcs, pass.dcs);
  if (!*r.ltr_area) take_ltr(r, pass);
  // A transmission that began before the program tuned the channel (a scan
  // that stops where the receiver already was) is that channel's too.
  if (r.channel < 0 && pass.channel >= 0) {
    r.channel = pass.channel;
    copy(r.name, pass.name);
  }
  size_t n = std::strlen(r.dtmf);
  if (pass.dtmf_digit && n < RECORD_DTMF) r.dtmf[n] = pass.dtmf_digit;
}

void begin(Tracker& t, const PassReading& pass) {
  t.open = true;
  t.start_ticks = pass.ticks;
  t.current = Record{};
  t.current.event = Event::transmission;
  t.current.time_ms = pass.time_ms;
  t.current.tuned = true;
  t.current.hz = pass.frequency;
  t.current.mode = pass.mode;
  t.current.device = pass.device;
  t.current.channel = pass.channel;
  copy(t.current.name, pass.name);
}

void finish(Tracker& t, int32_t ticks, Record& done) {
  done = t.current;
  done.duration_ticks = ticks_between(t.start_ticks, ticks);
  t.open = false;
}

}  // namespace

bool tracker_pass(Tracker& t, const PassReading& pass, Record& done) {
  bool ended = false;
  if (t.open && (!pass.squelch_open || pass.frequency != t.current.hz)) {
    finish(t, pass.ticks, done);
    ended = true;
  }
  if (pass.squelch_open && !t.open) begin(t, pass);
  if (t.open) take_readings(t.current, pass);
  t.last_ticks = pass.ticks;
  return ended;
}

bool tracker_end(Tracker& t, int32_t ticks, Record& done) {
  if (!t.open) return false;
  finish(t, ticks, done);
  return true;
}

}  // namespace qvx
