// Where each status flag sits in the status reply (7F 05), for the reader
// that takes them into the receiver's state and the trace that names them.
// In the emulation identity the reply is one byte shorter and only some
// flags are reported; the others keep their values. Private to commands/.
#pragma once

#include <cstdint>

#include "state/receiver.h"

namespace qvx {

struct StatusBit {
  int* flag;      // its home in the receiver's state
  int index;      // in `response`: 4 is the reply's first data byte
  uint8_t mask;
  bool in_emulation;
  const char* name;  // as the trace writes it when set
};

inline const StatusBit STATUS_BITS[] = {
    {&volume_squelch_control_status, 4, 0x01, false, "computer control"},
    {&dtmf_pending, 4, 0x02, true, "DTMF waiting"},
    {&dtmf_overrun, 4, 0x04, true, "DTMF overrun"},
    {&squelch_status, 4, 0x10, true, "squelch open"},
    {&ctcss_active, 4, 0x20, true, "CTCSS"},
    {&nrz_active, 4, 0x40, true, "NRZ"},
    {&tape_control, 5, 0x01, true, "tape relay"},
    {&speaker_control, 5, 0x02, true, "speaker"},
    {&search_window, 5, 0x04, true, "search window"},
    {&audio_status, 5, 0x10, true, "audio"},
    {&search_mode, 5, 0x20, false, "search"},
    {&scan_mode, 5, 0x40, false, "scan"},
    {&frequency_received, 6, 0x01, false, "frequency received"},
    {&mode_received, 6, 0x02, false, "mode received"},
    {&pipeline_received, 6, 0x04, false, "pipeline received"},
};
// The native reply's decoder selection, in its fourth data byte.
constexpr int DECODER_INDEX = 7;
constexpr uint8_t DECODER_MASK = 0x07;
constexpr uint8_t DECODER_DCS_BITS = 0x00;
constexpr uint8_t DECODER_LTR_BITS = 0x01;

}  // namespace qvx
