// Key codes as the key queue makes them from the keyboard's BIOS values:
// the character when the key has one, otherwise its scan code moved up past
// the character range (scan code + 127), so that one byte tells every key.
// PgUp and PgDn carry the characters 133 and 136, which are the panel's
// +10/-10 level steps; a typed character outside ASCII arrives as its code
// page 437 code.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace qvx {

constexpr int SCAN_CODE_OFFSET = 127;

// The key code of a BIOS key value.
constexpr uint8_t key_code(int bios_key) {
  uint8_t character = static_cast<uint8_t>(bios_key & 0xFF);
  uint8_t scan = static_cast<uint8_t>((bios_key >> 8) & 0xFF);
  return (character == 0x00 || character == 0xFF) ? static_cast<uint8_t>(scan + SCAN_CODE_OFFSET) : character;
}

constexpr int KEY_ENTER = key_code(key::ENTER);
constexpr int KEY_ESC = key_code(key::ESCAPE);
constexpr int KEY_BACKSPACE = key_code(key::BACKSPACE);
constexpr int KEY_CTRL_X = 24;
constexpr int KEY_UP = key_code(key::UP);
constexpr int KEY_LEFT = key_code(key::LEFT);
constexpr int KEY_RIGHT = key_code(key::RIGHT);
constexpr int KEY_DOWN = key_code(key::DOWN);
constexpr int KEY_PLUS_10 = key_code(key::PAGE_UP);
constexpr int KEY_MINUS_10 = key_code(key::PAGE_DOWN);
constexpr int KEY_F1 = key_code(key::F1);
constexpr int KEY_F2 = key_code(key::F1 + 0x100);  // the next scan code
constexpr int KEY_TAB = key_code(key::TAB);
constexpr int KEY_BACK_TAB = key_code(key::BACK_TAB);
constexpr int KEY_HOME = key_code(key::HOME);
constexpr int KEY_END = key_code(key::END);

// The codes the panel's keys have always had.
static_assert(KEY_ENTER == 13 && KEY_ESC == 27 && KEY_BACKSPACE == 8);
static_assert(KEY_UP == 199 && KEY_LEFT == 202 && KEY_RIGHT == 204 && KEY_DOWN == 207);
static_assert(KEY_PLUS_10 == 133 && KEY_MINUS_10 == 136);

}  // namespace qvx
