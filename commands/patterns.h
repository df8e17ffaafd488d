// The retry patterns every receiver command follows, and the request frame
// they send. Private to commands/.
//
// A request is FE FE <destination> E0, the request's bytes from the
// command table, any data, FD, written into `command` and ended by the FF
// marker. An attempt is one request through Send_command;
// its repeats after a time-out belong to the same attempt. Each pattern
// allows four attempts per counter and tests for a lost link (count > 4)
// first after every attempt.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "commands/command_table.h"
#include "link/frame.h"
#include "link/link.h"

namespace qvx {

// The variable bytes a request carries after its fixed ones.
using Data = std::initializer_list<uint8_t>;

constexpr int ATTEMPTS = 4;

// Writes the request into `command` and its reply length into `expected`.
void put_request(uint8_t destination, const Request& request, Data data = {});

// One attempt to the receiver at `address`. False when the link is lost.
bool attempt(const Request& request, Data data = {});

inline bool refused() { return response[2] == REFUSED; }
inline uint8_t high_digit(uint8_t packed) { return static_cast<uint8_t>('0' + (packed >> 4)); }
inline uint8_t low_digit(uint8_t packed) { return static_cast<uint8_t>('0' + (packed & 0x0F)); }
// A text's char, or the byte high_digit() or low_digit() made of a nibble.
inline bool is_digit(int c) { return c >= '0' && c <= '9'; }
inline uint8_t packed(int value) { return static_cast<uint8_t>((value / 10) << 4 | value % 10); }

// FB: RC_ACK. FA: another attempt, RC_RETRIES_EXHAUSTED after the fourth.
// Anything else: RC_REJECTED at once.
int acknowledged(const Request& request, Data data = {});

// FA: another attempt. Otherwise `decode` says whether the data in
// `response` are valid; invalid data take another attempt on the same
// counter. RC_FRAME_OK when valid. A reader that writes its text as it
// decodes (the tone and trunking decoders) keeps invalid data in it; the
// signal and level readers only test here and take the data once valid.
int validated_read(const Request& request, bool (*decode)());

// FA: another attempt. Any other reply stands in `response` for the caller
// to decode as received: RC_FRAME_OK.
int plain_read(const Request& request, Data data = {});

// As validated_read, but refusals and invalid data count on separate
// counters, so up to seven attempts are made. `valid` only tests.
int two_counter_read(const Request& request, bool (*valid)());

// FA: another attempt. `judge` returns RC_NO_DIGIT or RC_FRAME_OK for a
// known code, 0 for an unknown one, which takes another attempt. Running
// out gives RC_RETRIES_EXHAUSTED after a refusal, RC_REJECTED after an
// unknown code.
int digit_read(const Request& request, int (*judge)());

// One exchange through comm_loop: no retries, no failure accounting.
int single_exchange(uint8_t destination, const Request& request);

}  // namespace qvx
