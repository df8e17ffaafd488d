// The band scope's messages on the notice line (link/notice_line.h): an
// export written or refused, B refused while the receiver scans, a sweep
// waiting for the receiver's scan to stop. Each stands SCOPE_NOTICE_SECONDS,
// or until the next; headless, they go to standard error.
#pragma once

#include <cstdint>

#include "link/notice_line.h"

namespace qvx::scope {

constexpr double SCOPE_NOTICE_SECONDS = 5.0;

// Shows `text` (nullptr: takes the message away).
void scope_notice(const char* text);
// A pass's time (clock() ticks): a message shown long enough goes.
void scope_notice_age(int32_t ticks);
NoticeSource scope_notices();
void scope_notice_reset();

}  // namespace qvx::scope
