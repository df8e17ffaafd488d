// Where the notice line (link/notice_line.h) goes: row 11, between the
// frame's sides. Every screen of the program leaves it blank once a port is
// programmed: the search's banner is on row 12, the panel's readings begin
// on row 12 below the frame's row 10.
#pragma once

#include "platform/platform.h"

namespace qvx {

constexpr int NOTICE_ROW = 11;
constexpr int NOTICE_FIRST_COL = 3;
constexpr int NOTICE_LAST_COL = 77;
// The longest message the line shows; the parts cut theirs to it.
constexpr int NOTICE_WIDTH = NOTICE_LAST_COL - NOTICE_FIRST_COL + 1;
static_assert(NOTICE_WIDTH >= DEVICE_NOTICE_MAX, "the serial device's notice fits the line whole");

}  // namespace qvx
