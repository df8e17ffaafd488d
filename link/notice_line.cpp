/*
 * Keeps a message for each source and draws the first non-empty one, in order of urgency, over a
 * place on the screen. A source is registered once, then its text is set or cleared by number;
 * drawing waits for notice_update. The device's text is asked of the platform at each read.
 */
#include "link/notice_line.h"

#include <cstdio>

#include "platform/platform.h"

namespace qvx {
namespace {

constexpr int NOTICE_ATTR = attribute(YELLOW, BLACK);

struct Source {
  int urgency;
  bool echoed;
  char message[NOTICE_TEXT + 1];  // the device's is the platform's own
};
Source sources[MAX_NOTICE_SOURCES] = {{0, true, {}}};
int source_count = 1;
// The sources, most urgent first.
NoticeSource by_urgency[MAX_NOTICE_SOURCES] = {NOTICE_DEVICE};

int place_row = 0;  // 0: not placed
int place_col = 0;
int place_width = 0;

}  // namespace

NoticeSource notice_source(int urgency, bool echoed) {
  if (source_count == MAX_NOTICE_SOURCES) return NOTICE_DEVICE;  // never: the parts have fewer
  NoticeSource s = source_count++;
  sources[s] = {urgency, echoed, {}};
  int at = s;
  // Smaller numbers come first, and equals keep their order of registration: with 0 and 2 listed,
  // a 1 lands between them, another 2 at the end.
  for (; at > 0 && sources[by_urgency[at - 1]].urgency > urgency; --at) by_urgency[at] = by_urgency[at - 1];
  by_urgency[at] = s;
  return s;
}

int notice_source_count() { return source_count; }

bool notice_echoed(NoticeSource source) { return sources[source].echoed; }

void notice_set(NoticeSource source, const char* text) {
  if (source == NOTICE_DEVICE) return;
  // Null clears the message; a long text is cut to NOTICE_TEXT characters.
  std::snprintf(sources[source].message, sizeof sources[source].message, "%s", text ? text : "");
}

const char* notice_text(NoticeSource source) {
  if (source != NOTICE_DEVICE) return sources[source].message;
  const char* trouble = device_notice();
  return trouble ? trouble : "";
}

void notice_place(int row, int col, int width) {
  place_row = row;
  place_col = col;
  place_width = width;
}

const char* notice_shown() {
  const char* text = "";
  for (int i = 0; !*text && i < source_count; ++i) text = notice_text(by_urgency[i]);
  return text;
}

void notice_update() {
  if (!place_row) return;
  overlay_line(place_row, place_col, place_width, notice_shown(), NOTICE_ATTR);
}

void notice_reset() {
  // Registrations and the place stay, so source numbers already handed out remain valid.
  for (int s = 0; s < source_count; ++s) sources[s].message[0] = 0;
}

}  // namespace qvx
