// Alerts: POSIX extended regular expressions matched against the findings
// of each finished transmission ("CTCSS=100.0 DTMF=911", see
// format_findings).
#pragma once

#include <cstddef>

namespace qvx {

constexpr int MAX_ALERTS = 16;

// Compiles `pattern` and keeps it. False, with the reason in `why`, when it
// is not a valid expression or MAX_ALERTS are kept already.
bool alert_add(const char* pattern, char* why, size_t size);
// Whether any pattern matches somewhere in `findings`.
bool alert_matches(const char* findings);
void alerts_clear();

}  // namespace qvx
