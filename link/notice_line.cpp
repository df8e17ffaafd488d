#include "link/notice_line.h"

#include <cstdio>

#include "platform/platform.h"

namespace qvx {
namespace {

constexpr int NOTICE_ATTR = attribute(YELLOW, BLACK);

char messages[NOTICE_SOURCES][NOTICE_WIDTH + 1];  // the device's is the platform's own

}  // namespace

void notice_set(NoticeSource source, const char* text) {
  std::snprintf(messages[source], sizeof messages[source], "%s", text ? text : "");
}

const char* notice_text(NoticeSource source) {
  if (source != NOTICE_DEVICE) return messages[source];
  const char* trouble = device_notice();
  return trouble ? trouble : "";
}

void notice_update() {
  const char* text = "";
  for (int s = 0; !*text && s < NOTICE_SOURCES; ++s) text = notice_text(static_cast<NoticeSource>(s));
  overlay_line(NOTICE_ROW, NOTICE_FIRST_COL, NOTICE_WIDTH, text, NOTICE_ATTR);
}

void notice_reset() {
  for (auto& m : messages) m[0] = 0;
}

}  // namespace qvx
