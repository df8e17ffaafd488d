// The channel list reader and writer against arbitrary files.
//
// Input: a byte of settings, then the file. Settings: bits 0-5 give the
// marks set on the channels before a save (two bits per channel in turn:
// 0 none, 1 locked out, 2 priority, 3 left as it is); bit 6 makes the
// save's write fail as on a full disk.
//
// Checked: a load either refuses the file with a reason and leaves the list
// empty, or gives channels the receiver can take (in the bands and on the
// raster, a mode it has, a standard tone or code or none, terminated
// strings), each found by its location, with at most LIST_NOTES reasons
// for the rows it refused, in the file's order. A save writes nothing when
// no mark changed; is refused, the file untouched, when the file has no
// Skip column; leaves the file and the unsaved marks as they were when the
// write fails; and otherwise changes only the rows whose mark changed
// (every other byte as loaded, each row where the list says it now is),
// and the saved file reads back as the same channels with the new marks.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/common.h"
#include "scan/list_csv.h"
#include "scan/tones.h"
#include "state/receiver.h"

namespace qvx::fuzz {
namespace {

constexpr char PATH[] = "/fuzz/list.csv";

bool terminated(const ListMessage& m) { return std::memchr(m.text, 0, sizeof m.text) != nullptr; }

void check_channel(const ChannelList& list, const Channel& c) {
  FUZZ_CHECK(tunable(c.hz));
  FUZZ_CHECK(c.mode == MODE_NFM || c.mode == MODE_WFM || c.mode == MODE_AM);
  FUZZ_CHECK(c.ctcss == NO_TONE || standard_ctcss(c.ctcss));
  FUZZ_CHECK(c.dcs == NO_CODE || standard_dcs(c.dcs));
  FUZZ_CHECK(c.ctcss == NO_TONE || c.dcs == NO_CODE);
  FUZZ_CHECK(c.name && c.comment);
  FUZZ_CHECK(std::strlen(c.name) <= LIST_FIELD_BYTES && std::strlen(c.comment) <= LIST_FIELD_BYTES);
  FUZZ_CHECK(c.location >= 0 && c.location <= LIST_MAX_LOCATION);
  FUZZ_CHECK(c.mark == c.saved_mark && !c.temporary_lockout);
  FUZZ_CHECK(list.find(c.location) == &c);
}

void check_load(const LoadResult& r, const ChannelList& list) {
  FUZZ_CHECK(terminated(r.file));
  if (!r.loaded) {
    FUZZ_CHECK(r.file.text[0] != '\0' && r.noted == 0 && list.size() == 0);
    return;
  }
  FUZZ_CHECK(r.noted == (r.refused < LIST_NOTES ? r.refused : LIST_NOTES));
  for (int i = 0; i < r.noted; ++i) {
    FUZZ_CHECK(terminated(r.rows[i]) && r.rows[i].text[0] != '\0');
    FUZZ_CHECK(r.rows[i].line >= 2);  // the header comes first
    if (i) FUZZ_CHECK(r.rows[i].line > r.rows[i - 1].line);
  }
  for (int i = 0; i < list.size(); ++i) {
    check_channel(list, list[i]);
    if (i) FUZZ_CHECK(list[i].row > list[i - 1].row);
    if (i && list.layout() == ListLayout::radioreference) FUZZ_CHECK(list[i].location > list[i - 1].location);
  }
}

// The file's bytes from each channel's row to the next one's (the last to
// the end), and before the first row.
std::vector<std::string> chunks(const std::string& text, const ChannelList& list) {
  std::vector<std::string> out;
  uint32_t from = 0;
  for (const Channel& c : list) {
    FUZZ_CHECK(c.row >= from && c.row <= text.size());
    out.push_back(text.substr(from, c.row - from));
    from = c.row;
  }
  out.push_back(text.substr(from));
  return out;
}

void check_save(const std::string& text, ChannelList& list, uint8_t settings) {
  std::vector<bool> changed;
  for (int i = 0; i < list.size(); ++i) {
    int m = settings >> (i % 3 * 2) & 3;
    if (m != 3) list[i].mark = static_cast<Mark>(m);
    changed.push_back(list[i].mark != list[i].saved_mark);
  }
  const int unsaved = list.unsaved();
  const std::vector<std::string> before = chunks(text, list);
  const bool fail = settings & 0x40;
  fake::fail_writes(fail ? "No space left on device" : nullptr);
  SaveResult s = save_channel_list(&list);
  fake::fail_writes(nullptr);
  FUZZ_CHECK(terminated(s.why));
  const std::string now = fake::file_text(PATH);
  if (unsaved == 0) {
    FUZZ_CHECK(s.saved && s.rewritten == 0 && fake::file_replacements() == 0);
    return;
  }
  if (!list.keeps_marks() || fail) {
    FUZZ_CHECK(!s.saved && s.why.text[0] != '\0');
    FUZZ_CHECK(now == text && list.unsaved() == unsaved);
    return;
  }
  FUZZ_CHECK(s.saved && s.rewritten == unsaved && list.unsaved() == 0);
  const std::vector<std::string> after = chunks(now, list);
  FUZZ_CHECK(after[0] == before[0]);
  for (size_t i = 0; i < changed.size(); ++i)
    if (!changed[i]) FUZZ_CHECK(after[i + 1] == before[i + 1]);

  ChannelList again;
  LoadResult r = load_channel_list(PATH, &again);
  FUZZ_CHECK(r.loaded && again.size() == list.size());
  for (int i = 0; i < list.size(); ++i) {
    const Channel &a = again[i], &b = list[i];
    FUZZ_CHECK(a.location == b.location && a.hz == b.hz && a.mode == b.mode && a.mark == b.mark);
    FUZZ_CHECK(a.ctcss == b.ctcss && a.dcs == b.dcs && a.row == b.row);
    FUZZ_CHECK(std::strcmp(a.name, b.name) == 0 && std::strcmp(a.comment, b.comment) == 0);
  }
}

}  // namespace
}  // namespace qvx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qvx;
  using namespace qvx::fuzz;
  fake::reset();
  if (size == 0) return 0;
  const uint8_t settings = data[0];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  fake::put_file(PATH, text);
  ChannelList list;
  LoadResult r = load_channel_list(PATH, &list);
  check_load(r, list);
  if (r.loaded) check_save(text, list, settings);
  return 0;
}
