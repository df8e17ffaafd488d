// The panel's keys in one table: each key's code and name, what it does,
// and the help texts of its row. scan_keys dispatches from it, and the key
// list over the panel (? and F1) and --help print from it. README.md and
// the manual page list the keys by hand; a test holds them to this table.
//
// The table is the panel's own rows and the rows the parts beside the
// panel add (the key that opens a part's view), in the order they were
// added, listed after the panel's commands and before the key list's and
// the leave key's rows.
#pragma once

#include <cstddef>

namespace qvx {

struct PanelKey {
  int code;          // the key code (link/keys.h); a letter in upper case, taken in either
  const char* name;  // "W", "Left", "PgUp", "Ctrl-X"
  int (*action)(int argument);
  int argument;
  int also = 0;  // another code that does the same, not listed by name ("," for "<"); 0: none
};

// One command of the panel: up to three keys that do its parts (N, W, A:
// the three modes), in the order their row names them.
struct PanelKeyRow {
  PanelKey keys[3];   // a code of 0 ends the row's keys
  const char* help;   // the key list's words
  const char* brief;  // --help's words
};

// The panel's own rows; the last two are the key list's and the leave key's.
constexpr int PANEL_KEY_ROWS = 16;
extern const PanelKeyRow PANEL_KEYS[PANEL_KEY_ROWS];

// The rows the parts add: at most this many.
constexpr int MAX_PART_KEY_ROWS = 6;
// Adds a part's row, before main reads the command line (--help lists it).
// False when MAX_PART_KEY_ROWS were added already, or a code of the row is
// taken: a key has one action.
bool add_panel_key_row(const PanelKeyRow& row);
// The whole table: the panel's rows with the parts' rows before its last two.
int panel_key_row_count();
const PanelKeyRow& panel_key_row(int i);
// The key whose code (or other code) is `code`, or nullptr.
const PanelKey* panel_key(int code);
// Only the panel's own rows (for the tests and fuzz targets).
void panel_keys_reset();

// The names of a row's keys, joined: "N  W  A" for the key list; "N/W/A"
// for --help, or "? or F1" where a name is a sign that a slash would run
// into.
enum class KeyNames { list, brief };
void key_names(const PanelKeyRow& row, KeyNames style, char* out, size_t size);
// --help's paragraph of the keys, wrapped at `width` columns, each line
// ended by a newline.
void key_summary(char* out, size_t size, int width);

}  // namespace qvx
