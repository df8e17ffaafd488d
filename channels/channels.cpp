#include "channels/channels.h"

#include <cstdio>

#include "channels/autostore.h"
#include "channels/channel_view.h"
#include "channels/memory_part.h"
#include "channels/panel_line.h"
#include "control/services.h"
#include "link/notice_line.h"

namespace qvx::channels {
namespace {

int rows_refused = 0, lists_refused = 0;
void (*say_line)(const char*) = nullptr;

// The program's end: the found channels go into the autostore list. A
// failure is said where the program's messages go at the end.
void at_exit() {
  char why[NOTICE_TEXT + 1];
  if (!autostore_save(why, sizeof why) && say_line) say_line(why);
}

// Said when the panel comes: the reasons went to standard error.
void summary_notice() {
  if (!rows_refused && !lists_refused) return;
  char text[NOTICE_TEXT + 1];
  std::snprintf(text, sizeof text,
                "Channel lists: %d rows refused, %d lists not loaded (reasons on standard error)",
                rows_refused, lists_refused);
  notice_set(scan_notices(), text);
}

}  // namespace

void channels_keys() { channel_view_key(); }

bool channels_prepare(const ChannelsOptions& options, void (*say)(const char* line), char* why, size_t size) {
  say_line = say;
  for (int i = 0; i < options.list_count; ++i) {
    if (!bank_load(options.lists[i], say)) {
      ++lists_refused;
      continue;
    }
    rows_refused += bank_refused(bank_count() - 1);
  }
  if (!options.autostore) return true;
  int capacity = options.scan.has_range ? options.scan.range.points() : 0;
  return autostore_open(options.autostore, capacity, why, size);
}

void channels_start(const ChannelsOptions& options) {
  scan_part_start(options.scan);
  panel_line_start();
  channel_view_start();
  memory_part_start();
  if (options.autostore) add_service({.at_exit = at_exit});
  summary_notice();
}

void channels_reset() {
  banks_reset();
  autostore_reset();
  scan_part_reset();
  channel_view_reset();
  rows_refused = lists_refused = 0;
  say_line = nullptr;
}

}  // namespace qvx::channels
