/*
 * Keeps the frequencies a search finds in memory and appends them to a CHIRP list on disk.
 * autostore_open() sets up the one shared store: the frequencies already in the file, room for the
 * finds and the next Location to give. autostore_add() and autostore_heard() then work on that
 * memory alone. autostore_save() reads the file afresh, builds the whole new text in memory and
 * replaces the file with it, so that edits made meanwhile are carried over.
 */
#include "channels/autostore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "commands/decimal_text.h"
#include "platform/platform.h"
#include "scan/list_csv.h"
#include "state/receiver.h"
#include "state/utc_time.h"

namespace qvx::channels {
namespace {

// A row of the header's 21 fields is at most this long.
constexpr int ROW_TEXT = 192;

// Lets unique_ptr release what malloc() and calloc() gave; its default deleter would call delete.
struct Free {
  void operator()(void* p) const { std::free(p); }
};

struct Store {
  // The caller's own string, not a copy, so it must outlive the store; null means that there is no
  // autostore list.
  const char* path = nullptr;
  std::unique_ptr<Find[], Free> finds;
  int capacity = 0, count = 0;
  // The frequencies the file held at the start, sorted, and its highest
  // Location then.
  std::unique_ptr<int32_t[], Free> in_file;
  int in_file_count = 0;
  // One past that highest Location: the number the next find takes.
  int32_t next_location = 0;
};
Store store;

// Binary search for the first entry not below `hz`; in_file must be sorted. For 200 in {100, 200,
// 300}: the middle entry, 200, gives hi = 1, then 100 gives lo = 1, and entry 1 matches.
bool in_file(int32_t hz) {
  int lo = 0, hi = store.in_file_count;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (store.in_file[mid] < hz)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < store.in_file_count && store.in_file[lo] == hz;
}

// CHIRP's words for the receiver's modes.
const char* chirp_mode(int mode) { return mode == MODE_WFM ? "WFM" : mode == MODE_AM ? "AM" : "FM"; }

// Returns snprintf()'s count, which autostore_save() adds to its write position, so a row has to
// fit in `size`: for a cut row the count would be more than was written.
int format_row(const Find& f, int32_t location, char* out, int size) {
  char found[32];
  format_utc(f.found_ms, UtcDigits::seconds, found, sizeof found);
  return std::snprintf(out, static_cast<size_t>(size),
                       "%ld,,%s,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,%s,5.00,,,found %s,,,,\n",
                       static_cast<long>(location), mhz(f.hz, 6, 6).text, chirp_mode(f.mode), found);
}

// The file as it is now: its text (nullptr and 0 when there is none) and
// what it holds. False with the reason when it is no CHIRP list.
struct Now {
  char* text = nullptr;
  int64_t size = 0;
  ChannelList list;
  bool exists = false;
};

// Goes through the file twice: once parsed, to check it and learn its Locations, and once as raw
// text, so that a save can keep the rows byte for byte. The caller frees now->text, also after a
// false.
bool read_now(Now* now, char* why, size_t size) {
  const char* reason = "";
  int64_t bytes = 0;
  int handle = file_open_read(store.path, &bytes, &reason);
  if (handle < 0) return true;  // not there: a new list
  now->exists = true;
  file_close(handle);
  LoadResult r = load_channel_list(store.path, &now->list);
  if (!r.loaded || now->list.layout() != ListLayout::chirp) {
    char m[LIST_MESSAGE_TEXT + 8];
    std::snprintf(m, sizeof m, "%s", r.loaded ? "not a CHIRP list" : r.file.text);
    std::snprintf(why, size, "%s: %s", store.path, m);
    return false;
  }
  handle = file_open_read(store.path, &bytes, &reason);
  // The extra byte keeps an empty file from asking malloc() for 0 bytes, which may give null and
  // look like a lack of memory.
  now->text = handle >= 0 ? static_cast<char*>(std::malloc(static_cast<size_t>(bytes) + 1)) : nullptr;
  if (handle < 0 || !now->text || !file_read(handle, now->text, bytes, &reason)) {
    std::snprintf(why, size, "%s: cannot be read: %s", store.path, now->text ? reason : "not enough memory");
    file_close(handle);
    return false;
  }
  file_close(handle);
  now->size = bytes;
  return true;
}

int32_t highest_location(const ChannelList& list) {
  // For an empty list -1 is returned, so that the numbers after it start at 0.
  int32_t top = -1;
  for (const Channel& c : list) top = c.location > top ? c.location : top;
  return top;
}

}  // namespace

bool autostore_open(const char* path, int capacity, char* why, size_t size) {
  store = Store{};
  store.path = path;
  Now now;
  bool ok = read_now(&now, why, size);
  std::free(now.text);
  if (!ok) return false;
  // The room is held between 1 and AUTOSTORE_MAX: 0 becomes 1 and 20,000 becomes 10,000.
  if (capacity > AUTOSTORE_MAX) capacity = AUTOSTORE_MAX;
  if (capacity < 1) capacity = 1;
  store.finds.reset(static_cast<Find*>(std::calloc(static_cast<size_t>(capacity), sizeof(Find))));
  int n = now.list.size();
  // At least one entry, since calloc() of none may return null and be taken for a lack of memory.
  store.in_file.reset(static_cast<int32_t*>(std::calloc(static_cast<size_t>(n ? n : 1), sizeof(int32_t))));
  if (!store.finds || !store.in_file) {
    std::snprintf(why, size, "%s: not enough memory", path);
    return false;
  }
  store.capacity = capacity;
  for (const Channel& c : now.list) store.in_file[store.in_file_count++] = c.hz;
  std::sort(store.in_file.get(), store.in_file.get() + store.in_file_count);
  store.next_location = highest_location(now.list) + 1;
  return true;
}

bool autostore_enabled() { return store.path != nullptr; }
const char* autostore_path() { return store.path ? store.path : ""; }

int32_t autostore_add(int32_t hz, int mode, int64_t time_ms) {
  // The finds themselves are not searched, so the caller must add a frequency once a run; a second
  // call would make a second row.
  if (!store.path || in_file(hz) || store.count == store.capacity) return -1;
  Find& f = store.finds[store.count++];
  // The hits start at 0: the stop that found the frequency counts when autostore_heard() is called
  // for it.
  f = Find{hz, mode, store.next_location++, time_ms, 0, 0, false};
  return f.location;
}

void autostore_heard(int32_t hz, int64_t time_ms) {
  for (int i = 0; i < store.count; ++i)
    if (store.finds[i].hz == hz) {
      ++store.finds[i].hits;
      store.finds[i].last_heard_ms = time_ms;
      return;
    }
}

int autostore_count() { return store.count; }
const Find& autostore_find(int i) { return store.finds[i]; }

int autostore_unsaved() {
  int n = 0;
  for (int i = 0; i < store.count; ++i) n += !store.finds[i].saved;
  return n;
}

bool autostore_save(char* why, size_t size) {
  // With nothing new the file is neither read nor written.
  if (!store.path || autostore_unsaved() == 0) return true;
  Now now;
  if (!read_now(&now, why, size)) {
    std::free(now.text);
    return false;
  }
  // The new rows are numbered on from the file's highest Location now, when
  // it holds one of theirs (edited meanwhile).
  int32_t top = highest_location(now.list);
  bool clash = false;
  for (int i = 0; i < store.count; ++i)
    if (!store.finds[i].saved && now.list.find(store.finds[i].location)) clash = true;
  // Room for the larger case of each part: the old text or the header, a line end that may be
  // missing, and ROW_TEXT for each new row.
  size_t room = static_cast<size_t>(now.size) + sizeof CHIRP_HEADER + 1 +
                static_cast<size_t>(autostore_unsaved()) * ROW_TEXT;
  std::unique_ptr<char[], Free> text(static_cast<char*>(std::malloc(room)));
  if (!text) {
    std::free(now.text);
    std::snprintf(why, size, "%s: not enough memory to save it", store.path);
    return false;
  }
  size_t used = 0;
  if (now.exists) {
    std::memcpy(text.get(), now.text, static_cast<size_t>(now.size));
    used = static_cast<size_t>(now.size);
    // A last line without its end would otherwise run into the first new row.
    if (used && text[used - 1] != '\n' && text[used - 1] != '\r') text[used++] = '\n';
  } else {
    std::memcpy(text.get(), CHIRP_HEADER, sizeof CHIRP_HEADER - 1);
    used = sizeof CHIRP_HEADER - 1;
  }
  std::free(now.text);
  for (int i = 0; i < store.count; ++i) {
    Find& f = store.finds[i];
    if (f.saved) continue;
    // One clash renumbers every unsaved find, which keeps them in sequence. With 5 and 6 unsaved
    // and a file that now holds 5 and ends at 9, they become 10 and 11, and the next find gets 12.
    // A number returned by autostore_add() can therefore change here.
    if (clash) f.location = ++top;
    used += static_cast<size_t>(format_row(f, f.location, text.get() + used, ROW_TEXT));
  }
  if (clash) store.next_location = top + 1;
  const char* reason = "";
  if (!file_replace(store.path, text.get(), static_cast<int64_t>(used), &reason)) {
    std::snprintf(why, size, "%s: not saved: %s; the finds are kept for another save", store.path, reason);
    return false;
  }
  // Marked once the file is replaced, so that after a failure the same finds are written by the
  // next save.
  for (int i = 0; i < store.count; ++i) store.finds[i].saved = true;
  return true;
}

void autostore_reset() { store = Store{}; }

}  // namespace qvx::channels
