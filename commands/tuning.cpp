// Tuning: set and read the frequency, read a memory channel, read the
// demodulation mode, and probe the cellular band.
//
// A frequency travels as five packed-decimal bytes, ten digits, the least
// significant pair first: 146 520 000 Hz is 00 00 52 46 01.
#include <cstring>

#include "commands/band_plan.h"
#include "commands/commands.h"
#include "commands/patterns.h"

namespace qvx {

namespace {

constexpr int64_t HERTZ_MAX = 2'147'483'647;
constexpr int DIGITS = 10;

// Builds `n_frequency` and the display text from the five frequency bytes.
// The text shows the frequency to 100 Hz as "dddd.dddd MHz" with at most
// two leading zeros blanked; the number keeps every digit, up to the first
// nibble that is not a digit.
void take_frequency(const uint8_t* bytes) {
  for (int i = 0; i < DIGITS; ++i) {
    uint8_t pair = bytes[4 - i / 2];
    frequency[i] = static_cast<char>(i % 2 == 0 ? high_digit(pair) : low_digit(pair));
  }
  int64_t hertz = 0;
  for (int i = 0; i < DIGITS && is_digit(frequency[i]); ++i) hertz = hertz * 10 + (frequency[i] - '0');
  n_frequency = static_cast<int32_t>(hertz > HERTZ_MAX ? HERTZ_MAX : hertz);

  std::memmove(frequency + 5, frequency + 4, 6);
  frequency[4] = '.';
  if (frequency[0] == '0') {
    frequency[0] = ' ';
    if (frequency[1] == '0') frequency[1] = ' ';
  }
  std::memcpy(frequency + 9, " MHz", 5);
}

// The five bytes of a frequency, the least significant pair first.
void pack_frequency(int32_t freq, uint8_t* bytes) {
  for (int i = 0; i < 5; ++i) {
    int low = freq % 10;
    freq /= 10;
    int high = freq % 10;
    freq /= 10;
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
}

// A nibble above 9 is no digit: such a reply is retried, never taken as a
// frequency (it would cut the number short and lose the frequency to
// return to after the cellular probe).
bool frequency_valid() {
  for (int i = 3; i <= 7; ++i)
    if (!is_digit(high_digit(response[i])) || !is_digit(low_digit(response[i]))) return false;
  return true;
}

}  // namespace

bool frequency_tunable(int32_t freq) { return in_tuning_range(freq) && on_raster(freq); }

int Write_frequency(int32_t freq) {
  if (!frequency_tunable(freq)) return RC_REJECTED;
  uint8_t bytes[5];
  pack_frequency(freq, bytes);
  return acknowledged(WRITE_FREQUENCY, {bytes[0], bytes[1], bytes[2], bytes[3], bytes[4]});
}

// The receiver took the tune: what a read of the frequency would give now.
void tuned_to(int32_t freq) {
  if (!frequency_tunable(freq)) return;
  uint8_t bytes[5];
  pack_frequency(freq, bytes);
  take_frequency(bytes);
}

int Read_frequency() {
  int result = two_counter_read(READ_FREQUENCY, frequency_valid);
  if (result == RC_FRAME_OK) take_frequency(response + 3);
  return result;
}

int Read_memory(int ml) {
  // Channels are two packed digits; anything else would not fit the byte and
  // could put a framing byte into the request.
  if (ml < 0 || ml > 99) return RC_REJECTED;
  int result = plain_read(READ_MEMORY, {packed(ml)});
  if (result == RC_FRAME_OK) take_frequency(response + 4);
  return result;
}

int Read_mode() {
  int result = plain_read(READ_MODE);
  if (result != RC_FRAME_OK) return result;
  switch (response[3]) {
    case MODE_BYTE_AM:
      mode = MODE_AM;
      break;
    case MODE_BYTE_NFM:
      mode = MODE_NFM;
      break;
    case MODE_BYTE_WFM:
      mode = MODE_WFM;
      break;
    default:
      return RC_REJECTED;
  }
  return RC_FRAME_OK;
}

// The receiver refuses a cellular frequency unless it may tune that band.
int Check_cellular() {
  int result = Write_frequency(CELLULAR_PROBE);
  if (result == RC_TIMEOUT) return RC_TIMEOUT;
  cellular_capable = result == RC_ACK ? 1 : 0;
  return RC_FRAME_OK;
}

}  // namespace qvx
