// The program's life: title screen, port dialog, the screen frame, the
// search passes that look for the receiver, and the exit back to the
// console as the program found it.
#include <cstdint>

#include "commands/commands.h"
#include "control/control.h"
#include "link/link.h"
#include "platform/platform.h"
#include "screen/console_text.h"
#include "screen/field.h"
#include "screen/fields.h"
#include "screen/notice_place.h"

namespace qvx {
namespace {

// Code page 437 double-line box characters of the frame.
enum BoxGlyph : uint8_t {
  horiz = 0xCD,
  vert = 0xBA,
  top_left = 0xC9,
  top_right = 0xBB,
  bot_left = 0xC8,
  bot_right = 0xBC,
  right_tee = 0xCC,
  left_tee = 0xB9,
  down_tee = 0xCB,
  up_tee = 0xCA,
};

constexpr char COPYRIGHT[] = "Copyright (c) 1996-2026";
constexpr char RIGHTS[] = "All Rights Reserved";
constexpr char BANNER[] = "Unable to Communicate With Quorvix";

void glyph(int x, int y, BoxGlyph c) { put_char(x, y, static_cast<char>(c)); }

bool is_frame_row(int row) {
  return row == 1 || row == 4 || row == 10 || row == 21 || row == 23 || row == 25;
}

// One whole keystroke from the blocking keyboard read: a key without a
// character arrives as 0 followed by its scan code, which is taken too so
// that it cannot pose as a character of its own.
int wait_key() {
  int c = getch();
  if (c == 0) getch();
  return c;
}

}  // namespace

void display_dialog() {
  window(23, 8, 62, 20);  // shadow
  textbackground(BLUE);
  clrscr();
  window(21, 7, 60, 19);  // the box; positions below are within it
  textbackground(CYAN);
  clrscr();
}

void display_title() {
  window(1, 1, SCREEN_COLS, SCREEN_ROWS);
  textbackground(BLACK);
  clrscr();
  display_dialog();
  put_text(9, 2, BLUE, " MARROWFENDLIGHT, Inc. ");
  put_text(9, 4, BLACK, "Quorvix Control Software");
  put_text(15, 6, BLACK, "Version " QVX_VERSION);
  put_text(11, 8, BLACK, COPYRIGHT);
  put_text(11, 10, BLACK, RIGHTS);
  _setcursortype(0);
  put_text(2, 13, WHITE, "Press any key to continue...");
}

namespace {

// Beside each choice of the port dialog, dim, the device it stands for
// (QUORVIX_COMn, or the PC's port name), in the room the box leaves right
// of the choices.
void show_port_devices() {
  constexpr int DEVICE_COL = 27;    // two blanks after the choice, as within it
  constexpr int DEVICE_WIDTH = 13;  // to the box's last column but one
  for (int com = 1; com <= COM_PORTS; ++com) {
    char device[DEVICE_WIDTH + 1];
    com_device_name(com, DEVICE_WIDTH, device, sizeof device);
    put_text(DEVICE_COL, 4 + com, DARK_GREY, device);
  }
}

}  // namespace

void select_port() {
  display_dialog();
  put_text(11, 2, BLACK, " SELECT SERIAL PORT ");
  put_text(16, 5, BLACK, "<1>  COM1");
  put_text(16, 6, BLACK, "<2>  COM2");
  put_text(16, 7, BLACK, "<3>  COM3");
  put_text(16, 8, BLACK, "<4>  COM4");
  show_port_devices();
  put_text(2, 13, WHITE, "Enter Selection...");
  for (bool chosen = false; !chosen;) {
    chosen = true;
    switch (wait_key()) {
      case '1':
        base = COM1;
        break;
      case '2':
        base = COM2;
        break;
      case '3':
        base = COM3;
        break;
      case '4':
        base = COM4;
        break;
      case KEY_ENTER:
        break;
      default:
        chosen = false;
    }
  }
  initialize_port();
}

void border() {
  textcolor(bordercolor);
  textbackground(BLACK);
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    if (is_frame_row(row)) {
      for (int col = 2; col <= 78; ++col) {
        bool junction = (col == 20 || col == 46) && (row == 1 || row == 4);
        if (!junction) glyph(col, row, horiz);
      }
    } else {
      glyph(1, row, vert);
      glyph(79, row, vert);
    }
  }
  constexpr int tee_rows[] = {4, 10, 21, 23};
  for (int row : tee_rows) {
    glyph(1, row, right_tee);
    glyph(79, row, left_tee);
  }
  for (int row = 2; row <= 3; ++row) {
    glyph(20, row, vert);
    glyph(46, row, vert);
  }
  glyph(1, 1, top_left);
  glyph(79, 1, top_right);
  glyph(1, 25, bot_left);
  glyph(79, 25, bot_right);
  glyph(20, 1, down_tee);
  glyph(46, 1, down_tee);
  glyph(20, 4, up_tee);
  glyph(46, 4, up_tee);

  put_text(8, 2, WHITE, "Version");
  put_text(10, 3, WHITE, QVX_VERSION);
  put_text(22, 2, WHITE, "Quorvix Control Program");
  put_text(52, 2, WHITE, "Marrowfendlight, Inc.");
  put_text(53, 3, WHITE, COPYRIGHT);
}

namespace {

// The screen every later screen lives in: cleared, framed, white on black.
void frame_screen() {
  window(1, 1, SCREEN_COLS, SCREEN_ROWS);
  textbackground(BLACK);
  clrscr();
  border();
  textcolor(WHITE);
}

}  // namespace

void Initialize() {
  select_port();
  frame_screen();
}

namespace {

// One search pass: banner up, query until the receiver is found and its
// control phase ends. Returns true when the operator asked to leave.
bool search_pass() {
  pos = 0;
  count = 0;
  previous = 0;
  clr_ol_fields();
  Field lblExit1("CTRL-X", 37, 14, LIGHT_GREY, BLACK);
  Field lblExit2("To Exit", 37, 15, LIGHT_GREY, BLACK);
  put_text(24, 12, LIGHT_RED, BANNER);
  search_started();
  for (;;) {
    int result = search_for_product();
    if (result == RC_EXIT) return true;
    if (result == RC_FRAME_OK && device_identified()) return Quorvix_direct_frequency_entry() == RC_EXIT;
  }
}

// Search passes until the operator leaves, then the console as it was.
int search_until_exit() {
  while (!search_pass()) {
  }
  console_restore();
  return 0;
}

}  // namespace

int run() {
  notice_place(NOTICE_ROW, NOTICE_FIRST_COL, NOTICE_WIDTH);
  display_title();
  wait_key();
  Initialize();
  return search_until_exit();
}

// Started unattended: the port is known, so no title and no dialog; the
// cursor stays hidden as the title screen would have left it.
int run_on_port(int port) {
  notice_place(NOTICE_ROW, NOTICE_FIRST_COL, NOTICE_WIDTH);
  _setcursortype(0);
  base = port;
  initialize_port();
  frame_screen();
  return search_until_exit();
}

// Without a terminal nothing is drawn and no title, dialog or frame is
// needed; the search passes go on until the program is asked to leave.
int run_headless(int port) {
  notice_place(NOTICE_ROW, NOTICE_FIRST_COL, NOTICE_WIDTH);
  base = port;
  initialize_port();
  while (!search_pass()) {
  }
  return 0;
}

}  // namespace qvx
