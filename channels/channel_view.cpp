/*
 * Shows the channel lists and the search's finds as pages of a text screen and turns keys into
 * moves, marks, scans, tuning and saves. channel_view_start() registers the callbacks opened(),
 * draw() and key() and keeps the id by which the panel's C key opens the view. The state in `view`
 * holds the page, a cursor and scroll position for each page, and a copy of what was last drawn.
 * Key handlers mostly change that state or the channels, and the next draw() compares it with the
 * copy and repaints the rows that differ.
 */
#include "channels/channel_view.h"

#include <cstdio>
#include <cstring>

#include "channels/autostore.h"
#include "channels/banks.h"
#include "channels/panel_line.h"
#include "channels/scan_run.h"
#include "commands/decimal_text.h"
#include "control/panel_keys.h"
#include "control/views.h"
#include "link/codes.h"
#include "link/keys.h"
#include "platform/platform.h"
#include "scan/list_csv.h"
#include "scan/tones.h"
#include "screen/console_text.h"
#include "state/utc_time.h"
#include "state/words.h"

namespace qvx::channels {
namespace {

constexpr int TITLE_ROW = 1;
constexpr int HEADER_ROW = 2;
constexpr int STATUS_ROW = 22;
constexpr int NOTICE_ROW = 23;
constexpr int HINT_ROW = 24;
constexpr int HINT_COL = 5;  // between the spinner (3) and the clock (70)
constexpr int WIDTH = SCREEN_COLS;
constexpr int NAME_CELLS = 18;
// Texts are made in room to spare and cut to the screen's width when drawn.
constexpr int LINE = 256;

// The help's words alone; key() does the work, so a key changed there needs its line here changed
// too.
constexpr ViewKey KEYS[] = {
    {"Up  Down", "move; PgUp PgDn a page, Home End the ends"},
    {"Tab  BackTab", "next / previous list; after the lists, what the search found"},
    {"Enter", "tune the receiver to the channel (ends a scan)"},
    {"S", "scan this list, or stop the scan"},
    {"A", "scan every list, or stop the scan"},
    {"R", "search the --search range, or stop"},
    {"W", "watch the priority channels, or stop"},
    {"L", "lock out for this run, or unlock"},
    {"X", "lock out for good (S, kept by a save), or unlock"},
    {"P", "mark priority (P, kept by a save), or unmark"},
    {"F2", "save: the list's marks, and the found channels"},
};
constexpr int KEY_COUNT = sizeof KEYS / sizeof KEYS[0];

// What a list row shows, to tell whether it changed since it was drawn.
struct Drawn {
  // False makes draw_row() paint the row whatever it holds.
  bool valid = false;
  int32_t index = -1;
  uint8_t marks = 0;
  uint32_t hits = 0;
  int64_t heard = 0;
  int look = 0;  // highlight
};

struct State {
  // -1 until channel_view_start() has registered the view.
  ViewId id = -1;
  int page = 0;  // a bank, or bank_count(): the found page
  // One entry more than there can be banks: the found page comes after the last bank and uses
  // index bank_count().
  int cursor[MAX_BANKS + 1] = {};
  int top[MAX_BANKS + 1] = {};
  Drawn rows[VIEW_ROWS];
  // The title and status as last drawn, compared before they are painted again.
  char title[LINE] = {};
  char status[LINE] = {};
};
State view;

// Also true when there is no page at all (page 0 with 0 banks), so that bank() is not asked for a
// list that does not exist. Where it matters, pages() == 0 is tested first.
bool found_page() { return view.page >= bank_count(); }
bool has_found_page() { return autostore_enabled() || scan_has_range(); }
int pages() { return bank_count() + (has_found_page() ? 1 : 0); }
int page_size() { return found_page() ? autostore_count() : bank(view.page).size(); }

int upper(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

void say(const char* text) { notice_set(scan_notices(), text); }

// ---- Text ----

// A whole row of the screen, padded with blanks, in `fore` on `back`.
void put_row(int row, const char* text, int fore, int back) {
  char line[WIDTH + 1];
  // The width pads and the precision cuts, so the row always covers the whole of what stood there
  // before.
  std::snprintf(line, sizeof line, "%-*.*s", WIDTH, WIDTH, text);
  textbackground(back);
  put_text(1, row, fore, line);
}

void heard_time(int64_t ms, char* out, size_t size) {
  if (ms <= 0) {
    std::snprintf(out, size, "-");
    return;
  }
  char iso[32];
  format_utc(ms, UtcDigits::seconds, iso, sizeof iso);
  // Skips the date and the T, 11 characters, and keeps the nine after them.
  std::snprintf(out, size, "%.9s", iso + 11);  // "12:03:04Z"
}

// `out` needs room for 8 characters. CTCSS is looked at first, then DCS, where code 23 reads
// "D023"; with neither the column stays blank.
void squelch_words(const Channel& c, char* out) {
  if (c.ctcss != NO_TONE)
    ctcss_text(c.ctcss, out);
  else if (c.dcs != NO_CODE)
    std::snprintf(out, 8, "D%03d", c.dcs);
  else
    out[0] = '\0';
}

void channel_row(const Channel& c, const ChannelStats& s, char* out, size_t size) {
  char name[NAME_CELLS + 1], tone[8], when[16];
  // One byte for each screen cell after this, so that the %-18s below lines up; in UTF-8 an
  // accented letter would count as two.
  cp437_from_utf8(c.name, name, NAME_CELLS);
  squelch_words(c, tone);
  heard_time(s.last_heard_ms, when, sizeof when);
  // The lasting lockout hides the temporary one: with both set the row shows L, not l.
  char lock = c.mark == Mark::lockout ? 'L' : c.temporary_lockout ? 'l' : ' ';
  std::snprintf(out, size, " %6ld  %-18s %9s  %-4s %-6s %c %c %6lu  %s", static_cast<long>(c.location), name,
                mhz(c.hz, 4, 4).text, mode_name(c.mode), tone, lock, c.mark == Mark::priority ? 'P' : ' ',
                static_cast<unsigned long>(s.hits), when);
}

// Uses the column widths of channel_row(), with tone, lock and priority blank. A find without a
// Location shows "-" as its number.
void found_row(const Find& f, char* out, size_t size) {
  char when[16], first[16];
  heard_time(f.last_heard_ms, when, sizeof when);
  heard_time(f.found_ms, first, sizeof first);
  char name[NAME_CELLS + 16];
  std::snprintf(name, sizeof name, "found %s", first);
  if (f.location < 0)
    std::snprintf(out, size, "      -  %-18s %9s  %-4s %-6s %c %c %6lu  %s", name, mhz(f.hz, 4, 4).text,
                  mode_name(f.mode), "", ' ', ' ', static_cast<unsigned long>(f.hits), when);
  else
    std::snprintf(out, size, " %6ld  %-18s %9s  %-4s %-6s %c %c %6lu  %s", static_cast<long>(f.location),
                  name, mhz(f.hz, 4, 4).text, mode_name(f.mode), "", ' ', ' ',
                  static_cast<unsigned long>(f.hits), when);
}

// ---- What is highlighted ----

enum Look { PLAIN = 0, CURSOR = 1, SCANNED = 2, LOCKED = 4 };

// The channel the scan is on (held on, or the receiver tuned to), when it
// is on this page.
int32_t scanned_index() {
  if (!scan_active()) return -1;
  const Scanner& s = scan_engine();
  // A target the scan is held on comes before the one the receiver is tuned to.
  const ScanTarget* t = s.held() ? s.held() : scan_tuned();
  if (!t) return -1;
  if (found_page()) {
    // A target with a bank belongs to a list page. The others are matched by frequency, as
    // autostore's finds are kept in an order of their own.
    if (t->bank >= 0) return -1;
    for (int i = 0; i < autostore_count(); ++i)
      if (autostore_find(i).hz == t->hz) return i;
    return -1;
  }
  return t->bank == view.page ? t->index : -1;
}

// The looks are bits and can combine. The cursor wins the background and the scan the text, so a
// row with both is yellow on cyan; a locked row under the cursor is black on cyan, without its
// grey.
void colours(int look, int* fore, int* back) {
  *back = look & CURSOR ? CYAN : look & SCANNED ? BLUE : BLACK;
  *fore = look & SCANNED ? YELLOW : look & CURSOR ? BLACK : look & LOCKED ? DARK_GREY : LIGHT_GREY;
}

// ---- Drawing ----

void draw_title() {
  char title[LINE];
  if (pages() == 0)
    std::snprintf(title, sizeof title, " Channel view");
  else if (found_page())
    std::snprintf(title, sizeof title, " Found by the search (%d of %d): %d frequencies%s%.40s",
                  view.page + 1, pages(), autostore_count(), autostore_enabled() ? ", autostore " : "",
                  autostore_path());
  else
    std::snprintf(title, sizeof title, " List %d of %d: %.44s (%d channels, %ld refused)", view.page + 1,
                  pages(), bank(view.page).path(), bank(view.page).size(),
                  static_cast<long>(bank_refused(view.page)));
  // Painted when the words differ from those on the screen; draw_fixed() empties view.title to
  // force it.
  if (std::strcmp(title, view.title) == 0) return;
  std::memcpy(view.title, title, sizeof title);
  put_row(TITLE_ROW, title, WHITE, BLUE);
}

void draw_status() {
  char label[16], value[64], status[LINE];
  panel_line_text(label, sizeof label, value, sizeof value);
  // On the found page this counts finds not yet in the file, on a list page the list's unsaved
  // marks.
  int unsaved = found_page() || pages() == 0 ? autostore_unsaved() : bank(view.page).unsaved();
  std::snprintf(status, sizeof status, " %-10s%-45s%s", label, value,
                unsaved ? (found_page() ? "not saved yet (F2)" : "marks not saved (F2)") : "");
  if (std::strcmp(status, view.status) == 0) return;
  std::memcpy(view.status, status, sizeof status);
  put_row(STATUS_ROW, status, WHITE, BLACK);
}

// Gathers what the row would show, compares it with the slot's last drawing and makes the text
// when they differ. An index of -1 stands for a slot past the end and paints a blank row.
void draw_row(int slot, int32_t index, int scanned) {
  Drawn now;
  now.valid = true;
  now.index = index;
  char text[LINE] = "";
  if (index >= 0 && !found_page()) {
    const Channel& c = bank(view.page)[index];
    const ChannelStats& s = stats(view.page, index);
    // The temporary lockout is bit 8 beside the mark's own value, so a change of either shows in
    // the comparison. Mark's values have to stay below 8 for this.
    now.marks = static_cast<uint8_t>(static_cast<int>(c.mark) | (c.temporary_lockout ? 8 : 0));
    now.hits = s.hits;
    now.heard = s.last_heard_ms;
    now.look = locked_out(c) ? LOCKED : PLAIN;
  } else if (index >= 0) {
    const Find& f = autostore_find(index);
    now.hits = f.hits;
    now.heard = f.last_heard_ms;
  }
  // The cursor and scan bits are part of the comparison, so when either moves, the row it left and
  // the row it reached are both repainted.
  if (index >= 0 && index == view.cursor[view.page]) now.look |= CURSOR;
  if (index >= 0 && index == scanned) now.look |= SCANNED;
  const Drawn& was = view.rows[slot];
  if (was.valid && was.index == now.index && was.marks == now.marks && was.hits == now.hits &&
      was.heard == now.heard && was.look == now.look)
    return;
  view.rows[slot] = now;
  if (index >= 0 && !found_page())
    channel_row(bank(view.page)[index], stats(view.page, index), text, sizeof text);
  else if (index >= 0)
    found_row(autostore_find(index), text, sizeof text);
  int fore, back;
  colours(now.look, &fore, &back);
  put_row(VIEW_FIRST_ROW + slot, text, fore, back);
}

void draw_empty_page() {
  const char* text =
      bank_count() == 0 && !has_found_page()
          ? "  No channel list: start the program with --channels FILE (CHIRP or RadioReference CSV)."
          : "  No channels here.";
  put_row(VIEW_FIRST_ROW + 1, text, LIGHT_GREY, BLACK);
}

void draw_fixed() {
  // Forgets what was drawn, so that the title, the status and every row are painted anew in the
  // same draw().
  for (Drawn& d : view.rows) d = Drawn{};
  view.title[0] = view.status[0] = '\0';
  char header[LINE];
  // The widths are those of channel_row() and found_row(); a column changed in one must change in
  // all three.
  std::snprintf(header, sizeof header, " %6s  %-18s %9s  %-4s %-6s %c %c %6s  %s", "Ch", "Name", "Frequency",
                "Mode", "Tone", 'L', 'P', "Hits", "Heard (UTC)");
  put_row(HEADER_ROW, header, LIGHT_GREEN, BLACK);
  textbackground(BLACK);
  put_text(HINT_COL, HINT_ROW, LIGHT_CYAN, "Enter tune  S scan  R search  L lock  P prio  F2 save  ? keys");
}

void draw(bool whole) {
  if (whole) draw_fixed();
  draw_title();
  int n = pages() ? page_size() : 0;
  // Drawn with a whole drawing, when the slots have just been made invalid. When the first find
  // comes, the loop below paints every slot, blank ones too, and so wipes this line.
  if (n == 0 && whole) draw_empty_page();
  int scanned = scanned_index();
  int top = view.top[view.page];
  // Slots after the last entry get -1: with 5 channels and top 0, slot 5 and those below it are
  // blank.
  for (int slot = 0; slot < VIEW_ROWS && n > 0; ++slot)
    draw_row(slot, top + slot < n ? top + slot : -1, scanned);
  draw_status();
  textbackground(BLACK);
}

// ---- Keys ----

void move_to(int index) {
  int n = page_size();
  if (n == 0) return;
  if (index < 0) index = 0;
  if (index >= n) index = n - 1;
  view.cursor[view.page] = index;
  int& top = view.top[view.page];
  if (index < top) top = index;
  if (index >= top + VIEW_ROWS) top = index - VIEW_ROWS + 1;
}

void switch_page(int by) {
  if (pages() == 0) return;
  // Adding pages() keeps the sum from going negative: of 3 pages, one back from page 0 is (0 - 1 +
  // 3) % 3 = 2.
  view.page = (view.page + by + pages()) % pages();
  // The found page is no bank, so the current bank stays the list last shown.
  if (!found_page()) set_current_bank(view.page);
  draw(true);
}

// Starts the scan `kind` (of `b`), or stops it when it is the one running.
void toggle_scan(ScanKind kind, int b) {
  // The bank counts for a list scan alone. S during a scan of every list therefore asks for a scan
  // of this list instead of stopping, while a second R or W stops whatever `b` is.
  if (scan_active() && scan_kind() == kind && (kind != ScanKind::list || scan_bank() == b)) {
    scan_end("the operator");
    return;
  }
  const char* why = nullptr;
  if (!scan_begin(kind, b, &why)) {
    char text[NOTICE_TEXT + 1];
    std::snprintf(text, sizeof text, "Not started: %s", why);
    say(text);
  }
}

// Null on the found page and for an empty list, where there is no channel to mark; key() tests for
// it. The pointer leads into the bank itself, so a change through it changes the list.
Channel* cursor_channel() {
  if (found_page() || page_size() == 0) return nullptr;
  return &bank(view.page)[view.cursor[view.page]];
}

// A mark the scanner keeps: a new or removed priority mark is taken at once.
void set_mark(Channel& c, Mark mark) {
  // True when the channel gains or loses priority. From priority to lockout the scan is told, from
  // none to lockout it is not. A channel has a single mark, so locking out a priority channel
  // takes its P away.
  bool priority_changed = (c.mark == Mark::priority) != (mark == Mark::priority);
  c.mark = mark;
  if (priority_changed) scan_marks_changed();
}

int tune_cursor() {
  if (page_size() == 0) return VIEW_KEPT;
  const char* why = nullptr;
  int index = view.cursor[view.page];
  int rc = found_page() ? tune_to(autostore_find(index).hz, autostore_find(index).mode, &why)
                        : tune_channel(view.page, index, &why);
  // A timeout goes back to the caller as the key's result; other failures become a notice and the
  // view goes on.
  if (rc == RC_TIMEOUT) return RC_TIMEOUT;
  if (rc != 0) {
    char text[NOTICE_TEXT + 1];
    std::snprintf(text, sizeof text, "Not tuned: %s", why);
    say(text);
  }
  return VIEW_KEPT;
}

// Saves the list's marks first, then the search's finds from whichever page is shown, and puts
// both results in one notice, such as "Saved: 3 marks, 2 found channels into FILE".
void save() {
  char text[NOTICE_TEXT + 1] = "";
  if (!found_page() && page_size() > 0) {
    SaveResult r = save_channel_list(&bank(view.page));
    if (r.saved)
      std::snprintf(text, sizeof text, "Saved: %ld marks", static_cast<long>(r.rewritten));
    else
      format_list_message(bank(view.page).path(), r.why, text, sizeof text);
  }
  // When the marks could not be saved, the finds wait, so that the reason stays in the notice. The
  // test reads the text made above, so its first word must remain "Saved".
  if (autostore_unsaved() > 0 && (text[0] == '\0' || std::strncmp(text, "Saved", 5) == 0)) {
    char why[NOTICE_TEXT + 1];
    // Counted before the save, which brings the number to 0.
    int n = autostore_unsaved();
    size_t at = std::strlen(text);
    if (autostore_save(why, sizeof why))
      std::snprintf(text + at, sizeof text - at, "%s%d found channels into %s", at ? ", " : "Saved: ", n,
                    autostore_path());
    else
      std::snprintf(text, sizeof text, "%s", why);
  }
  say(text[0] ? text : "Nothing to save");
}

// Runs one key on the page shown. Codes without a case are ignored, and every way out returns
// VIEW_KEPT except a tune that timed out.
int key(int code) {
  int k = upper(code);
  Channel* c = cursor_channel();
  switch (k) {
    case KEY_UP:
      move_to(view.cursor[view.page] - 1);
      break;
    case KEY_DOWN:
      move_to(view.cursor[view.page] + 1);
      break;
    case KEY_PLUS_10:  // PgUp
      move_to(view.cursor[view.page] - VIEW_ROWS);
      break;
    case KEY_MINUS_10:  // PgDn
      move_to(view.cursor[view.page] + VIEW_ROWS);
      break;
    case KEY_HOME:
      move_to(0);
      break;
    case KEY_END:
      move_to(page_size() - 1);
      break;
    case KEY_TAB:
    case KEY_RIGHT:
      switch_page(+1);
      break;
    case KEY_BACK_TAB:
    case KEY_LEFT:
      switch_page(-1);
      break;
    case KEY_ENTER:
      return tune_cursor();
    case 'S':
      // The found page has no bank number to scan, so S does nothing there.
      if (!found_page()) toggle_scan(ScanKind::list, view.page);
      break;
    case 'A':
      toggle_scan(ScanKind::list, ALL_BANKS);
      break;
    case 'R':
      toggle_scan(ScanKind::search, ALL_BANKS);
      break;
    case 'W':
      toggle_scan(ScanKind::priority, ALL_BANKS);
      break;
    case 'L':
      // Kept apart from the mark, so that L leaves a priority or lasting lockout mark in place.
      if (c) c->temporary_lockout = !c->temporary_lockout;
      break;
    case 'X':
      if (c) set_mark(*c, c->mark == Mark::lockout ? Mark::none : Mark::lockout);
      break;
    case 'P':
      if (c) set_mark(*c, c->mark == Mark::priority ? Mark::none : Mark::priority);
      break;
    case KEY_F2:
      save();
      break;
    default:
      break;
  }
  return VIEW_KEPT;
}

void opened() {
  // The page is remembered between openings; one that no longer exists goes back to the first.
  if (view.page >= pages()) view.page = 0;
  // Another part of the program may have moved the current bank meanwhile; it is brought back to
  // the list on the screen.
  if (!found_page() && bank_count() > 0) set_current_bank(view.page);
}

// Reads the id when the key is pressed, so channel_view_start() must have run by then, though not
// before channel_view_key().
int open_view(int) { return view_open(view.id); }

}  // namespace

void channel_view_key() {
  add_panel_key_row(
      {{{'C', "C", open_view, 0}}, "channel lists and scanner: the channel view", "channel view"});
}

// Hands the view's callbacks and help to add_view(), and keeps the id for open_view().
void channel_view_start() {
  View v;
  v.opened = opened;
  v.draw = draw;
  v.key = key;
  v.keys = KEYS;
  v.key_count = KEY_COUNT;
  v.title = "Channel view (letters in upper or lower case)";
  v.notice_row = NOTICE_ROW;
  view.id = add_view(v);
}

// The id goes back to -1 as well, so channel_view_start() has to run again before the C key can
// open the view.
void channel_view_reset() { view = State{}; }

}  // namespace qvx::channels
