// Program lifecycle: title, port dialog, frame, the device search and the
// way out, against the fake console, keyboard and serial line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "control/control.h"
#include "link/link.h"
#include "platform/platform.h"
#include "screen/fields.h"
#include "tests/unit/support.h"

namespace qvx {
namespace {

using fake::Bytes;
using test::text_at;

constexpr char COPYRIGHT[] = "Copyright (c) 1996-2026";
constexpr char BANNER[] = "Unable to Communicate With Quorvix";
const std::string IDENTITY_QUERY = "80 E0 7F 09";

// Screen position of a position inside the dialog box at 21,7.
int box_col(int x) { return 20 + x; }
int box_row(int y) { return 6 + y; }

struct Line {
  int x, y, fg;
  const char* text;
};

void expect_box_lines(const std::vector<Line>& lines) {
  for (const Line& l : lines) {
    SCOPED_TRACE(l.text);
    EXPECT_EQ(text_at(box_col(l.x), box_row(l.y), int(std::strlen(l.text))), l.text);
    EXPECT_EQ(screen_fg(box_col(l.x), box_row(l.y)), l.fg);
    EXPECT_EQ(screen_bg(box_col(l.x), box_row(l.y)), 3);
  }
}

TEST(ControlTitleScreen, ClearsTheScreenAndShowsTheBoxWithItsShadowAndTexts) {
  test::reset_all();
  gotoxy(1, 1);
  cprintf("%s", "left over");
  display_title();
  EXPECT_EQ(text_at(1, 1, 9), "         ");
  expect_box_lines({{9, 2, 1, " MARROWFENDLIGHT, Inc. "},
                    {9, 4, 0, "Quorvix Control Software"},
                    {15, 6, 0, "Version 2.4"},
                    {11, 8, 0, COPYRIGHT},
                    {11, 10, 0, "All Rights Reserved"},
                    {2, 13, 15, "Press any key to continue..."}});
  // The box is cyan 21..60 x 7..19; the blue shadow shows right and below.
  EXPECT_EQ(screen_bg(21, 7), 3);
  EXPECT_EQ(screen_bg(60, 19), 3);
  EXPECT_EQ(screen_bg(61, 8), 1);
  EXPECT_EQ(screen_bg(62, 20), 1);
  EXPECT_EQ(screen_bg(23, 20), 1);
  EXPECT_EQ(screen_bg(61, 7), 0);
  EXPECT_EQ(screen_bg(22, 20), 0);
  EXPECT_FALSE(cursor_visible());
}

struct PortCase {
  const char* name;
  std::vector<uint16_t> keys;  // bioskey values, as getch hands them out
  int base_before;
  int base_after;
};

TEST(ControlPortDialog, TakesOnlyTheFourDigitsAndEnter) {
  const uint16_t F1 = 0x3B << 8;
  const uint16_t ALT_N = 0x31 << 8;  // scan code 0x31 is the character '1'
  const std::vector<PortCase> cases = {
      {"Enter keeps the first port", {'\r'}, COM1, COM1},
      {"1", {'1'}, COM4, COM1},
      {"2", {'2'}, COM1, COM2},
      {"3", {'3'}, COM1, COM3},
      {"4", {'4'}, COM1, COM4},
      {"ignored keys before 2", {'5', '0', 'a', 'Q', 27, F1, ALT_N, '2'}, COM1, COM2},
  };
  for (const PortCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::reset_all();
    base = c.base_before;
    for (uint16_t k : c.keys) fake::push_key(k);
    fake::push_char('9');  // must stay unread: the dialog stops at its key
    select_port();
    EXPECT_EQ(base, c.base_after);
    EXPECT_EQ(fake::keys_waiting(), 1);
    expect_box_lines({{11, 2, 0, " SELECT SERIAL PORT "},
                      {16, 5, 0, "<1>  COM1"},
                      {16, 6, 0, "<2>  COM2"},
                      {16, 7, 0, "<3>  COM3"},
                      {16, 8, 0, "<4>  COM4"},
                      {2, 13, 15, "Enter Selection..."}});
    // The UART is programmed once the port is known: latch opened first.
    ASSERT_FALSE(fake::register_writes().empty());
    EXPECT_EQ(fake::register_writes().front().port, UART_LCR);
    EXPECT_EQ(fake::register_writes().front().value, 0x83);
  }
}

TEST(ControlPortDialog, ProgramsTheUartOnlyAfterTheChoice) {
  test::reset_all();
  fake::push_char('x');
  fake::on_getch_starved([] {
    EXPECT_TRUE(fake::register_writes().empty());
    fake::push_char('3');
  });
  select_port();
  EXPECT_EQ(base, COM3);
  EXPECT_FALSE(fake::register_writes().empty());
}

struct Glyph {
  int col, row;
  uint8_t ch;
};

TEST(ControlFrame, GlyphsHeaderAndColours) {
  test::reset_all();
  fake::push_char('\r');
  Initialize();
  const uint8_t H = 0xCD, V = 0xBA;
  const std::vector<Glyph> special = {
      {1, 1, 0xC9},   {79, 1, 0xBB},  {1, 25, 0xC8}, {79, 25, 0xBC}, {1, 4, 0xCC},
      {1, 10, 0xCC},  {1, 21, 0xCC},  {1, 23, 0xCC}, {79, 4, 0xB9},  {79, 10, 0xB9},
      {79, 21, 0xB9}, {79, 23, 0xB9}, {20, 1, 0xCB}, {46, 1, 0xCB},  {20, 4, 0xCA},
      {46, 4, 0xCA},  {20, 2, V},     {20, 3, V},    {46, 2, V},     {46, 3, V},
  };
  for (const Glyph& g : special) {
    SCOPED_TRACE(testing::Message() << g.col << "," << g.row);
    EXPECT_EQ(screen_cell(g.col, g.row).ch, g.ch);
    EXPECT_EQ(screen_fg(g.col, g.row), bordercolor);
  }
  for (int row : {1, 4, 10, 21, 23, 25})
    for (int col = 2; col <= 78; ++col) {
      if ((row == 1 || row == 4) && (col == 20 || col == 46)) continue;
      SCOPED_TRACE(testing::Message() << col << "," << row);
      ASSERT_EQ(screen_cell(col, row).ch, H);
      ASSERT_EQ(screen_fg(col, row), bordercolor);
    }
  for (int row = 1; row <= 25; ++row) {
    SCOPED_TRACE(row);
    bool frame_row = row == 1 || row == 4 || row == 10 || row == 21 || row == 23 || row == 25;
    if (!frame_row) {
      EXPECT_EQ(screen_cell(1, row).ch, V);
      EXPECT_EQ(screen_cell(79, row).ch, V);
    }
    EXPECT_EQ(screen_cell(80, row).ch, ' ');
    EXPECT_EQ(screen_bg(40, row), 0);  // the dialog box is gone
  }
  struct {
    int col, row;
    const char* text;
  } header[] = {{8, 2, "Version"},
                {10, 3, "2.4"},
                {22, 2, "Quorvix Control Program"},
                {52, 2, "Marrowfendlight, Inc."},
                {53, 3, COPYRIGHT}};
  for (const auto& h : header) {
    SCOPED_TRACE(h.text);
    EXPECT_EQ(text_at(h.col, h.row, int(std::strlen(h.text))), h.text);
    EXPECT_EQ(screen_fg(h.col, h.row), 15);
  }
  // Afterwards the window is the whole screen and the colour white on black.
  gotoxy(2, 5);
  cprintf("%s", "x");
  EXPECT_EQ(screen_cell(2, 5).ch, 'x');
  EXPECT_EQ(screen_fg(2, 5), 15);
  EXPECT_EQ(screen_bg(2, 5), 0);
}

struct AttemptCase {
  const char* name;
  std::vector<Bytes> replies;  // empty: no answer
  int device_before;
  char key;  // typed during the attempt, 0: none
  int result;
  int device_after;
  bool banner_erased;
  int key_left;  // what the key queue still holds
};

TEST(ControlSearchForProduct, OneAttemptPerIdentityAndKey) {
  const std::vector<AttemptCase> cases = {
      {"native identity", {test::identity_reply("QVX")}, 0, 0, RC_FRAME_OK, DEVICE_NATIVE, true, 0},
      {"emulation identity", {test::identity_reply("418")}, 0, 0, RC_FRAME_OK, DEVICE_EMULATION, true, 0},
      {"unknown identity", {test::identity_reply("ABC")}, 0, 0, RC_FRAME_OK, 0, true, 0},
      // Another device may answer for as long as it is on the port.
      {"unknown identity and Ctrl-X", {test::identity_reply("ABC")}, 0, KEY_CTRL_X, RC_EXIT, 0, true, 0},
      {"unknown identity and another key, consumed",
       {test::identity_reply("ABC")},
       0,
       'a',
       RC_FRAME_OK,
       0,
       true,
       0},
      {"unknown identity keeps the earlier one",
       {test::identity_reply("ABC")},
       DEVICE_EMULATION,
       0,
       RC_FRAME_OK,
       DEVICE_EMULATION,
       true,
       0},
      {"silence", {}, 0, 0, RC_TIMEOUT, 0, false, 0},
      {"silence and Ctrl-X", {}, 0, KEY_CTRL_X, RC_EXIT, 0, false, 0},
      {"silence and another key, consumed", {}, 0, 'a', RC_TIMEOUT, 0, false, 0},
      {"Ctrl-X while the receiver answers stays queued",
       {test::identity_reply("QVX")},
       0,
       KEY_CTRL_X,
       RC_FRAME_OK,
       DEVICE_NATIVE,
       true,
       KEY_CTRL_X},
  };
  for (const AttemptCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::reset_all();
    test::ScriptedReceiver rx;
    for (const Bytes& r : c.replies) rx.then(r);
    device = c.device_before;
    address = 0;
    gotoxy(24, 12);
    cprintf("%s", BANNER);
    bool typed = false;
    fake::on_poll([&] {
      if (c.key && !typed) {
        fake::push_char(c.key);
        typed = true;
      }
    });
    EXPECT_EQ(search_for_product(), c.result);
    fake::on_poll(nullptr);
    EXPECT_EQ(address, ADDR_RECEIVER);
    EXPECT_EQ(device, c.device_after);
    EXPECT_EQ(rx.request_hex(), std::vector<std::string>{IDENTITY_QUERY});
    if (c.banner_erased)
      EXPECT_EQ(text_at(24, 12, 39), std::string(39, ' '));
    else
      EXPECT_EQ(text_at(24, 12, 34), BANNER);
    EXPECT_EQ(read_kb(), c.key_left);
  }
}

TEST(ControlRunTitle, AnyKeyPassesTheTitle) {
  const uint16_t keys[] = {'\r', 'x', 0x3B << 8 /* F1 */, 0x31 << 8 /* Alt-N: its scan code is '1' */};
  for (uint16_t title_key : keys) {
    SCOPED_TRACE(title_key);
    test::reset_all();
    fake::push_key(title_key);
    fake::push_char('2');
    fake::push_char(KEY_CTRL_X);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(base, COM2);
  }
}

struct Fresh {
  Fresh() { test::reset_all(); }
};

// A whole run: title key, port, then the search with the receiver scripted.
// The reset comes first so that the receiver stays attached to the line.
class ControlRun : public testing::Test {
 protected:
  void SetUp() override { address = device = 0; }
  Fresh fresh_;
  test::ScriptedReceiver rx;

