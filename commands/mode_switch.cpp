// Moving the receiver between its native command set and its KT418
// emulation, and the probe for the Tallymeter accessory.
#include <cstring>

#include "commands/commands.h"
#include "commands/patterns.h"
#include "link/link.h"

namespace qvx {

namespace {

// The maker's code, "KT418" in ASCII.
constexpr uint8_t FACTORY_CODE[ACCESS_CODE_LENGTH] = {0x4B, 0x54, 0x34, 0x31, 0x38};

}  // namespace

// The receiver changes mode only after this code, in either direction.
uint8_t access_code[ACCESS_CODE_LENGTH] = {FACTORY_CODE[0], FACTORY_CODE[1], FACTORY_CODE[2], FACTORY_CODE[3],
                                           FACTORY_CODE[4]};

void commands_reset() { std::memcpy(access_code, FACTORY_CODE, sizeof access_code); }

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool set_access_code(const char* text, const char** why) {
  // Unset or empty: the factory code stays.
  if (text == nullptr || *text == '\0') return true;
  uint8_t code[ACCESS_CODE_LENGTH];
  int digits = 0;
  for (; text[digits] != '\0'; ++digits) {
    int value = hex_value(text[digits]);
    if (value < 0 || digits >= 2 * ACCESS_CODE_LENGTH) break;
    if (digits % 2 == 0) {
      code[digits / 2] = static_cast<uint8_t>(value << 4);
    } else {
      code[digits / 2] |= static_cast<uint8_t>(value);
    }
  }
  if (digits != 2 * ACCESS_CODE_LENGTH || text[digits] != '\0') {
    if (why) *why = "must be ten hex digits";
    return false;
  }
  // FD would end the request early, FE restart it, FF end it unsent.
  static_assert(END_OF_FRAME == 0xFD && PREAMBLE == 0xFE && END_MARKER == 0xFF);
  static const char* const breaks[] = {"byte FD would break the framing", "byte FE would break the framing",
                                       "byte FF would break the framing"};
  for (uint8_t byte : code) {
    if (byte >= END_OF_FRAME) {
      if (why) *why = breaks[byte - END_OF_FRAME];
      return false;
    }
  }
  for (int i = 0; i < ACCESS_CODE_LENGTH; ++i) access_code[i] = code[i];
  return true;
}

int Switch_Quorvix_mode() {
  uint8_t direction = device == DEVICE_NATIVE ? TO_EMULATION : TO_NATIVE;
  const uint8_t* c = access_code;
  int result = acknowledged(SWITCH_COMMAND_SET, {c[0], c[1], c[2], c[3], c[4], direction});
  if (result != RC_ACK) return result;
  // The receiver now answers with its new identity.
  return read_id() == RC_TIMEOUT ? RC_TIMEOUT : RC_FRAME_OK;
}

// The accessory answers the identity query at its own address. It may well
// be absent, so its silence must not count towards a lost link.
// Deliberate: any answer at all counts as present.
int Check_for_tallymeter() {
  return single_exchange(ADDR_TALLYMETER, READ_IDENTITY) == RC_TIMEOUT ? RC_TIMEOUT : RC_ACK;
}

}  // namespace qvx
