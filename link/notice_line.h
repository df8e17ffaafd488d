// The notice line: one row over the screens, blank on every screen of the
// program once a port is programmed, where messages that belong to no
// screen are shown: trouble with the serial device, and the messages of
// the parts of the program (what the line hears while searching, the
// activity log's, the network server's). Each source holds at most one
// message; the most urgent one is shown. The serial device's source is the
// line's own; every other is registered by the part that owns it, with
// its urgency. The screen says where the line goes (screen/notice_place.h).
#pragma once

namespace qvx {

using NoticeSource = int;
// The serial device cannot be used (the platform's device_notice()): the
// most urgent of all.
constexpr NoticeSource NOTICE_DEVICE = 0;
constexpr int MAX_NOTICE_SOURCES = 12;
// The longest message a source keeps; the line shows what fits its width.
constexpr int NOTICE_TEXT = 160;

// A new source of `urgency` (above 0; the lower shows first). `echoed`:
// the program run headless writes its messages on standard error; false
// for a part that says them there itself. Run once per source, when the
// part first needs it.
NoticeSource notice_source(int urgency, bool echoed = true);
// Sources 0 .. notice_source_count() - 1 exist.
int notice_source_count();
bool notice_echoed(NoticeSource source);

// Sets (a copy of) the message of `source`, other than the device's, which
// the platform gives; nullptr or "" takes it away.
void notice_set(NoticeSource source, const char* text);
const char* notice_text(NoticeSource source);  // "" when none
// The message the line shows: the most urgent source's, "" when none.
const char* notice_shown();
// Where the line is drawn: `width` columns from `col` on `row`. Until it is
// given nothing is drawn.
void notice_place(int row, int col, int width);
// Puts the most urgent message on the notice line. Run once per exchange;
// cheap when nothing changed.
void notice_update();
// No messages (the sources stay registered).
void notice_reset();

}  // namespace qvx
