// The notice line: one row, blank on every screen of the program once a
// port is programmed, where messages that belong to no screen are shown
// over the panel: trouble with the serial device, what the line hears while
// searching, and the notices of the program's services. Each source holds
// at most one message; the most urgent one is shown.
#pragma once

namespace qvx {

// Most urgent first.
enum NoticeSource {
  NOTICE_DEVICE,  // the serial device cannot be used (from the platform)
  NOTICE_ALERT,   // an alert of the activity log
  NOTICE_LOG,     // the activity log cannot write
  NOTICE_SERVER,  // the network server
  NOTICE_LINE,    // what the line hears while searching
  NOTICE_SOURCES
};

constexpr int NOTICE_ROW = 11;
constexpr int NOTICE_FIRST_COL = 3;
constexpr int NOTICE_LAST_COL = 77;
constexpr int NOTICE_WIDTH = NOTICE_LAST_COL - NOTICE_FIRST_COL + 1;

// Sets (a copy of) the message of `source`, other than the device's, which
// the platform gives; nullptr or "" takes it away. Longer texts are cut to
// the line.
void notice_set(NoticeSource source, const char* text);
const char* notice_text(NoticeSource source);  // "" when none
// Puts the most urgent message on the notice line. Run once per exchange;
// cheap when nothing changed.
void notice_update();
// No messages.
void notice_reset();

}  // namespace qvx
