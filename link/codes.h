// Result codes shared by the exchange engine, the receiver commands, the
// line editor and the control phase. Plain integers, as the receiver
// protocol code has always passed them around.
#pragma once

namespace qvx {

constexpr int RC_ACK = 10;                // receiver accepted (FB); accessory answered
constexpr int RC_RETRIES_EXHAUSTED = 11;  // four attempts refused or invalid
constexpr int RC_TIMEOUT = 14;            // link lost
constexpr int RC_REJECTED = 15;           // argument out of range, or reply not allowed
constexpr int RC_FRAME_OK = 16;           // complete reply; valid data
constexpr int RC_NO_DIGIT = 17;           // no DTMF digit waiting
constexpr int RC_EXIT = 19;               // operator pressed Ctrl-X
constexpr int RC_ESCAPE = 27;             // Escape in the line editor

// The receiver refused the command, or answered it with something else:
// nothing changed, and nothing may be shown as done.
constexpr bool command_refused(int result) { return result == RC_RETRIES_EXHAUSTED || result == RC_REJECTED; }

}  // namespace qvx
