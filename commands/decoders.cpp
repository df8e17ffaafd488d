// The signalling decoders of the tuned channel: CTCSS tone, DCS code, LTR
// trunking data and DTMF digits.
#include "commands/commands.h"
#include "commands/patterns.h"

namespace qvx {

namespace {

bool all_digits(const char* text) {
  for (; *text; ++text)
    if (!is_digit(*text)) return false;
  return true;
}

char hi(int index) { return static_cast<char>(high_digit(response[index])); }
char lo(int index) { return static_cast<char>(low_digit(response[index])); }

// "ddd.d" in hertz; the tenths digit is not tested.
bool take_ctcss() {
  ctcss[0] = hi(4);
  ctcss[1] = lo(4);
  ctcss[2] = hi(5);
  ctcss[3] = '.';
  ctcss[4] = lo(5);
  ctcss[5] = '\0';
  return is_digit(ctcss[0]) && is_digit(ctcss[1]) && is_digit(ctcss[2]);
}

bool take_dcs() {
  dcs[0] = lo(4);
  dcs[1] = hi(5);
  dcs[2] = lo(5);
  dcs[3] = '\0';
  return all_digits(dcs);
}

// Area, go-to repeater, home repeater, ID and free repeater. The high
// nibbles of 4 and 7 carry nothing.
bool take_ltr() {
  ltr_area[0] = lo(4);
  ltr_area[1] = '\0';
  ltr_goto[0] = hi(5);
  ltr_goto[1] = lo(5);
  ltr_goto[2] = '\0';
  ltr_home[0] = hi(6);
  ltr_home[1] = lo(6);
  ltr_home[2] = '\0';
  ltr_id[0] = lo(7);
  ltr_id[1] = hi(8);
  ltr_id[2] = lo(8);
  ltr_id[3] = '\0';
  ltr_free[0] = hi(9);
  ltr_free[1] = lo(9);
  ltr_free[2] = '\0';
  return all_digits(ltr_area) && all_digits(ltr_goto) && all_digits(ltr_home) && all_digits(ltr_id) &&
         all_digits(ltr_free);
}

constexpr uint8_t NO_DIGIT = 0x99;

// Codes are packed decimal: 00-09 the digits, 10-13 A-D, 14 '*', 15 '#'.
int judge_dtmf() {
  static const char KEYS[] = "0123456789ABCD*#";
  uint8_t code = response[4];
  if (code == NO_DIGIT) return RC_NO_DIGIT;
  int units = code & 0x0F;
  int key = (code >> 4) * 10 + units;
  if (units > 9 || key > 15) return 0;
  dtmf_digit = KEYS[key];
  return RC_FRAME_OK;
}

}  // namespace

int Read_CTCSS() {
  int result = validated_read(READ_CTCSS, take_ctcss);
  if (result == RC_FRAME_OK && ctcss[0] == '0') {
    for (int i = 0; i < 4; ++i) ctcss[i] = ctcss[i + 1];
    ctcss[4] = '\0';
  }
  return result;
}

// The code always shows three digits, a leading zero included.
int Read_DCS() { return validated_read(READ_DCS, take_dcs); }

int Read_LTR_data() { return validated_read(READ_LTR, take_ltr); }

int Read_DTMF_digit() { return digit_read(READ_DTMF, judge_dtmf); }

}  // namespace qvx
