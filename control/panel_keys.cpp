// The panel's keys as text: their names joined, and --help's paragraph.
#include "control/panel_keys.h"

#include <cstdio>
#include <cstring>

namespace qvx {
namespace {

bool sign(const char* name) { return name[0] && !name[1] && !(name[0] >= 'A' && name[0] <= 'Z'); }

}  // namespace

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
    if (!k.code || used >= size) continue;
    int n = std::snprintf(out + used, size - used, "%s%s", used ? joiner : "", k.name);
    used += n > 0 ? static_cast<size_t>(n) : 0;
  }
}

// Words are put on a line while they fit in `width`, then a new line.
void key_summary(char* out, size_t size, int width) {
  char text[1024] = "Keys on the panel:";
  for (int i = 0; i < PANEL_KEY_ROWS; ++i) {
    char names[32];
    key_names(PANEL_KEYS[i], KeyNames::brief, names, sizeof names);
    size_t at = std::strlen(text);
    std::snprintf(text + at, sizeof text - at, " %s %s%s", names, PANEL_KEYS[i].brief,
                  i + 1 < PANEL_KEY_ROWS ? "," : ".");
  }
  size_t used = 0;
  int column = 0;
  for (const char* word = text; *word && used + 1 < size;) {
    int length = static_cast<int>(std::strcspn(word, " "));
    bool wrap = column > 0 && column + 1 + length > width;
    if (column > 0) out[used++] = wrap ? '\n' : ' ';
    column = wrap ? 0 : column + (column > 0 ? 1 : 0);
    for (int i = 0; i < length && used + 1 < size; ++i) out[used++] = word[i];
    column += length;
    word += length;
    while (*word == ' ') ++word;
  }
  if (used + 1 < size) out[used++] = '\n';
  out[used] = '\0';
}

}  // namespace qvx
