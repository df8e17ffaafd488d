// Frequencies as the band scope writes them: in MHz for the receiver's
// frequencies, in kHz for steps, without a trailing zero where the width
// does not matter ("146.52 MHz", "12.5 kHz") and with a fixed number of
// decimals where it does (the scale's labels, the cursor's readout).
#pragma once

#include <cstdint>

namespace qvx::scope {

// `hz` in MHz with `decimals` decimals (0 to 6); -1: as many as it needs,
// none for a whole MHz. Cut to fit `size`. Returns the length.
int mhz_text(int64_t hz, int decimals, char* out, int size);
// `hz` in kHz, as many decimals as it needs ("5", "12.5", "6.25").
int khz_text(int64_t hz, char* out, int size);

}  // namespace qvx::scope
