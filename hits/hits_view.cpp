/*
 * Draws the hits table as a screen of rows and carries out the keys pressed there. A key code goes
 * through hits_action to hits_act, which changes the static `view` state and marks it dirty;
 * draw_hits_view then finds the selection again and redraws, or returns at once when neither the
 * state nor the table's generation has changed. The selection is kept as a frequency and an offset
 * below it, because a new transmission or another sort can move its row. Tuning and autostore
 * report through one notice source, cleared at the next action.
 */
#include "hits/hits_view.h"

#include <cstdio>
#include <cstring>

#include "commands/commands.h"
#include "commands/decimal_text.h"
#include "control/control.h"
#include "control/view_cells.h"
#include "hits/hits_part.h"
#include "link/keys.h"
#include "link/link.h"
#include "platform/platform.h"
#include "state/receiver.h"
#include "state/utc_time.h"
#include "state/words.h"

namespace qvx::hits {
namespace {

// With the scope's messages (35), above the search's (40).
constexpr int HITS_URGENCY = 36;

constexpr int TITLE_ROW = 1, HEADER_ROW = 2, KEYS_ROW = 23;
// Indexed by HitsSort, so the order must follow the enum's; CODE_NAMES likewise follows Code.
constexpr const char* SORT_NAMES[] = {"last heard", "hits", "airtime"};
constexpr const char* CODE_NAMES[CODES] = {"CTCSS", "DCS", "LTR", "DTMF"};

const int TEXT = attribute(LIGHT_GREY, BLACK);
const int TITLE = attribute(WHITE, BLACK);
const int FREQUENCY_ROW = attribute(WHITE, BLACK);
const int CODE_ROW = attribute(LIGHT_CYAN, BLACK);
const int SELECTED = attribute(BLACK, LIGHT_GREY);

struct State {
  HitsSort sort = HitsSort::last_heard;
  int selected = 0;  // a row
  int top = 0;       // the first row shown
  int total = 0;     // rows, at the last look
  // The selection as the table moves: its frequency, and which of the code
  // rows under it (0: the frequency's own row).
  int32_t selected_hz = 0;
  int offset = 0;
  uint32_t drawn = 0;  // hits_generation() at the last draw
  bool dirty = true;
};
State view;

// Holds pointers into the table that last only until its next add() or clear(), so draw_lines
// refills it before each use.
HitsRow lines[HITS_LINES];

// A line of the table as cells, filled field by field.
struct Line {
  char32_t cells[SCREEN_COLS];
  void clear() {
    for (char32_t& c : cells) c = U' ';
  }
  // UTF-8 `text` into columns [col, col + width) (from 1), to the right of
  // them when `right`.
  void field(int col, int width, const char* text, bool right = false) {
    // Nothing here clips to the screen: callers keep col + width - 1 within SCREEN_COLS. The
    // rightmost field ends in column 75 + 6 - 1 = 80.
    char32_t chars[SCREEN_COLS];
    int n = 0;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p && n < width;) {
      int extra = *p >= 0xF0 ? 3 : *p >= 0xE0 ? 2 : *p >= 0xC0 ? 1 : 0;
      // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three bytes to
      // follow. C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9, one character in one cell.
      char32_t c = extra ? *p & (0x3F >> extra) : *p;
      bool bad = *p >= 0x80 && *p < 0xC0;
      ++p;
      for (int i = 0; i < extra && !bad; ++i, ++p) {
        bad = (*p & 0xC0) != 0x80;
        c = c << 6 | (*p & 0x3F);
      }
      chars[n++] = bad || c < 0x20 ? U'?' : c;
    }
    // "42" in the hits field (column 36, width 5) starts at index 35 + 5 - 2 = 38, which is column
    // 39, and ends in column 40.
    int start = col - 1 + (right ? width - n : 0);
    for (int i = 0; i < n; ++i) cells[start + i] = chars[i];
  }
  void put(int row, int attr) const {
    for (int col = 1; col <= SCREEN_COLS; ++col) view_put(col, row, cells[col - 1], attr);
  }
};

// "12:03:04" of a UTC time.
void clock_text(int64_t ms, char* out, size_t size) {
  char stamp[32];
  format_utc(ms, UtcDigits::seconds, stamp, sizeof stamp);
  std::snprintf(out, size, "%.8s", stamp + 11);
}

// "0:42", "12:05", "1:02:03".
void airtime_text(int64_t ticks, char* out, size_t size) {
  int64_t s = ticks_in(ticks, 1);
  // 3723 s gives 3723 / 3600 = 1, 62 % 60 = 2 and 3723 % 60 = 3, so "1:02:03".
  if (s >= 3600)
    std::snprintf(out, size, "%d:%02d:%02d", static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                  static_cast<int>(s % 60));
  else
    std::snprintf(out, size, "%d:%02d", static_cast<int>(s / 60), static_cast<int>(s % 60));
}

// Columns (from 1) of the fields.
constexpr int MARK_COL = 1, FREQ_COL = 3, MODE_COL = 14, NAME_COL = 19, HITS_COL = 36, AIR_COL = 42,
              FIRST_COL = 52, LAST_COL = 61, PEAK_COL = 70, MEAN_COL = 75;
constexpr int NAME_WIDTH = 16;

void fill(Line& l, const HitsRow& r) {
  l.clear();
  char text[96];
  if (r.frequency) {
    l.field(MARK_COL, 1, r.codes == 0 ? " " : r.expanded ? "-" : "+");
    l.field(FREQ_COL, 9, mhz(r.hz, 4, 4).text, true);
    l.field(MODE_COL, 3, mode_name(r.mode));
    if (r.channel) {
      std::snprintf(text, sizeof text, "%d %s", r.channel->location, r.channel->name);
      l.field(NAME_COL, NAME_WIDTH, text);
    }
  } else {
    // The indent, "DTMF" and a space take 7 of the 16 columns, so a digit sequence shows its first
    // nine digits at most.
    std::snprintf(text, sizeof text, "  %s %s", CODE_NAMES[static_cast<int>(r.code)], r.text);
    l.field(NAME_COL, NAME_WIDTH, text);
  }
  const Tally& t = *r.tally;
  std::snprintf(text, sizeof text, "%d", t.hits);
  l.field(HITS_COL, 5, text, true);
  airtime_text(t.airtime_ticks, text, sizeof text);
  l.field(AIR_COL, 8, text, true);
  clock_text(t.first_ms, text, sizeof text);
  l.field(FIRST_COL, 8, text);
  clock_text(t.last_ms, text, sizeof text);
  l.field(LAST_COL, 8, text);
  if (t.has_signal()) {
    std::snprintf(text, sizeof text, "%d", t.peak_dbm());
    l.field(PEAK_COL, 4, text, true);
    l.field(MEAN_COL, 6, decimal(t.mean_dbm_tenths(), 1, 1, 1).text, true);
  }
}

HitsTable& table() { return hits_table(); }

int count_rows() { return table().rows(view.sort, false, nullptr, 0, nullptr, 0); }

// An index past the end leaves the row at its defaults, with hz 0 and a null tally, so callers
// make sure the row exists.
HitsRow row_at(int index) {
  HitsRow r;
  table().rows(view.sort, false, hits_channels(), index, &r, 1);
  return r;
}

// The selection's frequency and code row, from its index.
void remember_selection() {
  if (view.total == 0) return;
  HitsRow r = row_at(view.selected);
  view.selected_hz = r.hz;
  // Selected row 6 under a frequency at row 4 gives offset 2, its second code row.
  view.offset = r.frequency ? 0 : view.selected - table().row_of(view.sort, false, r.hz);
}

// The selection's index, from its frequency and code row, wherever the
// order has moved it; the nearest row when its frequency has gone.
void find_selection() {
  view.total = count_rows();
  // 0 stands for no selection yet, as after opening on an empty table.
  int at = view.selected_hz ? table().row_of(view.sort, false, view.selected_hz) : -1;
  if (at >= 0) {
    HitsRow r = row_at(at);
    // The offset is kept, not the code: if the codes change places, the selection stays at the
    // same depth. With offset 3 and two codes left it falls to the second; with the codes hidden,
    // to the frequency's row. If the frequency has gone, `selected` keeps its old index.
    view.selected = at + (r.expanded ? (view.offset < r.codes ? view.offset : r.codes) : 0);
  }
  if (view.selected >= view.total) view.selected = view.total - 1;
  if (view.selected < 0) view.selected = 0;
  if (view.selected < view.top) view.top = view.selected;
  if (view.selected >= view.top + HITS_LINES) view.top = view.selected - HITS_LINES + 1;
  // The steps above may have landed on another frequency or code, which becomes the one to follow
  // from now on.
  remember_selection();
}

void draw_title() {
  char text[120];
  std::snprintf(text, sizeof text, "Hits  %d transmission%s on %d frequenc%s, by %s", table().transmissions(),
                table().transmissions() == 1 ? "" : "s", table().frequencies(),
                table().frequencies() == 1 ? "y" : "ies", SORT_NAMES[static_cast<int>(view.sort)]);
  view_text(1, TITLE_ROW, SCREEN_COLS - 10, text, TITLE);
  view_text(SCREEN_COLS - 9, TITLE_ROW, 10, " times UTC", TEXT);
  Line h;
  h.clear();
  h.field(FREQ_COL, 9, "MHz", true);
  h.field(MODE_COL, 4, "Mode");
  h.field(NAME_COL, NAME_WIDTH, "Channel / code");
  h.field(HITS_COL, 5, "Hits", true);
  h.field(AIR_COL, 8, "Airtime", true);
  h.field(FIRST_COL, 8, "First");
  h.field(LAST_COL, 8, "Last");
  h.field(PEAK_COL, 4, "Peak", true);
  h.field(MEAN_COL, 6, "Mean", true);
  h.put(HEADER_ROW, attribute(CYAN, BLACK));
}

void draw_lines() {
  int shown = table().rows(view.sort, false, hits_channels(), view.top, lines, HITS_LINES);
  // rows() returns the count for the whole table; less `top` it is the rows from the window's
  // first line on, and may exceed HITS_LINES.
  shown -= view.top;
  Line l;
  for (int i = 0; i < HITS_LINES; ++i) {
    int row = HITS_FIRST_LINE + i;
    if (i >= shown) {
      l.clear();
      // find_selection keeps `top` within the table, so the first line is empty only when the
      // whole table is.
      if (i == 0) l.field(3, 60, "No transmission heard yet in this run.");
      l.put(row, TEXT);
      continue;
    }
    fill(l, lines[i]);
    bool selected = view.top + i == view.selected;
    l.put(row, selected ? SELECTED : lines[i].frequency ? FREQUENCY_ROW : CODE_ROW);
  }
}

const char KEYS_TEXT[] = "Up Down select  Enter codes  S sort  T tune  A autostore  ? keys  Esc back";

bool tune_refused(const HitsRow& r) {
  const char* why =
      scanning() ? "the receiver is scanning; stop its scan (O) first" : frequency_refusal(r.hz);
  if (!why) return false;
  char text[160];
  std::snprintf(text, sizeof text, "Hits: not tuned: %s", why);
  notice_set(hits_notices(), text);
  return true;
}

// The frequency and the mode it was last heard in, as the panel's F and N,
// W, A keys would tune them.
int tune(const HitsRow& r) {
  // Checked before anything is sent, so a refusal leaves the receiver as it was and the view open.
  if (tune_refused(r)) return 0;
  // Frequency first, then the mode if one is known and it differs. RC_TIMEOUT goes up to key(), as
  // does the 1 that closes the view.
  if (Write_frequency(r.hz) == RC_TIMEOUT) return RC_TIMEOUT;
  if (r.mode && r.mode != mode && switch_mode(r.mode) == RC_TIMEOUT) return RC_TIMEOUT;
  return 1;
}

void autostore(const HitsRow& r) {
  char text[160];
  const char* why = "";
  // A frequency already in the loaded list is not offered to the autostore link, whose reason for
  // refusing comes back in `why`.
  if (r.channel)
    std::snprintf(text, sizeof text, "Hits: %s MHz is channel %d already", mhz(r.hz, 4, 4).text,
                  r.channel->location);
  else if (hits_autostore(r.hz, r.mode, &why))
    std::snprintf(text, sizeof text, "Hits: %s MHz added to the autostore list", mhz(r.hz, 4, 4).text);
  else
    std::snprintf(text, sizeof text, "Hits: %s MHz not added: %s", mhz(r.hz, 4, 4).text, why);
  notice_set(hits_notices(), text);
}

void move_to(int index) {
  // With no rows the last index is -1, hence the second clamp.
  view.selected = index < 0 ? 0 : index >= view.total ? view.total - 1 : index;
  if (view.selected < 0) view.selected = 0;
  remember_selection();
}

int upper(int code) { return code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code; }

}  // namespace

