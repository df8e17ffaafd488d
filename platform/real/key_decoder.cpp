#include "platform/real/key_decoder.h"

#include "platform/cp437.h"

namespace qvx::real {
namespace {

constexpr uint8_t ESC = 0x1B;
constexpr int MAX_PARAM = 9999;

// Scan codes of the US PC keyboard for the printable characters: each row
// of keys in its plain and its shifted form, with the scan code of the
// row's first key.
struct KeyRow {
  const char* plain;
  const char* shifted;
  uint8_t first_scan;
};
constexpr KeyRow ROWS[] = {
    {"1234567890-=", "!@#$%^&*()_+", 0x02},
    {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B},
};

uint8_t scan_of(uint8_t ch) {
  if (ch == ' ') return 0x39;
  for (const KeyRow& row : ROWS)
    for (int i = 0; row.plain[i]; ++i)
      if (static_cast<uint8_t>(row.plain[i]) == ch || static_cast<uint8_t>(row.shifted[i]) == ch)
        return static_cast<uint8_t>(row.first_scan + i);
  return 0;
}

uint16_t with_scan(uint8_t ch, uint8_t scan) { return static_cast<uint16_t>(scan << 8 | ch); }

// Alt with a character key: character 0 and the key's scan code, except the
// top row of digits, '-' and '=', which the PC gives scan codes 0x78-0x83.
uint16_t alt_key(uint8_t ch) {
  if (ch >= '1' && ch <= '9') return with_scan(0, static_cast<uint8_t>(0x78 + ch - '1'));
  if (ch == '0') return with_scan(0, 0x81);
  if (ch == '-' || ch == '_') return with_scan(0, 0x82);
  if (ch == '=' || ch == '+') return with_scan(0, 0x83);
  return with_scan(0, scan_of(ch));
}

// The numbered keys of the VT220 form ESC [ n ~ (7 and 8: rxvt's Home and
// End).
struct NumberedKey {
  int n;
  uint16_t key;
};
constexpr NumberedKey NUMBERED[] = {
    {1, key::HOME},      {2, key::INSERT}, {3, key::DELETE}, {4, key::END},  {5, key::PAGE_UP},
    {6, key::PAGE_DOWN}, {7, key::HOME},   {8, key::END},    {11, 0x3B00},   {12, 0x3C00},
    {13, 0x3D00},        {14, 0x3E00},     {15, 0x3F00},     {17, 0x4000},   {18, 0x4100},
    {19, 0x4200},        {20, 0x4300},     {21, 0x4400},     {23, key::F11}, {24, key::F12},
};

uint16_t tilde_key(int n) {
  for (const NumberedKey& k : NUMBERED)
    if (k.n == n) return k.key;
  return 0;
}

// Final letters shared by the CSI and SS3 forms: cursor keys, Home, End
// and F1-F4.
uint16_t letter_key(uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return key::UP;
    case 'B':
      return key::DOWN;
    case 'C':
      return key::RIGHT;
    case 'D':
      return key::LEFT;
    case 'H':
      return key::HOME;
    case 'F':
      return key::END;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return with_scan(0, static_cast<uint8_t>(0x3B + final_byte - 'P'));
    default:
      return 0;
  }
}

}  // namespace

void KeyDecoder::emit(uint16_t key) {
  if (key == 0 || count_ == QUEUE_SIZE) return;
  queue_[(head_ + count_) % QUEUE_SIZE] = key;
  ++count_;
}

bool KeyDecoder::peek(uint16_t& key) const {
  if (count_ == 0) return false;
  key = queue_[head_];
  return true;
}

bool KeyDecoder::pop(uint16_t& key) {
  if (!peek(key)) return false;
  head_ = (head_ + 1) % QUEUE_SIZE;
  --count_;
  return true;
}

void KeyDecoder::start_sequence(State s, int64_t now_ms) {
  state_ = s;
  since_ms_ = now_ms;
  first_param_ = -1;
  past_first_ = false;
  private_ = false;
  intermediate_ = false;
}

void KeyDecoder::feed(uint8_t b, int64_t now_ms) {
  switch (state_) {
    case State::GROUND:
      ground(b, now_ms);
      break;
    case State::ESCAPE:
      after_escape(b, now_ms);
      break;
    case State::CSI:
    case State::SS3:
      in_csi(b, now_ms);
      break;
    case State::CSI_BRACKET:
      // Linux console F1-F5: ESC [ [ A..E. One byte ends the sequence.
      state_ = State::GROUND;
      if (b >= 'A' && b <= 'E')
        emit(with_scan(0, static_cast<uint8_t>(0x3B + b - 'A')));
      else if (b < 0x20 || b >= 0x7F)
        ground(b, now_ms);
      break;
    case State::UTF8:
      in_utf8(b, now_ms);
      break;
  }
}

void KeyDecoder::expire(int64_t now_ms) {
  if (state_ == State::GROUND || now_ms - since_ms_ < delay_ms_) return;
  if (state_ == State::ESCAPE) emit(key::ESCAPE);
  state_ = State::GROUND;
}

