/*
 * Passes the scope's text to the notice line and keeps the time, so that a later ageing call can
 * take it away again.
 */
#include "scope/scope_notice.h"

#include "platform/platform.h"

namespace qvx::scope {
namespace {

// With the network server's notes (30) and above the search's (40).
constexpr int SCOPE_URGENCY = 35;

bool shown = false;
int32_t shown_at = 0;

}  // namespace

void scope_notice(const char* text) {
  notice_set(scope_notices(), text);
  // Null and empty text count as nothing shown, so ageing skips them.
  shown = text && *text;
  shown_at = clock();
}

void scope_notice_age(int32_t ticks) {
  if (shown && seconds_between(shown_at, ticks) >= SCOPE_NOTICE_SECONDS) scope_notice(nullptr);
}

NoticeSource scope_notices() {
  static const NoticeSource source = notice_source(SCOPE_URGENCY);
  return source;
}

void scope_notice_reset() { shown = false; }

}  // namespace qvx::scope