  int identity_queries() const {
    int n = 0;
    for (const std::string& r : rx.request_hex()) n += r == IDENTITY_QUERY;
    return n;
  }
};

TEST_F(ControlRun, SearchScreenThenCtrlXEndsWithinOneAttemptAndRestoresTheConsole) {
  fake::push_char(' ');
  fake::push_char('\r');
  std::string banner, exit1, exit2;
  int banner_fg = -1, exit_fg = -1, exit_bg = -1;
  fake::on_poll([&] {
    if (!banner.empty() || rx.requests().size() != 1) return;
    banner = text_at(24, 12, 34);
    banner_fg = screen_fg(24, 12);
    exit1 = text_at(37, 14, 6);
    exit2 = text_at(37, 15, 7);
    exit_fg = screen_fg(37, 15);
    exit_bg = screen_bg(37, 15);
    fake::push_char(KEY_CTRL_X);
  });
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(banner, BANNER);
  EXPECT_EQ(banner_fg, 12);
  EXPECT_EQ(exit1, "CTRL-X");
  EXPECT_EQ(exit2, "To Exit");
  EXPECT_EQ(exit_fg, 7);
  EXPECT_EQ(exit_bg, 0);
  EXPECT_EQ(identity_queries(), 1);
  for (int row = 1; row <= SCREEN_ROWS; ++row)
    for (int col = 1; col <= SCREEN_COLS; ++col) {
      SCOPED_TRACE(testing::Message() << col << "," << row);
      ASSERT_EQ(screen_cell(col, row).ch, ' ');
      ASSERT_EQ(screen_fg(col, row), 7);
      ASSERT_EQ(screen_bg(col, row), 0);
    }
  EXPECT_TRUE(cursor_visible());
}

TEST_F(ControlRun, UnknownIdentityKeepsSearchingWithTheBannerErased) {
  fake::push_char(' ');
  fake::push_char('\r');
  rx.then(test::identity_reply("ABC"));
  std::string second_attempt_banner;
  fake::on_poll([&] {
    if (rx.requests().size() == 2 && second_attempt_banner.empty()) {
      second_attempt_banner = text_at(24, 12, 39);
      fake::push_char(KEY_CTRL_X);
    }
  });
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(second_attempt_banner, std::string(39, ' '));
  EXPECT_EQ(rx.request_hex(), (std::vector<std::string>{IDENTITY_QUERY, IDENTITY_QUERY}));
}

// The receiver answers its identity, then falls silent: the control phase
// reports the link lost and the next pass starts afresh.
TEST_F(ControlRun, LostLinkStartsANewPassWithCountersAndEditorCursorReset) {
  fake::push_char(' ');
  fake::push_char('\r');
  rx.then(test::identity_reply("QVX"));
  struct {
    bool seen = false;
    int count = -1, previous = -1, pos = -1;
    std::string banner;
  } second_pass;
  fake::on_poll([&] {
    const auto& sent = rx.request_hex();
    if (sent.size() == 2) pos = 7;  // the control phase is running
    if (second_pass.seen || sent.size() < 3 || sent.back() != IDENTITY_QUERY) return;
    second_pass = {true, count, previous, pos, text_at(24, 12, 34)};
    fake::push_char(KEY_CTRL_X);
  });
  EXPECT_EQ(run(), 0);
  ASSERT_TRUE(second_pass.seen);
  EXPECT_EQ(second_pass.count, 0);
  EXPECT_EQ(second_pass.previous, 0);
  EXPECT_EQ(second_pass.pos, 0);
  EXPECT_EQ(second_pass.banner, BANNER);
  EXPECT_EQ(device, DEVICE_NATIVE);
  // The first time-out after the reset is not counted: six tries of the
  // frequency read, then the search again.
  std::vector<std::string> expected = {IDENTITY_QUERY};
  for (int i = 0; i < 6; ++i) expected.push_back("80 E0 03");
  expected.push_back(IDENTITY_QUERY);
  EXPECT_EQ(rx.request_hex(), expected);
}

}  // namespace
}  // namespace qvx

