// Saving a list: the text as loaded, with the Skip field of each row whose
// mark changed written anew (unquoted: "", S or P need no quotes) and every
// other byte as it was: the header, blank lines, refused rows, the columns
// the list does not read, the quoting and the line breaks.
#include <cstring>

#include "platform/platform.h"
#include "scan/csv.h"
#include "scan/list_csv.h"
#include "scan/list_text.h"

namespace qvx {
namespace {

std::string_view skip_text(Mark mark) {
  return mark == Mark::lockout ? "S" : mark == Mark::priority ? "P" : "";
}

// The Skip field of the row that starts at `row`, as the file has it.
CsvField skip_field(const char* text, uint32_t size, uint32_t row, int column) {
  CsvRecord record;
  CsvReader reader(text, size, row);
  reader.next(&record);
  return record.fields[column];
}

// Whether the file still holds what the list was loaded from (or last saved).
bool unchanged_on_disk(const char* path, const char* text, uint32_t size, ListMessage* why) {
  const char* reason = "";
  int64_t bytes = 0;
  int handle = file_open_read(path, &bytes, &reason);
  if (handle < 0)
    return list_say(why, 0, "cannot be read before saving: %s; the marks are not saved", reason);
  bool same = false;
  char* now = bytes == size ? static_cast<char*>(std::malloc(size)) : nullptr;
  if (bytes == size && !now)
    list_say(why, 0, "not enough memory to save it");
  else if (now && !file_read(handle, now, bytes, &reason))
    list_say(why, 0, "cannot be read before saving: %s; the marks are not saved", reason);
  else if (!now || std::memcmp(now, text, size) != 0)
    list_say(why, 0,
             "changed since it was loaded; load it again (the marks are not saved, the file is kept)");
  else
    same = true;
  std::free(now);
  file_close(handle);
  return same;
}

}  // namespace

SaveResult save_channel_list(ChannelList* list) {
  SaveResult result;
  const int changed = list->unsaved();
  if (changed == 0) {
    result.saved = true;
    return result;
  }
  if (!list->keeps_marks()) {
    if (list->layout() == ListLayout::radioreference)
      list_say(&result.why, 0,
               "a RadioReference list has no Skip column, so lockout and priority last until the program "
               "ends; add an empty Skip column to keep them");
    else
      list_say(&result.why, 0,
               "the file has no Skip column for lockout and priority; add an empty one to keep them");
    return result;
  }
  const char* text = list->text_.get();
  const uint32_t size = list->text_size_;
  if (!unchanged_on_disk(list->path(), text, size, &result.why)) return result;

  int64_t new_size = size;
  for (const Channel& c : *list) {
    if (c.mark == c.saved_mark) continue;
    CsvField f = skip_field(text, size, c.row, list->skip_column_);
    new_size += static_cast<int64_t>(skip_text(c.mark).size()) - (f.end - f.begin);
  }
  ChannelList::Block<char> saved(
      static_cast<char*>(std::malloc(static_cast<size_t>(new_size ? new_size : 1))));
  if (!saved) {
    list_say(&result.why, 0, "not enough memory to save it");
    return result;
  }
  char* out = saved.get();
  uint32_t from = 0;
  for (const Channel& c : *list) {
    if (c.mark == c.saved_mark) continue;
    CsvField f = skip_field(text, size, c.row, list->skip_column_);
    std::string_view mark = skip_text(c.mark);
    std::memcpy(out, text + from, f.begin - from);
    out += f.begin - from;
    std::memcpy(out, mark.data(), mark.size());
    out += mark.size();
    from = f.end;
  }
  std::memcpy(out, text + from, size - from);

  const char* reason = "";
  if (!file_replace(list->path(), saved.get(), new_size, &reason)) {
    list_say(&result.why, 0, "cannot be saved: %s; the file is as it was", reason);
    return result;
  }
  // The saved text is the list's now: each row moves by what the Skip
  // fields before it grew or shrank.
  int64_t shift = 0;
  for (Channel& c : *list) {
    const uint32_t row = c.row;
    c.row = static_cast<uint32_t>(row + shift);
    if (c.mark == c.saved_mark) continue;
    CsvField f = skip_field(text, size, row, list->skip_column_);
    shift += static_cast<int64_t>(skip_text(c.mark).size()) - (f.end - f.begin);
    c.saved_mark = c.mark;
  }
  list->text_ = std::move(saved);
  list->text_size_ = static_cast<uint32_t>(new_size);
  result.saved = true;
  result.rewritten = changed;
  return result;
}

}  // namespace qvx
