// The control program in a terminal of its own, and what every scenario
// needs of it: the identity query it sends while searching, and the steps
// through the title screen and the port dialog.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "tests/support/pty_terminal.h"
#include "tests/support/serial_peer.h"

#ifndef QVX_PROGRAM
#error "QVX_PROGRAM must name the program binary"
#endif

namespace e2e {

// FE FE, receiver 80, program E0, 7F 09 (read identity), FD.
inline const std::string kIdentityQuery = bytes({0xFE, 0xFE, 0x80, 0xE0, 0x7F, 0x09, 0xFD});

inline constexpr std::string_view kBanner = "Unable to Communicate With Quorvix";

inline std::unique_ptr<Terminal> start_program(const Env& env, int cols = 80, int rows = 25) {
  return std::make_unique<Terminal>(std::vector<std::string>{QVX_PROGRAM}, env, cols, rows);
}

inline bool title_shown(Terminal& t) { return t.wait_text(22, 19, "Press any key to continue..."); }
inline bool dialog_shown(Terminal& t) { return t.wait_text(22, 19, "Enter Selection..."); }
inline bool searching(Terminal& t) { return t.wait_text(24, 12, kBanner); }

// The control panel drawn and the frequency read: its hints, and a value
// " 146.5200 MHz" from column 8 of row 13.
inline bool panel_shown(Terminal& t) {
  return t.wait_for([&] { return t.text_is(3, 5, "Controls") && t.text_is(18, 13, "MHz"); });
}

// Title, any key, port dialog, `port_key`.
inline bool to_port(Terminal& t, std::string_view port_key = "1") {
  if (!title_shown(t)) return false;
  t.send(" ");
  if (!dialog_shown(t)) return false;
  t.send(port_key);
  return true;
}

// Title, any key, port dialog, `port_key`, then the panel with data;
// otherwise what did not come, with the screen.
inline ::testing::AssertionResult reach_panel(Terminal& t, std::string_view port_key = "1") {
  if (!to_port(t, port_key)) return ::testing::AssertionFailure() << "no port dialog\n" << t.dump();
  if (!panel_shown(t)) return ::testing::AssertionFailure() << "no panel\n" << t.dump();
  return ::testing::AssertionSuccess();
}

// Title, any key, port dialog, `port_key`: the program then searches.
inline bool to_search(Terminal& t, std::string_view port_key = "1") {
  return to_port(t, port_key) && searching(t);
}

}  // namespace e2e
