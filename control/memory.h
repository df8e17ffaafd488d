// The program's memory channels and its own scan, as the network server
// asks for them (Hamlib's memory and scan commands). The part that holds
// the channel lists provides them with set_memory(); control holds only
// the provider, so that the server reaches the lists without knowing the
// part that has them.
#pragma once

#include <cstdint>

#include "state/channel_tag.h"

namespace qvx {

// A channel of the current list (the one the channel view shows).
struct MemoryChannel {
  int32_t number = -1;
  int32_t hz = 0;
  int mode = 0;          // MODE_NFM, MODE_WFM, MODE_AM
  int ctcss_tenths = 0;  // the CTCSS tone it stops for, in tenths of a hertz; 0: none
  int dcs_code = 0;      // the DCS code, its three digits read as decimal (23: 023); 0: none
  bool locked_out = false;
  bool priority = false;
  char name[CHANNEL_NAME_BYTES] = {};
};

// What a client asks of the scan: the channel lists, the search of the
// --search range, a priority watch, or the end of the scan.
enum class ScanAsk : uint8_t { lists, search, priority, stop };

struct Memory {
  // Channel `number` of the current list; false when it has none such.
  bool (*channel)(int32_t number, MemoryChannel* out) = nullptr;
  // The lowest and highest channel numbers of the current list; false
  // when there is no list.
  bool (*numbers)(int32_t* first, int32_t* last) = nullptr;
  // Between passes only (they send receiver commands): the receiver tuned
  // to channel `number` (0, RC_TIMEOUT, or RC_REJECTED with the reason),
  // and the scan started or stopped (false with the reason).
  int (*tune)(int32_t number, const char** why) = nullptr;
  bool (*scan)(ScanAsk ask, const char** why) = nullptr;
  // The channel the scan is on locked out for this run, as the channel
  // view's L: the scan goes on past it. False with the reason when the
  // scan is on no channel.
  bool (*lockout)(const char** why) = nullptr;
};

void set_memory(const Memory& memory);
// The provider's functions; all null when no part provides them.
const Memory& memory();

}  // namespace qvx
