/*
 * Builds request frames, sends them and decides from the reply whether to send again. The retrying
 * functions go through attempt(), which has put_request() lay out the frame and Send_command()
 * carry it, and then look at the reply code in response[2]. single_exchange() goes to comm_loop()
 * instead and leaves the verdict to its caller. All of them share the global command, expected and
 * response, so a reply must be decoded before the next request goes out.
 */
#include "commands/patterns.h"

#include "state/receiver.h"

namespace qvx {

// A two-byte request without data, such as READ_CTCSS, fills indexes 0 to 6 up to FD and puts the
// marker at 7. Data beyond the buffer's room is dropped without notice.
void put_request(uint8_t destination, const Request& request, Data data) {
  int i = 0;
  command[i++] = PREAMBLE;
  command[i++] = PREAMBLE;
  command[i++] = destination;
  command[i++] = ADDR_CONTROLLER;
  for (int b = 0; b < request.size; ++b) command[i++] = request.bytes[b];
  for (uint8_t byte : data) {
    if (i >= FRAME_BUFFER - 2) break;  // room for FD and the marker
    command[i++] = byte;
  }
  command[i++] = END_OF_FRAME;
  command[i] = END_MARKER;
  expected = request.reply;
}

bool attempt(const Request& request, Data data) {
  put_request(static_cast<uint8_t>(address), request, data);
  Send_command();
  return count < LINK_LOST;
}

int acknowledged(const Request& request, Data data) {
  for (int attempts = 0; attempts < ATTEMPTS; ++attempts) {
    // The lost link is tested before response, which may still hold an earlier frame's bytes.
    if (!attempt(request, data)) return RC_TIMEOUT;
    if (response[2] == ACCEPTED) return RC_ACK;
    if (!refused()) return RC_REJECTED;
  }
  return RC_RETRIES_EXHAUSTED;
}

int validated_read(const Request& request, bool (*decode)()) {
  for (int attempts = 0; attempts < ATTEMPTS; ++attempts) {
    if (!attempt(request)) return RC_TIMEOUT;
    if (refused()) continue;
    // Invalid data simply falls through to the next turn, so two refusals and two invalid replies
    // use up all four attempts.
    if (decode()) return RC_FRAME_OK;
  }
  return RC_RETRIES_EXHAUSTED;
}

int plain_read(const Request& request, Data data) {
  for (int attempts = 0; attempts < ATTEMPTS; ++attempts) {
    if (!attempt(request, data)) return RC_TIMEOUT;
    if (!refused()) return RC_FRAME_OK;
  }
  return RC_RETRIES_EXHAUSTED;
}

int two_counter_read(const Request& request, bool (*valid)()) {
  int attempts = 0;
  int validate_attempts = 0;
  // Three refusals and three invalid replies still leave both counters below four; the seventh
  // failure, of either kind, ends the loop.
  while (attempts < ATTEMPTS && validate_attempts < ATTEMPTS) {
    if (!attempt(request)) return RC_TIMEOUT;
    if (refused()) {
      ++attempts;
    } else if (valid()) {
      return RC_FRAME_OK;
    } else {
      ++validate_attempts;
    }
  }
  return RC_RETRIES_EXHAUSTED;
}

int digit_read(const Request& request, int (*judge)()) {
  // Only the final attempt decides the result: three refusals followed by an unknown code give
  // RC_REJECTED.
  bool last_refused = false;
  for (int attempts = 0; attempts < ATTEMPTS; ++attempts) {
    if (!attempt(request)) return RC_TIMEOUT;
    last_refused = refused();
    if (last_refused) continue;
    // Zero is reserved for "try again", so any code judge returns as a result must be nonzero.
    if (int result = judge()) return result;
  }
  return last_refused ? RC_RETRIES_EXHAUSTED : RC_REJECTED;
}

int single_exchange(uint8_t destination, const Request& request) {
  put_request(destination, request);
  return comm_loop();
}

}  // namespace qvx
