// Status flags, signal strength, and the volume and squelch levels.
#include "commands/commands.h"
#include "commands/patterns.h"
#include "commands/status_bits.h"

namespace qvx {

namespace {

void take_status() {
  bool emulation = device == DEVICE_EMULATION;
  for (const StatusBit& bit : STATUS_BITS)
    if (bit.in_emulation || !emulation) *bit.flag = response[bit.index] & bit.mask;
  if (emulation) return;
  // Decoder selection: 000 DCS, 001 LTR; other combinations leave it.
  uint8_t decoder = response[DECODER_INDEX] & DECODER_MASK;
  if (decoder == DECODER_DCS_BITS) nrz_mode = NRZ_DCS;
  if (decoder == DECODER_LTR_BITS) nrz_mode = NRZ_LTR;
}

// The readings are packed decimal: a nibble above 9 is no digit, and such
// a reply is retried. It is tested before anything is taken, as the
// frequency is, so that the panel, the network clients and the level keys
// only ever see a value the receiver reported.
bool packed_digits(uint8_t byte) { return (byte >> 4) <= 9 && (byte & 0x0F) <= 9; }

// Three digits: hundreds (0 or 1) in the low nibble of 4, whose high nibble
// carries nothing, tens and units in 5.
bool signal_valid() { return (response[4] & 0x0F) <= 1 && packed_digits(response[5]); }

void take_signal() {
  signal[0] = static_cast<char>(low_digit(response[4]));
  signal[1] = static_cast<char>(high_digit(response[5]));
  signal[2] = static_cast<char>(low_digit(response[5]));
  signal[3] = '\0';
}

bool level_valid() { return packed_digits(response[4]); }

void take_level(char* text) {
  text[0] = static_cast<char>(high_digit(response[4]));
  text[1] = static_cast<char>(low_digit(response[4]));
  text[2] = '\0';
}

int read_level(const Request& request, char* text) {
  int result = validated_read(request, level_valid);
  if (result == RC_FRAME_OK) take_level(text);
  return result;
}

int write_level(const Request& request, int value) {
  if (value < LEVEL_MIN || value > LEVEL_MAX) return RC_REJECTED;
  return acknowledged(request, {packed(value)});
}

}  // namespace

// Deliberate: 0, none of the result codes, once a reply is decoded.
int Read_status() {
  int result = plain_read(device == DEVICE_EMULATION ? READ_STATUS_EMULATION : READ_STATUS);
  if (result != RC_FRAME_OK) return result;
  take_status();
  return 0;
}

int Read_signal_strength() {
  int result = validated_read(READ_SIGNAL, signal_valid);
  if (result != RC_FRAME_OK) return result;
  take_signal();
  if (signal[0] == '0') {
    signal[0] = signal[1];
    signal[1] = signal[2];
    signal[2] = '\0';
  }
  return result;
}

// A level below 10 keeps its leading zero.
int Read_volume_setting() { return read_level(READ_VOLUME, volume_setting); }
int Read_squelch_setting() { return read_level(READ_SQUELCH, squelch_setting); }

int Write_volume(int value) { return write_level(WRITE_VOLUME, value); }
int Write_squelch(int value) { return write_level(WRITE_SQUELCH, value); }

}  // namespace qvx