void draw_hits_view(bool whole) {
  if (!whole && !view.dirty && view.drawn == hits_generation()) return;
  view.dirty = false;
  view.drawn = hits_generation();
  // Comes before the drawing because it settles the `top` and `selected` that draw_lines uses.
  find_selection();
  draw_title();
  draw_lines();
  view_text(1, KEYS_ROW, SCREEN_COLS, KEYS_TEXT, TEXT);
  view_text(1, STATUS_ROW, SCREEN_COLS, "", TEXT);
  if (whole) view_text(1, SCREEN_ROWS, SCREEN_COLS, "", TEXT);
  textcolor(WHITE);
  textbackground(BLACK);
}

void hits_view_opened() {
  // The sort order survives closing; the selection starts again at the first row.
  view.selected = view.top = 0;
  view.selected_hz = 0;
  view.offset = 0;
  view.total = count_rows();
  remember_selection();
  view.dirty = true;
}

void hits_view_closed() { notice_set(hits_notices(), nullptr); }

const ViewKey HITS_KEYS[HITS_KEY_LINES] = {
    {"Up  Down", "select a row; PgUp PgDn a page; Home End first, last"},
    {"Enter", "show or hide the tones, codes and DTMF heard there"},
    {"S", "sort by last heard, by hits, by airtime"},
    {"T", "tune the selected frequency, back to the panel"},
    {"A", "add a frequency without a channel to the autostore list"},
};

