/*
 * Keeps a fixed array of compiled regular expressions, filled from the front by alert_add;
 * alert_matches tries them in order and stops at the first hit.
 */
#include "activity/alert.h"

#include <regex.h>

#include <cstdio>

namespace qvx {
namespace {

regex_t patterns[MAX_ALERTS];
int pattern_count = 0;

}  // namespace

bool alert_add(const char* pattern, char* why, size_t size) {
  if (pattern_count == MAX_ALERTS) {
    std::snprintf(why, size, "at most %d patterns", MAX_ALERTS);
    return false;
  }
  int rc = regcomp(&patterns[pattern_count], pattern, REG_EXTENDED | REG_NOSUB);
  if (rc != 0) {
    regerror(rc, &patterns[pattern_count], why, size);  // nothing to free
    return false;
  }
  // Counted only after a successful compile, so a failed pattern's slot is reused and never
  // reaches regexec or regfree.
  ++pattern_count;
  return true;
}

bool alert_matches(const char* findings) {
  for (int i = 0; i < pattern_count; ++i)
    if (regexec(&patterns[i], findings, 0, nullptr, 0) == 0) return true;
  return false;
}

void alerts_clear() {
  for (int i = 0; i < pattern_count; ++i) regfree(&patterns[i]);
  pattern_count = 0;
}

}  // namespace qvx
