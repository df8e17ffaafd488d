// Every receiver command against arbitrary replies.
//
// Input: the command to run, a byte of settings, an argument byte, then a
// script of replies. The receiver side answers each request with the next
// reply of the script: a control byte c, then c & 0x3F bytes. c == 0 is
// silence; otherwise the reply is FE FE, then E0 80 when c & 0x80, the
// bytes, and FD when c & 0x40. A script that runs dry means silence, which
// ends every command by the lost link.
//
// Checked: each command returns only the results it may return, the link
// counts as lost exactly when it says so, texts stay terminated inside
// their arrays, valid results carry valid data, values a failed read must
// not touch stay as they were, and every request is a well-formed frame.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "commands/commands.h"
#include "fuzz/common.h"
#include "link/link.h"

namespace qvx::fuzz {
namespace {

Input* script = nullptr;
Bytes replied;  // every byte the receiver sent during the operation

void answer(const Bytes&) {
  uint8_t c = script->next();
  if (c == 0) return;
  Bytes r = {0xFE, 0xFE};
  if (c & 0x80) {
    r.push_back(0xE0);
    r.push_back(0x80);
  }
  for (int n = c & 0x3F; n > 0 && !script->empty(); --n) r.push_back(script->next());
  if (c & 0x40) r.push_back(0xFD);
  replied.insert(replied.end(), r.begin(), r.end());
  fake::reply(r);
}

bool one_of(int result, std::initializer_list<int> allowed) {
  for (int a : allowed)
    if (result == a) return true;
  return false;
}

bool terminated(const char* text, size_t size) { return std::memchr(text, 0, size) != nullptr; }

void check_texts_terminated() {
  FUZZ_CHECK(terminated(frequency, sizeof frequency));
  FUZZ_CHECK(terminated(signal, sizeof signal));
  FUZZ_CHECK(terminated(ctcss, sizeof ctcss));
  FUZZ_CHECK(terminated(dcs, sizeof dcs));
  FUZZ_CHECK(terminated(ltr_area, sizeof ltr_area));
  FUZZ_CHECK(terminated(ltr_goto, sizeof ltr_goto));
  FUZZ_CHECK(terminated(ltr_home, sizeof ltr_home));
  FUZZ_CHECK(terminated(ltr_id, sizeof ltr_id));
  FUZZ_CHECK(terminated(ltr_free, sizeof ltr_free));
  FUZZ_CHECK(terminated(volume_setting, sizeof volume_setting));
  FUZZ_CHECK(terminated(squelch_setting, sizeof squelch_setting));
  FUZZ_CHECK(terminated(firmver, sizeof firmver));
}

// The status reply as the receiver's protocol lays it out: bytes 4 to 6,
// each flag on its bit (bit 0 first; nullptr where a bit means nothing).
int* const STATUS_BYTES[3][8] = {
    {&volume_squelch_control_status, &dtmf_pending, &dtmf_overrun, nullptr, &squelch_status, &ctcss_active,
     &nrz_active, nullptr},
    {&tape_control, &speaker_control, &search_window, nullptr, &audio_status, &search_mode, &scan_mode,
     nullptr},
    {&frequency_received, &mode_received, &pipeline_received, nullptr, nullptr, nullptr, nullptr, nullptr},
};
// The flags that the emulation command set's status leaves out.
int* const NATIVE_ONLY[] = {&volume_squelch_control_status,
                            &search_mode,
                            &scan_mode,
                            &frequency_received,
                            &mode_received,
                            &pipeline_received};

bool native_only(const int* flag) {
  for (const int* f : NATIVE_ONLY)
    if (f == flag) return true;
  return false;
}

// fn(flag, byte, bit) for every flag of the status reply, by its place in
// STATUS_BYTES; the byte is response[4 + byte].
template <typename Fn>
void each_flag(Fn fn) {
  for (int byte = 0; byte < 3; ++byte)
    for (int bit = 0; bit < 8; ++bit)
      if (int* flag = STATUS_BYTES[byte][bit]) fn(flag, byte, bit);
}

// What the program knew before the command, for the reads that must leave
// it alone when they fail.
struct Before {
  char frequency[20];
  int32_t n_frequency;
  int mode;
  char dtmf_digit;
  int device;
  int count;
  int previous;
  int flags[std::size(STATUS_BYTES)][std::size(STATUS_BYTES[0])];  // by byte and bit, as STATUS_BYTES
  int nrz_mode;
  int cellular_capable;
  std::string readings[3];  // signal, volume, squelch: shown_reading of 5 to 7
};

std::string shown_reading(int op);

Before remember() {
  Before b;
  std::memcpy(b.frequency, frequency, sizeof frequency);
  b.n_frequency = n_frequency;
  b.mode = mode;
  b.dtmf_digit = dtmf_digit;
  b.device = device;
  b.count = count;
  b.previous = previous;
  each_flag([&](int* flag, int byte, int bit) { b.flags[byte][bit] = *flag; });
  b.nrz_mode = nrz_mode;
  b.cellular_capable = cellular_capable;
  for (int op = 5; op <= 7; ++op) b.readings[op - 5] = shown_reading(op);
  return b;
}

bool frequency_unchanged(const Before& b) {
  return n_frequency == b.n_frequency && std::memcmp(frequency, b.frequency, sizeof frequency) == 0;
}

// The frequency text and number as they follow from the five frequency
// bytes: ten nibble characters, up to two leading zeros blanked, shown to
// 100 Hz; the number is the value of the leading run of digits.
void check_frequency_from(const uint8_t* five) {
  char digit[10];
  for (int i = 0; i < 10; ++i) {
    uint8_t pair = five[4 - i / 2];
    digit[i] = static_cast<char>('0' + (i % 2 == 0 ? pair >> 4 : pair & 0x0F));
  }
  int64_t value = 0;
  for (int i = 0; i < 10 && digit[i] >= '0' && digit[i] <= '9'; ++i) value = value * 10 + digit[i] - '0';
  FUZZ_CHECK(n_frequency >= 0);
  if (value <= INT32_MAX) FUZZ_CHECK(n_frequency == value);

  char text[14];
  std::memcpy(text, digit, 4);
  text[4] = '.';
  std::memcpy(text + 5, digit + 4, 4);
  std::memcpy(text + 9, " MHz", 5);
  if (text[0] == '0') {
    text[0] = ' ';
    if (text[1] == '0') text[1] = ' ';
  }
  FUZZ_CHECK(std::memcmp(frequency, text, sizeof text) == 0);
}

// A decoded status reply sets each flag it reports to its masked bit; the
// flags the emulation identity does not report, and the decoder selection,
// keep their values there. Decoder selection: 000 DCS, 001 LTR, anything
// else leaves it.
void check_status(const Before& b, bool decoded) {
  const bool emulation = device == DEVICE_EMULATION;
  each_flag([&](int* flag, int byte, int bit) {
    const bool reported = decoded && !(emulation && native_only(flag));
    FUZZ_CHECK(*flag == (reported ? response[4 + byte] & 1 << bit : b.flags[byte][bit]));
  });
  int nrz = b.nrz_mode;
  if (decoded && !emulation && (response[7] & 0x07) == 0) nrz = NRZ_DCS;
  if (decoded && !emulation && (response[7] & 0x07) == 1) nrz = NRZ_LTR;
  FUZZ_CHECK(nrz_mode == nrz);
}

// The identity reply names the command set; anything else leaves `device`.
int device_named(int before) {
  if (std::memcmp(response + 4, "QVX", 3) == 0) return DEVICE_NATIVE;
  if (std::memcmp(response + 4, "418", 3) == 0) return DEVICE_EMULATION;
  return before;
}

// The texts of the validated reads as they follow from the reply in
// `response`: each character a nibble plus '0', then the read's own rule
// for a leading zero. `valid` tells whether the read accepts the reply.
char hi(int index) { return static_cast<char>('0' + (response[index] >> 4)); }
char lo(int index) { return static_cast<char>('0' + (response[index] & 0x0F)); }
bool digit(char c) { return c >= '0' && c <= '9'; }

struct Reading {
  std::string text;
  bool valid;
};

Reading expected_reading(int op) {
  switch (op) {
    case 5: {
      std::string t = {lo(4), hi(5), lo(5)};
      bool valid = (t[0] == '0' || t[0] == '1') && digit(t[1]) && digit(t[2]);
      if (valid && t[0] == '0') t.erase(0, 1);
      return {t, valid};
    }
    case 6:
    case 7:
      return {{hi(4), lo(4)}, digit(hi(4)) && digit(lo(4))};
    case 8: {
      std::string t = {hi(4), lo(4), hi(5), '.', lo(5)};
      bool valid = digit(t[0]) && digit(t[1]) && digit(t[2]);
      if (valid && t[0] == '0') t.erase(0, 1);
      return {t, valid};
    }
    case 9: {
      std::string t = {lo(4), hi(5), lo(5)};
      return {t, digit(t[0]) && digit(t[1]) && digit(t[2])};
    }
    default: {
      std::string t = {lo(4), '|',   hi(5), lo(5), '|', hi(6), lo(6),
                       '|',   lo(7), hi(8), lo(8), '|', hi(9), lo(9)};
      bool valid = true;
      for (char c : t) valid = valid && (c == '|' || digit(c));
      return {t, valid};
    }
  }
}

std::string shown_reading(int op) {
  switch (op) {
    case 5:
      return signal;
    case 6:
      return volume_setting;
    case 7:
      return squelch_setting;
    case 8:
      return ctcss;
    case 9:
      return dcs;
    default:
      return std::string(ltr_area) + '|' + ltr_goto + '|' + ltr_home + '|' + ltr_id + '|' + ltr_free;
  }
}

// A read that succeeds shows the valid reply. The signal and level reads
// take nothing else: after a failure they show what they showed before.
// The decoders that ran out on invalid data show that data; after a final
// refusal their text is an earlier one.
void check_reading(int op, int result, const Before& b) {
  if (op <= 7 && result != RC_FRAME_OK) {
    FUZZ_CHECK(shown_reading(op) == b.readings[op - 5]);
    return;
  }
  if (result != RC_FRAME_OK && (result != RC_RETRIES_EXHAUSTED || response[2] == 0xFA)) return;
  const Reading want = expected_reading(op);
  FUZZ_CHECK(want.valid == (result == RC_FRAME_OK));
  FUZZ_CHECK(shown_reading(op) == want.text);
}

char expected_dtmf_digit() {
  static const char KEYS[] = "0123456789ABCD*#";
  const uint8_t code = response[4];
  const int units = code & 0x0F;
  const int key = (code >> 4) * 10 + units;
  return units > 9 || key > 15 ? '\0' : KEYS[key];
}

// Levels from -78 to 177, so that both ends of 0..99 are crossed.
int level_of(int op, uint8_t arg) { return op == 16 ? arg - 78 : arg; }

int run(int op, uint8_t arg, int32_t hertz) {
  switch (op) {
    case 0:
      return Read_frequency();
    case 1:
      return Read_memory(arg);
    case 2:
      return Read_mode();
    case 3:
      return Check_cellular();
    case 4:
      return Read_status();
    case 5:
      return Read_signal_strength();
    case 6:
      return Read_volume_setting();
    case 7:
      return Read_squelch_setting();
    case 8:
      return Read_CTCSS();
    case 9:
      return Read_DCS();
    case 10:
      return Read_LTR_data();
    case 11:
      return Read_DTMF_digit();
    case 12:
      return get_id();
    case 13:
      return read_id();
    case 14:
      return Switch_Quorvix_mode();
    case 15:
      return Check_for_tallymeter();
    case 16:
      return Write_volume(level_of(op, arg));
    case 17:
      return Write_squelch(level_of(op, arg));
    case 18:
      return Write_frequency(hertz);
    default: {
      static int (*const switches[])() = {
          Enable_speaker_audio,
          Disable_speaker_audio,
          Enable_remote_volume_squelch,
          Enable_local_volume_squelch,
          Enable_DCS_mode,
          Enable_LTR_mode,
          Enable_AM_mode,
          Enable_NFM_mode,
          Enable_WFM_mode,
          Enable_scan_mode,
          Disable_scan_mode,
          Store_operating_parameters,
          Enable_tape_recorder,
          Disable_tape_recorder,
      };
      return switches[(op - 19) % 14]();
    }
  }
}

constexpr int OPS = 19 + 14;

}  // namespace
}  // namespace qvx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qvx;
  using namespace qvx::fuzz;
  Input in(data, size);
  reset();
  fast_idle_line();
  const int op = in.next() % OPS;
  const uint8_t settings = in.next();
  const uint8_t arg = in.next();
  int32_t hertz = 0;
  if (op == 18)
    for (int i = 0; i < 4; ++i) hertz = static_cast<int32_t>(static_cast<uint32_t>(hertz) << 8 | in.next());
  const bool rejected_argument = (op == 1 && arg > 99) ||
                                 ((op == 16 || op == 17) && level_of(op, arg) > 99) ||
                                 (op == 16 && level_of(op, arg) < 0) || (op == 18 && !tunable(hertz));
  device = settings & 0x01 ? DEVICE_EMULATION : DEVICE_NATIVE;
  if (settings & 0x02) previous = 0;  // first command after a search pass
  if (settings & 0x04) count = LINK_LOST;
  each_flag([&](int* flag, int, int bit) { *flag = settings & 0x08 ? 1 << bit : 0; });
  nrz_mode = settings & 0x10 ? NRZ_LTR : NRZ_DCS;
  mode = settings & 0x20 ? MODE_AM : MODE_NFM;
  cellular_capable = settings & 0x40 ? 1 : 0;
  std::memcpy(frequency, " 146.5200 MHz", 14);
  n_frequency = 146'520'000;
  dtmf_digit = 'x';

  script = &in;
  replied.clear();
  fake::set_peer(answer);
  const Before before = remember();
  const int result = run(op, arg, hertz);
  fake::set_peer(nullptr);
  script = nullptr;

  check_texts_terminated();
  check_requests_well_formed();
  FUZZ_CHECK(count >= 0 && count <= LINK_LOST);
  const bool single_exchange = op == 12 || op == 15;
  if (single_exchange) {
    FUZZ_CHECK(count == before.count && previous == before.previous);
  } else if (!fake::frames().empty()) {
    // The link is reported lost exactly when the failure counter says so.
    FUZZ_CHECK((result == RC_TIMEOUT) == (count == LINK_LOST));
  }
  if (rejected_argument) {
    FUZZ_CHECK(result == RC_REJECTED && fake::transmitted().empty());
  } else if (before.count == LINK_LOST && !single_exchange) {
    FUZZ_CHECK(result == RC_TIMEOUT && fake::transmitted().empty());
  }
  FUZZ_CHECK(device == DEVICE_NATIVE || device == DEVICE_EMULATION);

  // A refused reply is never taken for data.
  const bool reads_data = op <= 11 && op != 3;
  if (reads_data && result == (op == 4 ? 0 : RC_FRAME_OK)) FUZZ_CHECK(response[2] != 0xFA);
  constexpr int ACK = RC_ACK, OK = RC_FRAME_OK, OUT = RC_RETRIES_EXHAUSTED, LOST = RC_TIMEOUT,
                BAD = RC_REJECTED;
  switch (op) {
    case 0:
    case 1:
      FUZZ_CHECK(one_of(result, {OK, OUT, LOST}) || rejected_argument);
      if (result == OK) {
        if (op == 0)
          for (int i = 4; i <= 7; ++i) FUZZ_CHECK(response[i] <= 0x99);
        check_frequency_from(response + (op == 0 ? 3 : 4));
      } else {
        FUZZ_CHECK(frequency_unchanged(before));
      }
      break;
    case 2:
      FUZZ_CHECK(one_of(result, {OK, BAD, OUT, LOST}));
      if (result == OK) {
        const uint8_t m = response[3];
        FUZZ_CHECK(mode == (m == 0x02 ? MODE_AM : m == 0x05 ? MODE_NFM : m == 0x06 ? MODE_WFM : -1));
      } else {
        FUZZ_CHECK(mode == before.mode);
      }
      if (result == BAD) FUZZ_CHECK(!one_of(response[3], {0x02, 0x05, 0x06}));
      break;
    case 3:
      FUZZ_CHECK(one_of(result, {OK, LOST}));
      FUZZ_CHECK(cellular_capable == (result == OK ? response[2] == 0xFB : before.cellular_capable));
      break;
    case 4:
      FUZZ_CHECK(one_of(result, {0, OUT, LOST}));
      check_status(before, result == 0);
      break;
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
      FUZZ_CHECK(one_of(result, {OK, OUT, LOST}));
      check_reading(op, result, before);
      break;
    case 11:
      FUZZ_CHECK(one_of(result, {OK, RC_NO_DIGIT, BAD, OUT, LOST}));
      if (result == OK) {
        FUZZ_CHECK(dtmf_digit != '\0' && dtmf_digit == expected_dtmf_digit());
      } else {
        FUZZ_CHECK(dtmf_digit == before.dtmf_digit);
      }
      if (result == RC_NO_DIGIT) FUZZ_CHECK(response[4] == 0x99);
      if (result == BAD)
        FUZZ_CHECK(response[2] != 0xFA && response[4] != 0x99 && expected_dtmf_digit() == '\0');
      if (result == OUT) FUZZ_CHECK(response[2] == 0xFA);
      break;
    case 12:
      // A refusal is no identification.
      FUZZ_CHECK(one_of(result, {OK, BAD, LOST}));
      // The refused attempt waits out its window, and what comes meanwhile
      // may stand in `response` by then: the refusal is in what was sent.
      if (result == BAD) FUZZ_CHECK(std::find(replied.begin(), replied.end(), 0xFA) != replied.end());
      if (result == OK) {
        const char version[] = {static_cast<char>('0' + (response[7] >> 4)), '.',
                                static_cast<char>('0' + (response[7] & 0x0F)), '\0'};
        FUZZ_CHECK(std::memcmp(firmver, version, sizeof version) == 0);
      }
      FUZZ_CHECK(device == (result == OK ? device_named(before.device) : before.device));
      break;
    case 13:
    case 14:
      FUZZ_CHECK(one_of(result, op == 13 ? std::initializer_list<int>{OK, LOST}
                                         : std::initializer_list<int>{OK, OUT, BAD, LOST}));
      FUZZ_CHECK(device == (result == OK ? device_named(before.device) : before.device));
      break;
    case 15:
      FUZZ_CHECK(one_of(result, {ACK, LOST}));
      break;
    case 16:
    case 17: {
      const int level = level_of(op, arg);
      FUZZ_CHECK(one_of(result, {ACK, OUT, BAD, LOST}));
      for (const Bytes& f : fake::frames()) FUZZ_CHECK(f[6] == ((level / 10) << 4 | level % 10));
      break;
    }
    case 18:
      FUZZ_CHECK(one_of(result, {ACK, OUT, BAD, LOST}));
      for (const Bytes& f : fake::frames()) {
        FUZZ_CHECK(f.size() == 11 && f[4] == 0x05);
        FUZZ_CHECK(bcd_hertz(&f[5]) == hertz);
      }
      break;
    default:
      FUZZ_CHECK(one_of(result, {ACK, OUT, BAD, LOST}));
      break;
  }
  return 0;
}