HitsAction hits_action(int code) {
  switch (upper(code)) {
    case KEY_UP:
      return HitsAction::up;
    case KEY_DOWN:
      return HitsAction::down;
    case KEY_PLUS_10:
      return HitsAction::page_up;
    case KEY_MINUS_10:
      return HitsAction::page_down;
    case KEY_HOME:
      return HitsAction::first;
    case KEY_END:
      return HitsAction::last;
    case KEY_ENTER:
      return HitsAction::codes;
    case 'S':
      return HitsAction::sort;
    case 'T':
      return HitsAction::tune;
    case 'A':
      return HitsAction::autostore;
    default:
      return HitsAction::none;
  }
}

int hits_act(HitsAction action) {
  if (action == HitsAction::none) return 0;
  notice_set(hits_notices(), nullptr);
  view.dirty = true;
  // Transmissions may have come in since the last draw, and move_to clamps against this count.
  view.total = count_rows();
  switch (action) {
    case HitsAction::up:
    case HitsAction::down:
      move_to(view.selected + (action == HitsAction::up ? -1 : 1));
      break;
    case HitsAction::page_up:
    case HitsAction::page_down:
      move_to(view.selected + (action == HitsAction::page_up ? -HITS_LINES : HITS_LINES));
      break;
    case HitsAction::first:
    case HitsAction::last:
      move_to(action == HitsAction::first ? 0 : view.total - 1);
      break;
    case HitsAction::codes:
      if (view.total) table().toggle_expanded(view.selected_hz);
      view.offset = 0;  // on the frequency's own row
      break;
    case HitsAction::sort:
      // Cycles through last heard, hits and airtime, then back: (2 + 1) % 3 = 0. The selection
      // follows its frequency at the next draw, through find_selection.
      view.sort = static_cast<HitsSort>((static_cast<int>(view.sort) + 1) % 3);
      break;
    case HitsAction::tune:
      // Returns from here so that 1 or RC_TIMEOUT reaches key(); the other actions end in 0.
      if (view.total) return tune(row_at(view.selected));
      break;
    case HitsAction::autostore:
      if (view.total) autostore(row_at(view.selected));
      break;
    case HitsAction::none:
      break;
  }
  return 0;
}

HitsSort hits_sort() { return view.sort; }
int hits_selected() { return view.selected; }

NoticeSource hits_notices() {
  // Made on the first call and shared from then on, so that clearing acts on the same source an
  // earlier action set.
  static const NoticeSource source = notice_source(HITS_URGENCY);
  return source;
}

void hits_view_reset() { view = State{}; }

}  // namespace qvx::hits
