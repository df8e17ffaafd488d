// The web part's core: the browsers' events taken each turn, the page's
// state pushed once a pass, the page's changes run between passes.
//
//   panel_start(side)        once the server listens
//   panel_turn()             every turn of the exchange loop: a browser that
//                            connects gets the whole state; a message is
//                            read, a question answered, a change queued; a
//                            bad message gets an error, that browser only
//   panel_publish(state)     a polling pass is done: what changed, to every
//                            browser, in one message
//   panel_between_passes()   the queued changes run, in order, through
//                            side.perform; each answered to its browser
//   panel_refuse_pending(m)  the link is lost: the changes still queued are
//                            refused with `m`
//   panel_stop()
//
// What it needs of the program comes through ProgramSide, a provisional
// interface of this part's own until the program's change queue and pass
// reading are in place (web/web_part.cpp is where they meet). No heap: the
// state, its last copy sent and every message are static.
#pragma once

#include "web/command.h"
#include "web/state.h"

namespace qvx::web {

struct ProgramSide {
  // Carries out a change with the same queue and checks as the panel's
  // keys and the network server's changes: null when done, else the
  // refusal in the words the panel and the network server use.
  const char* (*perform)(const Command& change);
  // The channel list for the page's list: its rows, and row `index`.
  int (*channel_count)();
  bool (*channel_row)(int index, ChannelRow& row);
};

constexpr int WEB_PENDING_CHANGES = 16;  // changes queued from every browser together
constexpr int WEB_CHANNEL_ROWS = 50;     // rows of the channel list in one answer

void panel_start(const ProgramSide& side);
void panel_turn();
void panel_publish(const PanelState& state);
void panel_between_passes();
void panel_refuse_pending(const char* why);
void panel_stop();
// The state as last published (what a browser that connects now is sent).
const PanelState& panel_state();

}  // namespace qvx::web
