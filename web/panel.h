// The web part's core: the browsers' events taken each turn, the page's
// state pushed as it is read, the page's changes asked of the program.
//
//   panel_start(side)        once the server listens
//   panel_turn()             every turn of the exchange loop: a browser that
//                            connects gets the whole state; a message is
//                            read, a question answered, a change asked; a
//                            bad message gets an error, that browser only
//   panel_publish(state)     values were read: what changed, to every
//                            browser, in one message
//   panel_change_done(t, r)  the change asked with ticket t ran (r null) or
//                            was refused (r the words): answered to its
//                            browser, if it is still there
//   panel_stop()
//
// What it needs of the program comes through ProgramSide (web/web_part.cpp
// is where it meets the program's change queue and channel list). No heap:
// the state, its last copy sent and every message are static.
#pragma once

#include "web/command.h"
#include "web/state.h"

namespace qvx::web {

struct ProgramSide {
  // Asks for a change, to run with the same queue and checks as the
  // panel's keys and the network server's changes: null when it is asked
  // (its end comes through panel_change_done with `ticket`), else the
  // refusal, at once, in the words the panel and the network server use.
  const char* (*ask)(const Command& change, int ticket);
  // The browser that asked has gone: true when the change is not run (and
  // its end not told), false when it runs now.
  bool (*cancel)(int ticket);
  // The channel list for the page's list: its rows, and row `index`.
  int (*channel_count)();
  bool (*channel_row)(int index, ChannelRow& row);
};

// Too many changes waiting, from the browsers or on the program's queue.
constexpr char WHY_BUSY[] = "busy: the changes already asked for are not done yet";
constexpr int WEB_PENDING_CHANGES = 16;  // changes asked from every browser together, not yet done
constexpr int WEB_CHANNEL_ROWS = 50;     // rows of the channel list in one answer

void panel_start(const ProgramSide& side);
void panel_turn();
void panel_publish(const PanelState& state);
void panel_change_done(int ticket, const char* refusal);
void panel_stop();
// The state as last published (what a browser that connects now is sent).
const PanelState& panel_state();

}  // namespace qvx::web
