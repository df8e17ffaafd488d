/*
 * Joins the hits table, the view over it and the caller's links in one static Part. hits_start
 * must come first: until it succeeds hits_take drops every record and there is no view id to open.
 * Each record the table takes bumps the generation, which the view compares with the one it last
 * drew.
 */
#include "hits/hits_part.h"

#include "control/panel_keys.h"
#include "control/views.h"
#include "hits/hits_view.h"

namespace qvx::hits {
namespace {

struct Part {
  HitsTable table;
  HitsLinks links;
  uint32_t generation = 0;
  bool ready = false;
  ViewId view = -1;
};
Part part;

// hits_act gives 1 after a tune that went through, which closes the view; 0 and RC_TIMEOUT pass on
// unchanged.
int key(int code) {
  int result = hits_act(hits_action(code));
  return result == 1 ? VIEW_CLOSE : result;
}

View hits_view() {
  View v;
  v.opened = hits_view_opened;
  v.draw = draw_hits_view;
  v.key = key;
  v.closed = hits_view_closed;
  v.keys = HITS_KEYS;
  v.key_count = HITS_KEY_LINES;
  v.title = "Hits view";
  v.notice_row = 23;  // over the view's key hints
  return v;
}

}  // namespace

bool hits_add_key() {
  return add_panel_key_row(
      {{{'H', "H", hits_open, 0}}, "hits view: the frequencies, tones and codes heard", "hits view"});
}

bool hits_start(const HitsLinks& links) {
  part.links = links;
  part.ready = part.table.set_up();
  // A second hits_start keeps the view already registered.
  if (part.ready && part.view < 0) part.view = add_view(hits_view());
  return part.ready;
}

int hits_open(int) { return view_open(part.view); }

bool hits_view_shown() { return part.view >= 0 && view_current() == part.view; }

void hits_take(const Record& record) {
  if (part.ready && part.table.add(record)) ++part.generation;
}

HitsTable& hits_table() { return part.table; }
uint32_t hits_generation() { return part.generation; }
const ChannelList* hits_channels() { return part.links.channels ? part.links.channels() : nullptr; }

bool hits_autostore(int32_t hz, int mode, const char** why) {
  if (!part.links.autostore) {
    *why = "no autostore list in this run";
    return false;
  }
  return part.links.autostore(hz, mode, why);
}

void hits_reset() {
  if (part.ready) part.table.clear();
  part.links = HitsLinks{};
  part.generation = 0;
  part.ready = false;
  part.view = -1;
}

}  // namespace qvx::hits
