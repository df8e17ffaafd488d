// The panel's keys as text: their names joined, and --help's paragraph.
#include "control/panel_keys.h"

#include <cstdio>
#include <cstring>

namespace qvx {
namespace {

// True for a one-character name that is no capital letter: "?" passes, "F1" fails on its length
// and "W" on its range.
bool sign(const char* name) { return name[0] && !name[1] && !(name[0] >= 'A' && name[0] <= 'Z'); }

PanelKeyRow part_rows[MAX_PART_KEY_ROWS];
int part_row_count = 0;

// The panel's own rows but its last two (the key list, leave).
constexpr int OWN_COMMANDS = PANEL_KEY_ROWS - 2;

bool row_has(const PanelKeyRow& row, int code) {
  for (const PanelKey& k : row.keys)
    if (k.code && (k.code == code || k.also == code)) return true;
  return false;
}

}  // namespace

bool add_panel_key_row(const PanelKeyRow& row) {
  if (part_row_count == MAX_PART_KEY_ROWS) return false;
  // Checked against the whole table, rows added earlier included, before anything is stored, so a
  // refused row leaves the table as it was.
  for (const PanelKey& k : row.keys)
    if (k.code && (panel_key(k.code) || (k.also && panel_key(k.also)))) return false;
  part_rows[part_row_count++] = row;
  return true;
}

int panel_key_row_count() { return PANEL_KEY_ROWS + part_row_count; }

// `i` must be from 0 to panel_key_row_count() - 1; it is not checked. With 2 part rows, 14 and 15
// give those and 16 gives PANEL_KEYS[14].
const PanelKeyRow& panel_key_row(int i) {
  if (i < OWN_COMMANDS) return PANEL_KEYS[i];
  if (i < OWN_COMMANDS + part_row_count) return part_rows[i - OWN_COMMANDS];
  return PANEL_KEYS[i - part_row_count];
}

const PanelKey* panel_key(int code) {
  // An unset `also` is 0, so without this a lookup of 0 would match the first key with no other
  // code.
  if (!code) return nullptr;
  for (int i = 0; i < panel_key_row_count(); ++i) {
    const PanelKeyRow& row = panel_key_row(i);
    if (!row_has(row, code)) continue;
    for (const PanelKey& k : row.keys)
      if (k.code && (k.code == code || k.also == code)) return &k;
  }
  return nullptr;
}

void panel_keys_reset() { part_row_count = 0; }

void key_names(const PanelKeyRow& row, KeyNames style, char* out, size_t size) {
  const char* joiner = "  ";
  if (style == KeyNames::brief) {
    joiner = "/";
    for (const PanelKey& k : row.keys)
      if (k.code && sign(k.name)) joiner = " or ";
  }
  size_t used = 0;
  out[0] = '\0';
  for (const PanelKey& k : row.keys) {
    // snprintf returns the length it wanted, so after a cut name `used` can reach or pass `size`;
    // `size - used` would then wrap round.
    if (!k.code || used >= size) continue;
    int n = std::snprintf(out + used, size - used, "%s%s", used ? joiner : "", k.name);
    used += n > 0 ? static_cast<size_t>(n) : 0;
  }
}

// Words are put on a line while they fit in `width`, then a new line.
void key_summary(char* out, size_t size, int width) {
  char text[2048] = "Keys on the panel:";
  const int rows = panel_key_row_count();
  for (int i = 0; i < rows; ++i) {
    char names[32];
    const PanelKeyRow& row = panel_key_row(i);
    key_names(row, KeyNames::brief, names, sizeof names);
    size_t at = std::strlen(text);
    // Once `text` is full, further rows are cut off here and never written past its end.
    std::snprintf(text + at, sizeof text - at, " %s %s%s", names, row.brief, i + 1 < rows ? "," : ".");
  }
  size_t used = 0;
  int column = 0;
  for (const char* word = text; *word && used + 1 < size;) {
    int length = static_cast<int>(std::strcspn(word, " "));
    // At width 20, the 18 columns of "Keys on the panel:" and "N/W/A" need 18 + 1 + 5 = 24, so a
    // new line starts. A word longer than `width` is not split.
    bool wrap = column > 0 && column + 1 + length > width;
    if (column > 0) out[used++] = wrap ? '\n' : ' ';
    column = wrap ? 0 : column + (column > 0 ? 1 : 0);
    for (int i = 0; i < length && used + 1 < size; ++i) out[used++] = word[i];
    column += length;
    word += length;
    while (*word == ' ') ++word;
  }
  // The loops stop one byte short of `size`, which keeps room for the terminator; `size` must be
  // at least 1.
  if (used + 1 < size) out[used++] = '\n';
  out[used] = '\0';
}

}  // namespace qvx
