// The squelch codes a channel may ask for, as the receiver decodes them:
// the 50 standard CTCSS tones (67.0 to 254.1 Hz) and the 104 standard DCS
// codes (three octal digits, 023 to 754). A tone is kept in tenths of a
// hertz (1148 for 114.8 Hz), a code as its three digits read as a decimal
// number (23 for 023), so that both compare at once with what the
// receiver's readers give (state/receiver.h: `ctcss` "67.0", "114.8";
// `dcs` "023") once parsed by the functions below.
#pragma once

#include <cstdint>
#include <string_view>

namespace qvx {

constexpr int16_t NO_TONE = 0;  // no CTCSS squelch
constexpr int16_t NO_CODE = 0;  // no DCS squelch (000 is no standard code)

// In ascending order.
extern const int16_t CTCSS_TONES[50];
extern const int16_t DCS_CODES[104];

bool standard_ctcss(int tenths);
bool standard_dcs(int code);

// A tone in hertz as written in a list or shown by the receiver ("67",
// "67.0", "114.8", "114.80"; blanks around it allowed): its tenths, or -1
// when it is no such number.
int parse_ctcss(std::string_view text);
// A code of one to three decimal digits ("23", "023"): its value read as
// decimal, or -1. Octal or not is standard_dcs's question.
int parse_dcs(std::string_view text);

// The receiver's text forms: "67.0", "114.8" (room for 6) and "023" (4).
void ctcss_text(int tenths, char* out);
void dcs_text(int code, char* out);

}  // namespace qvx
