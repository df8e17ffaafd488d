// A receiver for the tests that run the control phase: it answers every
// request by its command bytes with valid data, keeps the frequency and
// mode it was last given, and opens its squelch where the test says; and
// a part that types keys at the boundaries between passes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/unit/support.h"

namespace qvx::test {

struct PanelReceiver {
  int32_t hz = 146'520'000;
  uint8_t mode_byte = 0x05;  // narrow FM
  // Whether the squelch is open on `hz`; the status read shows it.
  std::function<bool(int32_t hz)> open_at = [](int32_t) { return false; };
  // The CTCSS tone (tenths of Hz, 0 none) and DCS code (octal digits as
  // decimal, 0 none) heard on `hz`.
  std::function<int(int32_t hz)> tone_at = [](int32_t) { return 0; };
  std::function<int(int32_t hz)> code_at = [](int32_t) { return 0; };
  bool dcs_decoder = true;  // the NRZ decoder is on DCS, else on LTR
  bool speaker_on = true;   // switched by 7F 0A and 7F 0B
  bool scanning = false;    // the receiver's own scan (Store and Scan)
  bool cellular = true;
  // Refuses tunes to these frequencies.
  std::function<bool(int32_t hz)> refuse_at = [](int32_t) { return false; };
  // Runs on each request before it is answered.
  std::function<void(const Bytes&)> on_request;

  PanelReceiver();
  Bytes answer(const Bytes& request);
  // Requests without preamble, FD and the receiver's address pair.
  std::vector<std::string> sent() const;
  ScriptedReceiver line;
};

// Types the keys in turn, one after each pass's key step, then Ctrl-X
// after each pass until the program leaves; a key code of 0 types nothing
// after that pass. Joins as a part beside the
// panel; `after_pass` runs at the same place, with the pass's number.
void type_keys(const std::vector<uint16_t>& keys, std::function<void(int pass)> after_pass = nullptr);

// A BIOS value for a key that carries a character.
constexpr uint16_t ch(char c) { return static_cast<uint8_t>(c); }

}  // namespace qvx::test
