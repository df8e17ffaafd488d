// Direct frequency entry: a one-line editor in the place of the frequency
// display, one keystroke per pass of the control loop. Enter turns the
// typed megahertz into hertz, checks them against the receiver's bands and
// raster, picks the demodulation mode from the band and tunes.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "commands/band_plan.h"
#include "commands/commands.h"
#include "commands/decimal_text.h"
#include "control/control.h"
#include "link/link.h"
#include "link/notice_line.h"
#include "platform/platform.h"
#include "screen/console_text.h"
#include "screen/fields.h"

namespace qvx {

namespace {

constexpr int MAX_TEXT = KEY_BUF - 1;
constexpr int DECIMALS = 6;  // megahertz to hertz
constexpr int MAX_WHOLE_WITHOUT_POINT = 4;

constexpr int MESSAGE_X = 5;
constexpr int MESSAGE_Y = 14;

constexpr const char* OUT_OF_RANGE = FREQUENCY_OUT_OF_RANGE;
constexpr char NOT_CELLULAR[] = "Not cellular capable";
constexpr char INVALID_MULTIPLE[] = "Invalid multiple";
constexpr char NOTHING_TYPED[] = "You must enter something";

// Above every band: values beyond it are only ever refused, so the
// conversion may stop counting there and never wraps.
constexpr int64_t TOP = HIGH_BAND.top;
constexpr int64_t SATURATED = 10 * TOP;

// The editor's line stands in the frequency display's place.
int line_x() { return fldFrequency.x(); }
int line_y() { return fldFrequency.y(); }

int clamp_pos(int p) { return p < 0 ? 0 : (p > MAX_TEXT ? MAX_TEXT : p); }

// The operator's own typing refused: shown before the parts' messages,
// after the serial device's.
constexpr int ENTRY_URGENCY = 5;

NoticeSource entry_notices() {
  static const NoticeSource line = notice_source(ENTRY_URGENCY);
  return line;
}

// What the receiver takes, beside the editor's own word for what it does
// not: the bands and the raster, or the cellular bands a unit without
// cellular coverage refuses.
void explain(const char* refusal) {
  char text[4 * sizeof(Decimal::text) + sizeof(BandWords)];  // the band plan's words fit a line
  if (refusal == NOT_CELLULAR) {
    const Band(&c)[2] = CELLULAR_BANDS;
    std::snprintf(text, sizeof text, "this unit does not tune the cellular bands %s-%s and %s-%s MHz",
                  mhz(c[0].bottom + RASTER_STEPS[0]).text, mhz(c[0].top).text,
                  mhz(c[1].bottom + RASTER_STEPS[0]).text, mhz(c[1].top).text);
  } else {
    BandWords w = band_words();
    std::snprintf(text, sizeof text, "the receiver tunes %s, on a %s raster", w.bands, w.raster);
  }
  notice_set(entry_notices(), text);
}

void message(const char* text) {
  put_text(MESSAGE_X, MESSAGE_Y, RED, text);
  textcolor(WHITE);
}

void clear_message() {
  put_blanks(MESSAGE_X, MESSAGE_Y, 24);
  notice_set(entry_notices(), nullptr);
}

void refuse(const char* text) {
  message(text);
  put_blanks(line_x(), line_y(), 13);
  explain(text);
}

void redraw_line() {
  int cursor = line_x() + pos;
  for (int x = line_x(); x <= line_x() + 20; ++x)
    if (x != cursor) put_blanks(x, line_y(), 1);
  gotoxy(line_x(), line_y());
  cprintf("%s", key_buf);
  gotoxy(cursor, line_y());
  cprintf("%s", "_");
}

bool is_digit_char(char c) { return c >= '0' && c <= '9'; }

// atol on a text of known length, in 64 bits and saturating, so that a
// long row of digits gives a huge value instead of wrapping.
int64_t to_number(const char* s) {
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
  bool negative = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  int64_t value = 0;
  for (; is_digit_char(*s); ++s) {
    value = value * 10 + (*s - '0');
    if (value > SATURATED) value = SATURATED;
  }
  return negative ? -value : value;
}

// Decimals beyond the sixth are fractions of a hertz: zeros there say
// nothing and are dropped; another digit is off every raster. False then.
bool drop_extra_zeros(char* work, int at, int* len) {
  int last = at + DECIMALS;  // index of the sixth decimal
  if (*len - 1 <= last) return true;
  int e = last + 1;
  while (e < *len && work[e] == '0') ++e;
  if (e == *len) {
    *len = last + 1;
    work[*len] = 0;
    return true;
  }
  return !is_digit_char(work[e]);
}

// The typed megahertz in hertz: a missing point goes behind the text, the
// decimals are padded with zeros to six and the point is taken out; the
// digits then read as hertz. Worked in a buffer wide enough for the
// longest text and its padding. Returns the message of the refusal, or
// nullptr: a text without a point that is too long to be whole megahertz
// is out of range, a seventh or later decimal other than 0 off the raster.
const char* to_hertz(const char* text, int64_t* hertz) {
  char work[MAX_TEXT + 1 + DECIMALS + 1] = {};
  int len = 0;
  while (len < MAX_TEXT && text[len]) ++len;
  std::memcpy(work, text, len);
  const char* point = static_cast<const char*>(std::memchr(work, '.', len));
  if (!point) {
    if (len > MAX_WHOLE_WITHOUT_POINT) return OUT_OF_RANGE;
    work[len++] = '.';
    point = work + len - 1;
  }
  int at = static_cast<int>(point - work);
  if (!drop_extra_zeros(work, at, &len)) return INVALID_MULTIPLE;
  while (len - at - 1 < DECIMALS) work[len++] = '0';
  std::memmove(work + at, work + at + 1, len - at);  // the terminator moves along
  *hertz = to_number(work);
  return nullptr;
}

// The band and raster checks; the message of the first that fails, or
// nullptr. A negative value is out of range too.
const char* check(int64_t f) {
  if (!in_tuning_range(f)) return OUT_OF_RANGE;
  if (!cellular_capable && in_cellular_band(f)) return NOT_CELLULAR;
  if (!on_raster(f)) return INVALID_MULTIPLE;
  return nullptr;
}

// Deliberate: narrow FM is set on every tune, then the band's own mode
// where it has one.
int tune(int32_t f) {
  if (switch_mode(MODE_NFM) == RC_TIMEOUT) return RC_TIMEOUT;
  if (band_mode(f) == MODE_WFM && switch_mode(MODE_WFM) == RC_TIMEOUT) return RC_TIMEOUT;
  if (band_mode(f) == MODE_AM && switch_mode(MODE_AM) == RC_TIMEOUT) return RC_TIMEOUT;
  if (Write_frequency(f) == RC_TIMEOUT) return RC_TIMEOUT;
  put_blanks(line_x(), line_y(), 20);
  entry = 0;
  return 0;
}

int enter() {
  if (key_buf[0] == 0) {
    input_error = 1;
    message(NOTHING_TYPED);
    return 0;
  }
  int64_t hertz;
  if (const char* why = to_hertz(key_buf, &hertz)) {
    refuse(why);
    return 0;
  }
  n_frequency = static_cast<int32_t>(hertz > INT32_MAX ? INT32_MAX : (hertz < INT32_MIN ? INT32_MIN : hertz));
  std::memset(key_buf, 0, sizeof key_buf);
  if (const char* why = check(hertz)) {
    refuse(why);
    return 0;
  }
  return tune(n_frequency);
}

}  // namespace

const char* frequency_refusal(int64_t hertz) { return check(hertz); }

void entry_close() { notice_set(entry_notices(), nullptr); }

int Get_serial_digit() {
  auto key = static_cast<signed char>(read_kb());
  pos = clamp_pos(pos);
  if (key == KEY_CTRL_X) return RC_EXIT;
  if (key == KEY_ESC) return RC_ESCAPE;
  if (key >= 32 && key <= 126) {
    input_error = 0;
    key_buf[pos] = key;
    pos = clamp_pos(pos + 1);
    key_buf[pos] = 0;
    return key;
  }
  if (key == KEY_BACKSPACE) {
    pos = clamp_pos(pos - 1);
    key_buf[pos] = 0;
    return KEY_BACKSPACE;
  }
  if (key == KEY_ENTER) {
    key_buf[pos] = 0;
    pos = 0;
    return KEY_ENTER;
  }
  return 0;
}

int keyboard_entry() {
  if (!entry) return 0;
  pos = clamp_pos(pos);
  textcolor(WHITE);
  gotoxy(line_x() + pos, line_y());
  cprintf("%s", "_");
  int key = Get_serial_digit();
  // Deliberate: RC_EXIT goes no further, so Ctrl-X is swallowed here; the
  // operator leaves the editor with Escape first.
  if (key == RC_ESCAPE) {
    entry = 0;
    pos = 0;
    clear_message();
    return 0;
  }
  if (key == 0) return 0;
  if (!input_error) clear_message();
  redraw_line();
  if (key != KEY_ENTER) return 0;
  return enter();
}

}  // namespace qvx
