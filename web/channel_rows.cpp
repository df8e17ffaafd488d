/*
 * Presents a list whose channel numbers may have gaps as consecutive rows. Counting the rows
 * resets a shared cursor, and reading them in order moves it on, so a page does not search again
 * from the start for every row.
 */
#include "web/channel_rows.h"

#include <cstdio>

#include "control/memory.h"

namespace qvx::web {
namespace {

struct ListCursor {
  int index = -1;      // the row last given
  int32_t number = 0;  // its channel number
};
ListCursor cursor;

bool list_numbers(int32_t& first, int32_t& last) {
  return memory().numbers && memory().channel && memory().numbers(&first, &last);
}

// The first channel numbered `from` or above (up to `last`), or -1.
int32_t next_number(int32_t from, int32_t last, MemoryChannel& out) {
  for (int32_t n = from; n <= last; ++n)
    if (memory().channel(n, &out)) return n;
  return -1;
}

}  // namespace

int channel_count() {
  cursor = ListCursor{};
  int32_t first, last;
  if (!list_numbers(first, last)) return 0;
  MemoryChannel c;
  int count = 0;
  for (int32_t n = next_number(first, last, c); n >= 0; n = n < last ? next_number(n + 1, last, c) : -1)
    ++count;
  return count;
}

bool channel_row(int index, ChannelRow& row) {
  int32_t first, last;
  if (!list_numbers(first, last)) return false;
  // An index other than the next one restarts the walk: row 5 asked for afresh steps through rows
  // 0 to 4 first.
  if (index != cursor.index + 1) cursor = {-1, first - 1};
  MemoryChannel c;
  while (cursor.index < index) {
    // Comparing with last before adding 1 keeps the sum from overflowing.
    int32_t n = cursor.number < last ? next_number(cursor.number + 1, last, c) : -1;
    if (n < 0) return false;
    cursor = {cursor.index + 1, n};
  }
  row = {c.number, c.hz, c.mode, "", c.locked_out};
  std::snprintf(row.name, sizeof row.name, "%s", c.name);
  return true;
}

}  // namespace qvx::web
