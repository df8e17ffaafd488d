// The panel's keys in one table: each key's code and name, what it does,
// and the help texts of its row. scan_keys dispatches from it, and the key
// list over the panel (? and F1) and --help print from it. README.md and
// the manual page list the keys by hand; a test holds them to this table.
#pragma once

#include <cstddef>

namespace qvx {

struct PanelKey {
  int code;          // the key code (link/keys.h); a letter in upper case, taken in either
  const char* name;  // "W", "Left", "PgUp", "Ctrl-X"
  int (*action)(int argument);
  int argument;
};

// One command of the panel: up to three keys that do its parts (N, W, A:
// the three modes), in the order their row names them.
struct PanelKeyRow {
  PanelKey keys[3];   // a code of 0 ends the row's keys
  const char* help;   // the key list's words
  const char* brief;  // --help's words
};

constexpr int PANEL_KEY_ROWS = 14;
extern const PanelKeyRow PANEL_KEYS[PANEL_KEY_ROWS];

// The names of a row's keys, joined: "N  W  A" for the key list; "N/W/A"
// for --help, or "? or F1" where a name is a sign that a slash would run
// into.
enum class KeyNames { list, brief };
void key_names(const PanelKeyRow& row, KeyNames style, char* out, size_t size);
// --help's paragraph of the keys, wrapped at `width` columns, each line
// ended by a newline.
void key_summary(char* out, size_t size, int width);

}  // namespace qvx
