/*
 * Holds the loaded channel lists in fixed arrays, where one bank number picks the list, its
 * statistics and its count of refused rows. bank_load() fills the slot after the last bank and
 * counts it at the very end, so a failed load adds no bank. The other functions read these arrays,
 * and the current bank is a number shared by their callers.
 */
#include "channels/banks.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "scan/list_csv.h"

namespace qvx::channels {
namespace {

// The longest path a message names whole: the system's own limit.
constexpr int PATH_MAX_SAID = 4096;

struct Free {
  void operator()(void* p) const { std::free(p); }
};

// Fixed slots, so that references from bank() and the addresses in `pointers` stay good while more
// banks are loaded.
ChannelList lists[MAX_BANKS];
ChannelList* pointers[MAX_BANKS];
std::unique_ptr<ChannelStats[], Free> heard[MAX_BANKS];
int32_t refused[MAX_BANKS];
int count = 0;
int current = 0;

// A list refused as a whole gives one line. Otherwise the noted rows are named and the rest
// counted: 30 refused with 10 noted ends in "20 more rows refused".
void say_all(const char* path, const LoadResult& result, void (*say)(const char*)) {
  char line[PATH_MAX_SAID + LIST_MESSAGE_TEXT + 32];
  if (!result.loaded) {
    format_list_message(path, result.file, line, sizeof line);
    say(line);
    return;
  }
  for (int i = 0; i < result.noted; ++i) {
    format_list_message(path, result.rows[i], line, sizeof line);
    say(line);
  }
  if (result.refused > result.noted) {
    std::snprintf(line, sizeof line, "%.*s: %ld more rows refused", PATH_MAX_SAID, path,
                  static_cast<long>(result.refused - result.noted));
    say(line);
  }
}

}  // namespace

bool bank_load(const char* path, void (*say)(const char* line)) {
  if (count == MAX_BANKS) {
    char line[PATH_MAX_SAID + 64];
    std::snprintf(line, sizeof line, "%.*s: not loaded: at most %d lists", PATH_MAX_SAID, path, MAX_BANKS);
    say(line);
    return false;
  }
  // The slot lies outside bank_count() until ++count below, so each return before that leaves the
  // banks as they were.
  ChannelList& list = lists[count];
  LoadResult result = load_channel_list(path, &list);
  say_all(path, result, say);
  if (!result.loaded) return false;
  // Zeroed: no channel heard yet. Allocated with the list, never in a pass.
  heard[count].reset(
      static_cast<ChannelStats*>(std::calloc(list.size() ? list.size() : 1, sizeof(ChannelStats))));
  if (!heard[count]) {
    char line[PATH_MAX_SAID + 64];
    std::snprintf(line, sizeof line, "%.*s: not loaded: not enough memory", PATH_MAX_SAID, path);
    say(line);
    return false;
  }
  pointers[count] = &list;
  refused[count] = result.refused;
  ++count;
  return true;
}

int bank_count() { return count; }
// No range check here or in the next two: `b` must be below bank_count(), and `index` below the
// list's size.
ChannelList& bank(int b) { return lists[b]; }
int32_t bank_refused(int b) { return refused[b]; }
ChannelStats& stats(int b, int index) { return heard[b][index]; }
ChannelList* const* bank_lists() { return pointers; }

int64_t channel_total() {
  int64_t n = 0;
  for (int b = 0; b < count; ++b) n += lists[b].size();
  return n;
}

int current_bank() { return current; }
void set_current_bank(int b) {
  // A number out of range leaves the current bank as it is.
  if (b >= 0 && b < count) current = b;
}

int32_t channel_index(int b, int32_t number) {
  if (b < 0 || b >= count) return -1;
  const Channel* c = lists[b].find(number);
  // find() gives a pointer into the list's own array, so its distance from begin() is the index.
  return c ? static_cast<int32_t>(c - lists[b].begin()) : -1;
}

// `pointers` and `refused` keep their old entries, which a count of 0 puts out of use until
// bank_load() writes them again.
void banks_reset() {
  for (int b = 0; b < MAX_BANKS; ++b) {
    lists[b] = ChannelList{};
    heard[b].reset();
  }
  count = 0;
  current = 0;
}

}  // namespace qvx::channels
