// Turns the byte stream of a terminal's keyboard into BIOS key values: the
// character in the low byte, the scan code of the PC keyboard in the high
// byte, character 0 for keys that have none (arrows, function keys).
//
// It understands the escape sequences of xterm, the VT220 and the Linux
// console in their CSI (ESC [) and SS3 (ESC O) forms, modifiers included
// (reported as the plain key), and UTF-8 or Latin-1 characters, which are
// given their code page 437 codes. Unknown sequences are swallowed whole.
// A lone Escape is only known as such once the escape delay has passed with
// nothing following it. Fixed storage only: hostile input cannot make it
// grow or stall.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace qvx::real {

class KeyDecoder {
 public:
  static constexpr int QUEUE_SIZE = 64;
  static constexpr int DEFAULT_ESCAPE_DELAY_MS = 25;

  void set_escape_delay_ms(int ms) { delay_ms_ = ms < 0 ? 0 : ms; }
  // UTF-8 input (the default) or one byte per character (Latin-1).
  void set_utf8(bool on) { utf8_ = on; }

  void feed(uint8_t byte, int64_t now_ms);
  // Ends a sequence that has stalled for the escape delay: a lone ESC
  // becomes the Escape key, anything longer is dropped.
  void expire(int64_t now_ms);
  bool in_sequence() const { return state_ != State::GROUND; }
  int64_t deadline_ms() const { return since_ms_ + delay_ms_; }

  // Keys decoded and not yet taken; a key decoded while the queue is full
  // is dropped. Feeding no more bytes than room() never loses one: a byte
  // yields at most one key, except the byte after a pending Escape (a
  // control or non-ASCII byte), which brings the Escape out too, so a
  // pending Escape holds a place of its own.
  int room() const { return QUEUE_SIZE - count_ - (state_ == State::ESCAPE ? 1 : 0); }
  bool peek(uint16_t& key) const;
  bool pop(uint16_t& key);

 private:
  enum class State : uint8_t { GROUND, ESCAPE, CSI, CSI_BRACKET, SS3, UTF8 };

  void ground(uint8_t b, int64_t now_ms);
  void after_escape(uint8_t b, int64_t now_ms);
  void in_csi(uint8_t b, int64_t now_ms);
  void in_utf8(uint8_t b, int64_t now_ms);
  void finish_csi(uint8_t final_byte);
  void finish_ss3(uint8_t final_byte);
  void start_sequence(State s, int64_t now_ms);
  void character(uint32_t code_point);
  void emit(uint16_t key);

  State state_ = State::GROUND;
  bool utf8_ = true;
  int delay_ms_ = DEFAULT_ESCAPE_DELAY_MS;
  int64_t since_ms_ = 0;
  // Parameters of the sequence under way: only the first number matters.
  int first_param_ = -1;
  bool past_first_ = false;
  bool private_ = false;
  bool intermediate_ = false;
  // UTF-8 character under way.
  uint32_t code_point_ = 0;
  int utf8_left_ = 0;
  int utf8_len_ = 0;
  uint16_t queue_[QUEUE_SIZE] = {};
  int head_ = 0;
  int count_ = 0;
};

}  // namespace qvx::real