namespace qvx {
namespace {

// Started on a known port: no key is waited for before the search (the
// fake keyboard aborts a getch it has no key for), the UART at that port
// is programmed, the frame and the banner stand, and Ctrl-X still leaves.
TEST(ControlRunOnPort, SearchesAtOnceOnThePortWithoutTitleOrDialog) {
  for (int port : {COM1, COM3}) {
    SCOPED_TRACE(port);
    test::reset_all();
    base = COM1;
    test::ScriptedReceiver rx;
    address = device = 0;  // as at program start: no search has run
    std::string banner, corner;
    bool cursor_shown = true;
    fake::on_poll([&] {
      if (!banner.empty() || rx.requests().size() != 1) return;
      banner = text_at(24, 12, 34);
      corner = text_at(1, 1, 1);
      cursor_shown = cursor_visible();
      fake::push_char(KEY_CTRL_X);
    });
    EXPECT_EQ(run_on_port(port), 0);
    EXPECT_EQ(base, port);
    ASSERT_FALSE(fake::register_writes().empty());
    EXPECT_EQ(fake::register_writes().front().port, UART_LCR);
    EXPECT_EQ(fake::register_writes().front().value, 0x83);
    EXPECT_EQ(banner, BANNER);
    EXPECT_EQ(corner, "\xC9");
    EXPECT_FALSE(cursor_shown);
  }
}

}  // namespace
}  // namespace qvx
