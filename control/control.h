// Program control: title, port dialog, frame, device search, the control
// phase with its polling pass and DTMF history, the command keys, the
// views beside the panel and the direct frequency entry.
#pragma once

#include <cstdint>

#include "control/memory.h"
#include "control/panel_keys.h"
#include "control/services.h"
#include "control/views.h"
#include "link/codes.h"
#include "link/keys.h"
#include "link/notice_line.h"
#include "state/pass_reading.h"
#include "state/session.h"

namespace qvx {

// Lifecycle and search
int run();  // the program's main: title to exit; returns the exit code
// The same without title screen and port dialog: searches on the UART at
// `port` (COM1..COM4) at once.
int run_on_port(int port);
// Without a terminal: the search and control phase on the UART at `port`,
// nothing drawn, until asked to leave.
int run_headless(int port);
void display_title();
void display_dialog();
void select_port();
void Initialize();
void border();
int search_for_product();
// A search pass begins: what the line hears is counted from here.
void search_started();
void search_reset();
// The search's source on the notice line: what the line has heard.
NoticeSource search_notices();

// Control phase
int Quorvix_direct_frequency_entry();
int reads();
void dtmf();
// The pass's reading from the shared state once its reads are done, with
// the DTMF digit it collected (0: none); the start-up's, with the
// frequency it read, 0 for none (state/pass_reading.h).
void take_reading(PassReading& reading, char digit);
void take_start_up_reading(PassReading& reading, int32_t tuned);
// What the pass under way has read so far, over the last reading: for a
// part that shows each value as soon as its reply is in (the web panel),
// at the boundaries between reads (between_reads). A value not yet read
// in this pass is the last pass's; the signal and the decoders are ""
// once this pass's status found the squelch closed.
const PassReading& reading_so_far();
// Each read's values into such a reading.
void note_status(PassReading& r);
void note_frequency(PassReading& r);
void note_volume(PassReading& r);
void note_squelch(PassReading& r);
void note_mode(PassReading& r);
void note_signal(PassReading& r);
void note_ctcss(PassReading& r);
void note_dcs(PassReading& r);
void note_ltr(PassReading& r);

// The panel's values drawn again from the state: the refresh of each pass
// (screen/panel.h) and what the program adds to the panel.
void panel_refresh();
// What each pass draws: the panel's refresh, or the full-screen view's
// draw while one is shown.
void screen_refresh();

// Command keys
int scan_keys();
// The mode (MODE_NFM, MODE_WFM, MODE_AM), kept as the receiver's only when
// it took it, and the speaker and tape relay switches of the S and T keys
// with their panel texts: the receiver's result code.
int switch_mode(int wanted);
int switch_speaker(bool on);
int switch_tape(bool closed);
// The data decoder of the / key: NRZ_DCS or NRZ_LTR, its label lit.
int switch_decoder(int wanted);

// The key list over the panel (? and F1)
// A box of key lines over the screen, under `title`, with the hint that any
// key closes it; at most MAX_KEY_LINES lines, the rows 2 to 23 holding it.
struct KeyLine {
  const char* names;
  const char* help;
};
constexpr int MAX_KEY_LINES = 20;
void draw_key_box(const char* title, const KeyLine* lines, int line_count);
int key_help_open();
bool key_help_shown();
int key_help_pass();    // one pass while the list is shown
void key_help_close();  // the control phase ends: the list goes, the frame comes back
void key_help_reset();

// Back to the start values, for the tests and fuzz targets: no services,
// no key list, no search under way.
inline void control_reset() {
  remove_services();
  key_help_reset();
  views_reset();
  panel_keys_reset();
  set_memory({});
  search_reset();
}

// Direct frequency entry
int Get_serial_digit();
int keyboard_entry();
// The editor's message for a frequency outside the receiver's bands.
constexpr char FREQUENCY_OUT_OF_RANGE[] = "Frequency out of range";
// The editor's band, cellular and raster checks: the message of the first
// that fails, or nullptr when the receiver may be tuned to `hertz`.
const char* frequency_refusal(int64_t hertz);
// The control phase ends: the notice that explained a refusal goes.
void entry_close();

}  // namespace qvx