void KeyDecoder::ground(uint8_t b, int64_t now_ms) {
  if (b == ESC) return start_sequence(State::ESCAPE, now_ms);
  if (b == '\r' || b == '\n') return emit(key::ENTER);
  if (b == 0x08 || b == 0x7F) return emit(key::BACKSPACE);
  if (b == '\t') return emit(key::TAB);
  if (b == 0) return emit(with_scan(0, 0x03));  // Ctrl-@ (Ctrl-2)
  if (b <= 26) return emit(with_scan(b, scan_of(static_cast<uint8_t>('a' + b - 1))));
  if (b < 0x20) return emit(with_scan(b, scan_of(static_cast<uint8_t>(b + 0x40))));  // Ctrl-\ ] ^ _
  if (b < 0x7F) return emit(with_scan(b, scan_of(b)));
  if (!utf8_) return character(b);
  // UTF-8 lead bytes; stray continuation bytes and invalid leads are dropped.
  int len = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  if (len == 0) return;
  utf8_len_ = len;
  utf8_left_ = len - 1;
  code_point_ = b & (0x7F >> len);
  state_ = State::UTF8;
  since_ms_ = now_ms;
}

void KeyDecoder::in_utf8(uint8_t b, int64_t now_ms) {
  if ((b & 0xC0) != 0x80) {
    state_ = State::GROUND;
    return ground(b, now_ms);
  }
  code_point_ = code_point_ << 6 | (b & 0x3F);
  if (--utf8_left_ > 0) return;
  state_ = State::GROUND;
  static constexpr uint32_t SMALLEST[5] = {0, 0, 0x80, 0x800, 0x10000};
  bool valid = code_point_ >= SMALLEST[utf8_len_] && code_point_ <= 0x10FFFF &&
               !(code_point_ >= 0xD800 && code_point_ <= 0xDFFF);
  if (valid) character(code_point_);
}

void KeyDecoder::character(uint32_t code_point) {
  int code = unicode_to_cp437(code_point);
  if (code >= 0x80) emit(with_scan(static_cast<uint8_t>(code), 0));
}

void KeyDecoder::after_escape(uint8_t b, int64_t now_ms) {
  if (b == '[') return start_sequence(State::CSI, now_ms);
  if (b == 'O') return start_sequence(State::SS3, now_ms);
  state_ = State::GROUND;
  if (b > 0x20 && b < 0x7F) return emit(alt_key(b));
  // Escape pressed twice, or before a control or non-ASCII byte: the first
  // was a key of its own.
  emit(key::ESCAPE);
  ground(b, now_ms);
}

void KeyDecoder::in_csi(uint8_t b, int64_t now_ms) {
  since_ms_ = now_ms;
  if (b < 0x20 || b >= 0x7F) {
    // A control or non-ASCII byte cannot be part of a sequence: drop what
    // came so far and take the byte for itself.
    state_ = State::GROUND;
    return ground(b, now_ms);
  }
  if (state_ == State::CSI && b == '[' && first_param_ < 0 && !past_first_ && !private_) {
    state_ = State::CSI_BRACKET;
    return;
  }
  if (b >= '0' && b <= '9') {
    if (!past_first_ && !intermediate_) {
      int v = (first_param_ < 0 ? 0 : first_param_) * 10 + (b - '0');
      first_param_ = v > MAX_PARAM ? MAX_PARAM + 1 : v;
    }
    return;
  }
  if (b == ';' || b == ':') {
    past_first_ = true;
    return;
  }
  if (b >= '<' && b <= '?') {
    private_ = true;
    return;
  }
  // rxvt ends shifted editing keys with '$' where others write '~'.
  if (b == '$' && state_ == State::CSI && first_param_ >= 0 && !intermediate_) b = '~';
  if (b < 0x30) {
    intermediate_ = true;
    return;
  }
  State s = state_;
  state_ = State::GROUND;
  if (private_ || intermediate_) return;
  if (s == State::CSI)
    finish_csi(b);
  else
    finish_ss3(b);
}

void KeyDecoder::finish_csi(uint8_t final_byte) {
  switch (final_byte) {
    case '~':
    case '^':
    case '@':
      return emit(tilde_key(first_param_));
    case 'Z':
      return emit(key::BACK_TAB);
    // rxvt's shifted cursor keys.
    case 'a':
      return emit(key::UP);
    case 'b':
      return emit(key::DOWN);
    case 'c':
      return emit(key::RIGHT);
    case 'd':
      return emit(key::LEFT);
    default:
      return emit(letter_key(final_byte));
  }
}

// SS3 also carries the keypad in application mode: ESC O p..y are the
// digits, and the operators and Enter follow the VT100 layout.
void KeyDecoder::finish_ss3(uint8_t final_byte) {
  if (final_byte >= 'p' && final_byte <= 'y')
    return emit(with_scan(static_cast<uint8_t>('0' + final_byte - 'p'), 0));
  switch (final_byte) {
    case 'M':
      return emit(key::ENTER);
    case 'j':
      return emit(with_scan('*', 0x37));
    case 'k':
      return emit(with_scan('+', 0x4E));
    case 'l':
      return emit(with_scan(',', 0x33));
    case 'm':
      return emit(with_scan('-', 0x4A));
    case 'n':
      return emit(with_scan('.', 0x53));
    case 'o':
      return emit(with_scan('/', 0x35));
    case 'X':
      return emit(with_scan('=', 0x0D));
    default:
      return emit(letter_key(final_byte));
  }
}

}  // namespace qvx::real
