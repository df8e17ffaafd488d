// Loading a list: the file read whole through the platform, its header
// matched to a layout, then two passes over the records. The first counts
// the rows and the room their names and comments need, so that the
// channels and their strings are allocated once, to size; the second reads
// each row and keeps the channels the receiver can take.
#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "scan/list_csv.h"
#include "scan/list_layout.h"
#include "scan/list_text.h"

namespace qvx {
namespace {

template <typename T>
T* allocate(size_t count) {
  return static_cast<T*>(std::malloc(count ? count * sizeof(T) : 1));
}

// The file's bytes, or false with the reason.
bool read_file(const char* path, char** text, uint32_t* size, ListMessage* why) {
  const char* reason = "";
  int64_t bytes = 0;
  int handle = file_open_read(path, &bytes, &reason);
  if (handle < 0) return list_say(why, 0, "%s", reason);
  bool ok = false;
  if (bytes == 0)
    list_say(why, 0, "the file is empty");
  else if (bytes > LIST_FILE_BYTES)
    list_say(why, 0, "larger than %lld MiB, more than a channel list can be",
             static_cast<long long>(LIST_FILE_BYTES >> 20));
  else if (!(*text = allocate<char>(static_cast<size_t>(bytes))))
    list_say(why, 0, "not enough memory to read it");
  else if (!file_read(handle, *text, bytes, &reason))
    list_say(why, 0, "%s", reason);
  else
    ok = true;
  file_close(handle);
  if (ok) *size = static_cast<uint32_t>(bytes);
  return ok;
}

// The checks every record passes as text before its values are read: one
// CSV record with the header's fields, none too long, UTF-8 without NUL.
bool text_row(const char* text, const CsvRecord& r, int fields, ListMessage* why) {
  switch (r.problem) {
    case CsvProblem::unclosed_quote:
      return list_say(why, r.line, "a quoted field is not closed before the end of the file");
    case CsvProblem::text_after_quote:
      return list_say(why, r.line, "text follows the closing quote of a field");
    case CsvProblem::too_many_fields:
      return list_say(why, r.line, "more than %d fields", CSV_MAX_FIELDS);
    case CsvProblem::none:
      break;
  }
  if (fields >= 0 && r.count != fields)
    return list_say(why, r.line, "%d field%s where the header has %d", r.count, r.count == 1 ? "" : "s",
                    fields);
  for (int i = 0; i < r.count && i < CSV_MAX_FIELDS; ++i) {
    uint32_t size = r.fields[i].end - r.fields[i].begin;
    if (size > LIST_FIELD_BYTES)
      return list_say(why, r.line, "field %d is %u bytes long; a list reads fields of %d bytes at most",
                      i + 1, size, LIST_FIELD_BYTES);
  }
  std::string_view bytes(text + r.begin, r.end - r.begin);
  if (bytes.find('\0') != bytes.npos) return list_say(why, r.line, "holds a NUL byte, so it is not text");
  int64_t bad = bad_utf8_at(bytes);
  if (bad >= 0)
    return list_say(why, r.line, "not UTF-8 text (byte 0x%02X)", static_cast<unsigned char>(bytes[bad]));
  return true;
}

struct Loader {
  const char* text;
  uint32_t size;
  Header header;
  CsvRecord record;     // the one being read, by every pass in turn
  uint32_t header_end;  // where the first row may start
  int32_t header_end_line;
  LoadResult* result;
};

void refuse(Loader& l, const ListMessage& why) {
  ++l.result->refused;
  if (l.result->noted < LIST_NOTES) l.result->rows[l.result->noted++] = why;
}

bool header(Loader& l) {
  CsvReader reader(l.text, l.size);
  ListMessage& why = l.result->file;
  if (!reader.next(&l.record)) return list_say(&why, 0, "the file holds blank lines only");
  if (!text_row(l.text, l.record, -1, &why)) {
    char reason[LIST_MESSAGE_TEXT];
    std::memcpy(reason, why.text, sizeof reason);
    return list_say(&why, l.record.line, "not a channel list (its header: %s)", reason);
  }
  if (!read_header(l.text, l.record, &l.header, &why)) return false;
  l.header_end = l.record.end;
  l.header_end_line = l.record.line;
  return true;
}

// The first pass: rows and string bytes, or false when there are too many.
bool count(Loader& l, int32_t* rows, uint32_t* strings) {
  CsvReader reader(l.text, l.size, l.header_end, l.header_end_line);
  *rows = 0;
  *strings = 0;
  while (reader.next(&l.record)) {
    if (++*rows > LIST_MAX_ROWS)
      return list_say(&l.result->file, 0, "more than %d rows; split the list over several files",
                      LIST_MAX_ROWS);
    if (l.record.count == l.header.fields && l.record.problem == CsvProblem::none)
      *strings += row_strings_bound(l.record, l.header);
  }
  return true;
}

// What a load builds before the list takes it over.
struct Parts {
  char* strings;
  uint32_t strings_used;
  Channel* channels;
  int count;
  uint8_t* taken;  // a bit per location, to refuse a second row with one
};

const char* keep_string(Parts& p, const char* text, const CsvField* field) {
  char* s = p.strings + p.strings_used;
  int n = field ? csv_value(text, *field, s) : 0;
  s[n] = '\0';
  p.strings_used += static_cast<uint32_t>(n) + 1;
  return s;
}

// The second pass. RadioReference rows carry no channel number: each row
// is numbered by its place among the rows, 1, 2, ..., the refused ones
// included, so that a number still names the same row once a refused row
// above it has been mended.
void read_rows(Loader& l, Parts& p) {
  CsvReader reader(l.text, l.size, l.header_end, l.header_end_line);
  int32_t place = 0;
  while (reader.next(&l.record)) {
    ++place;
    ListMessage why;
    Row row;
    if (!text_row(l.text, l.record, l.header.fields, &why) ||
        !read_row(l.text, l.record, l.header, &row, &why)) {
      refuse(l, why);
      continue;
    }
    if (l.header.layout == ListLayout::radioreference) row.location = place;
    uint8_t bit = static_cast<uint8_t>(1u << (row.location & 7));
    if (p.taken[row.location >> 3] & bit) {
      list_say(&why, l.record.line, "Location %d is already an earlier row's", row.location);
      refuse(l, why);
      continue;
    }
    p.taken[row.location >> 3] |= bit;
    Channel& c = p.channels[p.count++];
    c.location = row.location;
    c.hz = row.hz;
    c.name = keep_string(p, l.text, row.name);
    c.comment = keep_string(p, l.text, row.comment);
    c.mode = row.mode;
    c.ctcss = row.ctcss;
    c.dcs = row.dcs;
    c.mark = row.mark;
    c.temporary_lockout = false;
    c.saved_mark = row.mark;
    c.row = l.record.begin;
  }
}

// The channels' indices by ascending location, for find().
void index_by_location(const Channel* channels, int32_t* order, int count) {
  for (int i = 0; i < count; ++i) order[i] = i;
  std::sort(order, order + count,
            [&](int32_t a, int32_t b) { return channels[a].location < channels[b].location; });
}

}  // namespace

LoadResult load_channel_list(const char* path, ChannelList* list) {
  LoadResult result;
  ChannelList made;
  char* text = nullptr;
  uint32_t size = 0;
  bool ok = read_file(path, &text, &size, &result.file);
  made.text_.reset(text);
  made.text_size_ = size;
  if (!ok) return result;

  Loader l;
  l.text = text;
  l.size = size;
  l.result = &result;
  int32_t rows = 0;
  uint32_t strings = 0;
  if (!header(l) || !count(l, &rows, &strings)) return result;

  made.path_.reset(allocate<char>(std::strlen(path) + 1));
  made.strings_.reset(allocate<char>(strings));
  made.channels_.reset(allocate<Channel>(static_cast<size_t>(rows)));
  made.by_location_.reset(allocate<int32_t>(static_cast<size_t>(rows)));
  ChannelList::Block<uint8_t> taken(static_cast<uint8_t*>(std::calloc(LIST_MAX_LOCATION / 8 + 1, 1)));
  if (!made.path_ || !made.strings_ || !made.channels_ || !made.by_location_ || !taken) {
    list_say(&result.file, 0, "not enough memory for %d rows", rows);
    return result;
  }
  std::strcpy(made.path_.get(), path);
  Parts parts{made.strings_.get(), 0, made.channels_.get(), 0, taken.get()};
  read_rows(l, parts);

  made.count_ = parts.count;
  made.skip_column_ = l.header.at[SKIP];
  made.layout_ = l.header.layout;
  index_by_location(made.channels_.get(), made.by_location_.get(), made.count_);
  *list = std::move(made);
  result.loaded = true;
  return result;
}

}  // namespace qvx
