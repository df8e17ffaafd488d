/*
 * Turns the scanner's state or, with no scan active, the channel tag into a label and a value, and
 * paints them on one panel row. The drawing hook asks for both strings afresh each time, so all it
 * keeps between calls is whether the row holds text to erase.
 */
#include "channels/panel_line.h"

#include <cstdio>
#include <cstring>

#include "channels/banks.h"
#include "channels/scan_run.h"
#include "commands/decimal_text.h"
#include "control/services.h"
#include "platform/platform.h"
#include "screen/console_text.h"
#include "state/channel_tag.h"

namespace qvx::channels {
namespace {

constexpr int LABEL_WIDTH = 10;  // "Searching " and the blank after
constexpr int VALUE_WIDTH = PANEL_LINE_WIDTH - LABEL_WIDTH;

bool drawn = false;

// "Ch 12  Simplex": the number, and the name as the console shows it.
void channel_words(int32_t number, const char* name, char* out, int size) {
  // For channel 12 the prefix takes 7 characters, which leaves 28 of draw's 36-byte buffer for the
  // name. A prefix cut short returns first, as that room would be negative.
  int n = std::snprintf(out, static_cast<size_t>(size), "Ch %ld  ", static_cast<long>(number));
  if (n < 0 || n >= size) return;
  cp437_from_utf8(name, out + n, size - 1 - n);
}

const char* state_word(const Scanner& s) {
  // Tested before the kind, so a held search also reads Stopped.
  if (s.held()) return "Stopped";
  switch (scan_kind()) {
    case ScanKind::search:
      return "Searching";
    case ScanKind::priority:
      return "Priority";
    case ScanKind::list:
      break;
  }
  return "Scanning";
}

void draw() {
  char label[LABEL_WIDTH + 1], value[VALUE_WIDTH + 1];
  panel_line_text(label, sizeof label, value, sizeof value);
  // Once the text goes, drawn is still set for one more call, which blanks the row and clears the
  // flag.
  if (!*label && !drawn) return;
  textbackground(BLACK);
  put_blanks(PANEL_LINE_COL, PANEL_LINE_ROW, PANEL_LINE_WIDTH);
  drawn = *label != 0;
  if (!drawn) return;
  put_text(PANEL_LINE_COL, PANEL_LINE_ROW, LIGHT_CYAN, label);
  put_text(PANEL_LINE_COL + LABEL_WIDTH, PANEL_LINE_ROW, WHITE, value);
}

}  // namespace

void panel_line_text(char* label, int label_size, char* value, int value_size) {
  *label = *value = '\0';
  const Scanner& s = scan_engine();
  if (scan_active()) {
    std::snprintf(label, static_cast<size_t>(label_size), "%s", state_word(s));
    // Held on a channel, that channel, though a priority look may tune
    // another for a moment; else the channel the receiver is on.
    const ScanTarget* t = s.held() ? s.held() : scan_tuned();
    // A negative bank has no list entry to index, so the frequency is shown. Before the first tune
    // the value stays empty.
    if (t && t->bank >= 0) {
      const Channel& c = bank(t->bank)[t->index];
      channel_words(c.location, c.name, value, value_size);
    } else if (t) {
      std::snprintf(value, static_cast<size_t>(value_size), "%s MHz", mhz(t->hz, 4, 4).text);
    }
    return;
  }
  if (channel_tag.number < 0) return;
  std::snprintf(label, static_cast<size_t>(label_size), "Channel");
  channel_words(channel_tag.number, channel_tag.name, value, value_size);
}

void panel_line_start() {
  drawn = false;
  add_service({.panel_drawn = draw});
}

}  // namespace qvx::channels
