// The diff writer against a terminal: its output replayed into libvterm,
// whose cells must then be the console's, after each of a table of screen
// changes, on a colour terminal with UTF-8 and on a VT100 without colours
// or UTF-8. And what it costs: a cell in the pen already in force is a
// cursor move and its character; a cell that changes faster than a frame
// waits for the frame, other cells do not.
#include "platform/real/painter.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "platform/cp437.h"
#include "platform/platform.h"
#include "platform/real/term_caps.h"

// Last: its capability macros (bell, cursor_visible) clash with the names
// above. For tiparm, which gives the expected cursor address.
// clang-format off
#include <ncursesw/term.h>
#undef cursor_visible
// clang-format on

namespace qvx::real {
namespace {

constexpr int64_t MS = 1000;

// The glyph a VT100 shows for a character of its line-drawing set.
char32_t dec_graphic(char c) {
  switch (c) {
    case 'j':
      return U'┘';
    case 'k':
      return U'┐';
    case 'l':
      return U'┌';
    case 'm':
      return U'└';
    case 'n':
      return U'┼';
    case 'q':
      return U'─';
    case 't':
      return U'├';
    case 'u':
      return U'┤';
    case 'v':
      return U'┴';
    case 'w':
      return U'┬';
    case 'x':
      return U'│';
    case 'a':
      return U'▒';
    case '0':
      return U'█';
    case '~':
      return U'·';
    case '`':
      return U'◆';
    case 'f':
      return U'°';
    case 'g':
      return U'±';
    case 'y':
      return U'≤';
    case 'z':
      return U'≥';
    case '{':
      return U'π';
    case '|':
      return U'≠';
    case '}':
      return U'£';
    default:
      return 0;
  }
}

struct Kind {
  const char* name;
  const char* term;
  bool utf8;
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

class PainterTest : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    char why[160];
    ASSERT_TRUE(caps_load(GetParam().term, -1, caps, why, sizeof why)) << why;
    bool colour = *caps.setaf && caps.colors >= 16;
    depth = colour ? ColourDepth::SIXTEEN : ColourDepth::MONO;
    painter->configure(caps, depth, GetParam().utf8);
    console_reset();
    open_terminal(SCREEN_ROWS, SCREEN_COLS);
    painter->enter(*out);
    frame();
  }
  void TearDown() override {
    if (vt) vterm_free(vt);
  }

  void open_terminal(int rows, int cols) {
    if (vt) {
      vterm_set_size(vt, rows, cols);
    } else {
      vt = vterm_new(rows, cols);
      vterm_set_utf8(vt, GetParam().utf8);
      screen = vterm_obtain_screen(vt);
      vterm_screen_enable_altscreen(screen, 1);
      vterm_screen_reset(screen, 1);
    }
    rows_ = rows;
    cols_ = cols;
    painter->resize(rows, cols);
  }

  // One frame at `now` (after what is in the output already), replayed
  // into the terminal; returns its bytes.
  std::string frame(int64_t hold_us = 0) {
    painter->frame(*out, now, hold_us);
    std::string bytes(out->bytes, out->len);
    out->len = 0;
    vterm_input_write(vt, bytes.data(), bytes.size());
    return bytes;
  }

  VTermScreenCell cell(int trow, int tcol) {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen, VTermPos{trow, tcol}, &c);
    return c;
  }

  char32_t glyph_of(uint8_t code) {
    if (GetParam().utf8) return code ? cp437_to_unicode(code) : U' ';
    Fallback f = cp437_fallback(code);
    if (!f.acs) return static_cast<char32_t>(f.ch);
    char32_t g = dec_graphic(f.ch);
    return g ? g : U'#';  // a glyph the VT100 lacks (the board of squares): its usual stand-in
  }

  // The console's cell at 1-based col,row against the terminal's, with the
  // overlay's text where it stands.
  ::testing::AssertionResult matches(int col, int row, const char* overlay = nullptr, int ov_col = 0,
                                     uint8_t ov_attr = 0) {
    Cell want = screen_cell(col, row);
    bool message = overlay != nullptr;  // the overlay's row, which it covers from ov_col on
    if (overlay && col >= ov_col && col < ov_col + static_cast<int>(std::strlen(overlay)))
      want = {static_cast<uint8_t>(overlay[col - ov_col]), ov_attr};
    else
      message = false;
    VTermScreenCell got = cell(row - 1 + painter->row_offset(), col - 1 + painter->col_offset());
    int fg = want.attr & 0x0F, bg = (want.attr >> 4) & 7;
    bool blank = fg == bg;
    char32_t ch = got.chars[0] ? got.chars[0] : U' ';
    // A glyph of the console's plane, where the terminal has UTF-8; the
    // cell's own code (its stand-in) where not.
    char32_t plane = GetParam().utf8 && !(overlay && row == ov_row_) ? screen_glyph_row(row)[col - 1] : 0;
    char32_t wanted = blank ? U' ' : plane ? plane : glyph_of(want.ch);
    auto fail = [&](const char* what) {
      return ::testing::AssertionFailure()
             << what << " at " << col << "," << row << ": console " << std::hex << int(want.ch) << "/"
             << int(want.attr) << ", terminal U+" << uint32_t(ch) << " fg " << int(got.fg.indexed.idx)
             << " bg " << int(got.bg.indexed.idx) << " bold " << got.attrs.bold;
    };
    if (ch != wanted) return fail("character");
    if (depth == ColourDepth::SIXTEEN) {
      if (!VTERM_COLOR_IS_INDEXED(&got.bg) || got.bg.indexed.idx != ansi_colour(bg))
        return fail("background");
      if (!blank && (!VTERM_COLOR_IS_INDEXED(&got.fg) || got.fg.indexed.idx != ansi_colour(fg)))
        return fail("foreground");
      if (!blank && got.attrs.blink != ((want.attr & 0x80) != 0)) return fail("blink");
    } else {
      // Without colours: white (the receiver's values) and light red (an
      // alarm) bold, and a message; yellow (a key letter) underlined.
      if (got.attrs.reverse != (bg != 0)) return fail("reverse video");
      if (!blank && got.attrs.bold != (message || fg == 15 || fg == 12)) return fail("bold");
      if (!blank && (got.attrs.underline != 0) != (!message && fg == 14)) return fail("underline");
    }
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult console_shown(const char* overlay = nullptr, int ov_row = 0, int ov_col = 0,
                                           uint8_t ov_attr = 0) {
    ov_row_ = ov_row;
    int shown = rows_ >= SCREEN_ROWS ? SCREEN_ROWS : SCREEN_ROWS - 1;
    for (int r = 1; r <= shown; ++r)
      for (int c = 1; c <= SCREEN_COLS; ++c) {
        auto ok = r == ov_row ? matches(c, r, overlay, ov_col, ov_attr) : matches(c, r);
        if (!ok) return ok;
      }
    return ::testing::AssertionSuccess();
  }

  std::string terminal_row(int trow) {
    std::string s;
    for (int c = 0; c < cols_; ++c) {
      char32_t ch = cell(trow, c).chars[0];
      s += ch && ch < 0x80 ? static_cast<char>(ch) : (ch ? '*' : ' ');
    }
    return s;
  }

  TermCaps caps;
  ColourDepth depth = ColourDepth::MONO;
  std::unique_ptr<Painter> painter = std::make_unique<Painter>();
  std::unique_ptr<Output> out = std::make_unique<Output>();
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  int rows_ = 0, cols_ = 0;
  int ov_row_ = 0;  // console_shown's overlay row, for matches
  int64_t now = 1000 * MS;
};

void put(int x, int y, int fg, int bg, const char* text) {
  textcolor(fg);
  textbackground(bg);
  gotoxy(x, y);
  cprintf("%s", text);
}

// The double frame of the panel, light blue on black, with a divider.
void draw_frame() {
  textcolor(9);
  textbackground(0);
  for (int y = 1; y <= SCREEN_ROWS; ++y)
    for (int x = 1; x <= SCREEN_COLS; ++x) {
      char c = 0;
      bool top = y == 1, bottom = y == SCREEN_ROWS, left = x == 1, right = x == SCREEN_COLS;
      if (top || bottom) c = static_cast<char>(0xCD);
      if (left || right) c = static_cast<char>(0xBA);
      if (top && left) c = static_cast<char>(0xC9);
      if (top && right) c = static_cast<char>(0xBB);
      if (bottom && left) c = static_cast<char>(0xC8);
      if (bottom && right) c = static_cast<char>(0xBC);
      if (!c) continue;
      gotoxy(x, y);
      cprintf("%c", c);
    }
}

TEST_P(PainterTest, TerminalShowsTheConsoleAfterEachChange) {
  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  const Change CHANGES[] = {
      {"frame and texts",
       [] {
         draw_frame();
         put(10, 12, 10, 0, "Frequency");
         put(8, 13, 15, 0, " 146.5200 MHz");
         put(11, 16, 8, 0, "---");
         put(22, 19, 15, 3, "Enter Selection...");
       }},
      {"colour changes",
       [] {
         put(11, 16, 15, 0, "85 ");
         put(10, 12, 12, 1, "Frequency");
       }},
      {"single box characters",
       [] {
         put(20, 3, 14, 0, "\xDA\xC4\xC4\xBF");
         put(20, 4, 14, 0, "\xB3\xC5\xC3\xB4");
         put(20, 5, 14, 0, "\xC0\xC1\xC2\xD9");
       }},
      {"the last column",
       [] {
         put(80, 1, 12, 0, "X");
         put(80, 12, 13, 4, "Y");
         put(80, 25, 14, 2, "Z");
       }},
      {"blink and a field erased in black",
       [] {
         put(3, 24, 0x8C, 0, "!");
         put(8, 13, 0, 0, " 146.5200 MHz");
       }},
      {"erased in another colour", [] { put(22, 19, 3, 3, "Enter Selection..."); }},
      {"a text over erased text", [] { put(29, 13, 15, 0, "Wide FM"); }},
  };
  for (const Change& c : CHANGES) {
    c.apply();
    frame();
    ASSERT_TRUE(console_shown()) << c.what;
  }
}

TEST_P(PainterTest, OverlayCoversItsCellsAndGivesThemBack) {
  draw_frame();
  put(3, 11, 7, 0, "under the notice");
  frame();
  const char* text = "device gone";
  painter->set_overlay(OverlayLine{11, 3, 20, 0x4F, "device gone"});
  frame();
  std::string padded = std::string(text) + std::string(20 - std::strlen(text), ' ');
  EXPECT_TRUE(console_shown(padded.c_str(), 11, 3, 0x4F));
  painter->set_overlay(OverlayLine{});
  frame();
  EXPECT_TRUE(console_shown());
}

TEST_P(PainterTest, SizesCentreTheConsoleLeaveOutRowTwentyFiveOrAskForRoom) {
  draw_frame();
  put(5, 24, 15, 0, "status row");
  painter->set_overlay(OverlayLine{11, 3, 12, 0x4F, "device gone"});
  frame();
  struct Size {
    int rows, cols;
    int row_off, col_off;
    bool enlarge;
  };
  const Size SIZES[] = {
      {30, 100, 2, 10, false}, {24, 80, 0, 0, false}, {40, 81, 7, 0, false},
      {23, 80, 0, 0, true},    {24, 79, 0, 0, true},  {25, 80, 0, 0, false},
  };
  for (const Size& s : SIZES) {
    open_terminal(s.rows, s.cols);
    frame();
    std::string size = std::to_string(s.cols) + "x" + std::to_string(s.rows);
    if (s.enlarge) {
      std::string top = terminal_row(0) + terminal_row(1);
      EXPECT_NE(top.find("Please enlarge the terminal to 80x24"), std::string::npos) << size << ": " << top;
      put(5, 24, 14, 0, "changed meanwhile");
      EXPECT_EQ(painter->due_us(), INT64_MAX) << size << ": nothing to draw until the next resize";
      continue;
    }
    EXPECT_EQ(painter->row_offset(), s.row_off) << size;
    EXPECT_EQ(painter->col_offset(), s.col_off) << size;
    EXPECT_TRUE(console_shown("device gone ", 11, 3, 0x4F)) << size;
    if (s.col_off) {
      EXPECT_EQ(cell(s.row_off, s.col_off - 1).chars[0], 0u) << size << ": margin blank";
    }
  }
}

TEST_P(PainterTest, CursorFollowsTheConsoleWithNoCellChanged) {
  open_terminal(30, 100);
  _setcursortype(0);
  frame();
  _setcursortype(2);
  gotoxy(9, 13);
  EXPECT_EQ(painter->due_us(), 0) << "a moved cursor is something to draw";
  frame();
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
  EXPECT_EQ(pos.row, 12 + 2);
  EXPECT_EQ(pos.col, 8 + 10);
  EXPECT_EQ(painter->due_us(), INT64_MAX);
}

TEST_P(PainterTest, CellInThePenInForceCostsACursorMoveAndItsCharacter) {
  put(3, 24, 12, 0, "|");
  put(70, 24, 15, 0, "12:00:00");
  frame();
  // The clock's colour is the pen in force: its seconds cost a move and
  // two characters.
  put(76, 24, 15, 0, "11");
  std::string bytes = frame();
  char cup[32];
  size_t cup_len = copy_cap(tiparm(caps.cup, 23, 75), cup, sizeof cup);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "11");
  EXPECT_LE(bytes.size(), cup_len + 2);
  EXPECT_EQ(bytes.find('m'), std::string::npos) << "no attribute or colour sequence";
  // Another colour costs that colour, but no reset of the attributes.
  put(3, 24, 12, 0, "/");
  bytes = frame();
  EXPECT_EQ(bytes.find("\033[m"), std::string::npos) << "no attribute reset between frames";
  EXPECT_LE(bytes.size(), 16u);
  // The spinner's next turn: one step back and the character.
  put(3, 24, 12, 0, "-");
  EXPECT_EQ(frame(), std::string(caps.cub1) + "-");
  EXPECT_TRUE(console_shown());
}

TEST_P(PainterTest, CellChangingWithinAFrameWaitsOthersDoNot) {
  put(3, 24, 12, 0, "\\");
  frame(Painter::HOLD_US);
  now += 5 * MS;
  put(3, 24, 12, 0, "|");          // the spinner turns again
  put(8, 13, 15, 0, " 162.5500");  // a value read by the pass
  frame(Painter::HOLD_US);
  EXPECT_TRUE(matches(8, 13)) << "the value at once";
  EXPECT_EQ(cell(23, 2).chars[0], U'\\') << "the spinner waits";
  EXPECT_EQ(painter->due_us(), now - 5 * MS + Painter::HOLD_US);
  now = painter->due_us();
  frame(Painter::HOLD_US);
  EXPECT_TRUE(matches(3, 24));
  EXPECT_EQ(painter->due_us(), INT64_MAX) << "nothing left to draw";
}

// Frames look only at the cells that changed and those on hold: a held
// cell stays due through frames that draw other changes of its row, and
// ends a wait of its own only a hold after its hold is over (whatever
// wakes the program first draws it before that).
TEST_P(PainterTest, HeldCellIsDrawnAfterOtherChangesOfItsRow) {
  put(3, 24, 12, 0, "\\");
  frame(Painter::HOLD_US);
  now += 5 * MS;
  put(3, 24, 12, 0, "|");
  frame(Painter::HOLD_US);
  int64_t hold_over = painter->due_us();
  EXPECT_EQ(hold_over, now - 5 * MS + Painter::HOLD_US);
  EXPECT_EQ(painter->wake_us(), hold_over + Painter::HOLD_US);
  now += 5 * MS;
  put(70, 24, 15, 0, "13:22:07");  // the clock, on the spinner's row
  put(1, 24, 9, 0, "\xBA");
  EXPECT_EQ(painter->wake_us(), 0) << "a change not on hold is drawn at once";
  frame(Painter::HOLD_US);
  EXPECT_TRUE(matches(70, 24)) << "the clock";
  EXPECT_TRUE(matches(1, 24)) << "the border";
  EXPECT_EQ(cell(23, 2).chars[0], U'\\') << "the spinner still waits";
  EXPECT_EQ(painter->due_us(), hold_over);
  now = hold_over;
  frame(Painter::HOLD_US);
  EXPECT_TRUE(console_shown());
  EXPECT_EQ(painter->wake_us(), INT64_MAX);
}

TEST_P(PainterTest, FullOutputIsFinishedByTheNextFrames) {
  // Every cell in a colour of its own: the most a repaint can cost.
  for (int y = 1; y <= SCREEN_ROWS; ++y)
    for (int x = 1; x <= SCREEN_COLS; ++x) {
      textcolor((x + y) % 16 | (x % 3 == 0 ? 0x80 : 0));
      textbackground((x * 7 + y) % 8);
      gotoxy(x, y);
      cprintf("%c", 0xB0 + (x % 40));
    }
  int frames = 0;
  do {
    frame();
    ASSERT_LT(++frames, 20);
  } while (painter->due_us() == 0);
  EXPECT_TRUE(console_shown());
}

// The band scope's braille goes through the console's glyph plane: out in
// UTF-8 where the terminal has it, as the cell's stand-in where not; text
// written over it takes the cell back, and a code page glyph given the
// same way is an ordinary cell.
TEST_P(PainterTest, GlyphsOfThePlaneAreDrawnAndGiveWayToText) {
  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  const Change CHANGES[] = {
      {"braille in two colours and a code page glyph through the plane call",
       [] {
         console_put_glyph(10, 5, U'\u28FF', attribute(LIGHT_GREEN, BLACK));
         console_put_glyph(11, 5, U'\u2847', attribute(YELLOW, BLUE));
         console_put_glyph(12, 5, U'▲', attribute(LIGHT_GREEN, BLACK));
         console_put_glyph(80, 25, U'\u2801', attribute(WHITE, BLACK));
       }},
      {"one braille cell for another",
       [] { console_put_glyph(10, 5, U'\u2880', attribute(LIGHT_GREEN, BLACK)); }},
      {"text over braille", [] { put(10, 5, 15, 0, "ab"); }},
      {"braille over text", [] { console_put_glyph(11, 5, U'\u2812', attribute(WHITE, BLACK)); }},
  };
  for (const Change& c : CHANGES) {
    c.apply();
    frame();
    ASSERT_TRUE(console_shown()) << c.what;
  }
  EXPECT_EQ(screen_cell(12, 5).ch, 0x1E) << "a code page glyph is the cell's own code";
  EXPECT_EQ(cell(4, 9).chars[0], U'a') << "the plane gave the cell back";
  EXPECT_EQ(cell(4, 10).chars[0], GetParam().utf8 ? U'\u2812' : U'?');
}

TEST_P(PainterTest, BrailleInThePenInForceCostsACursorMoveAndItsBytes) {
  _setcursortype(0);  // no cursor to place after the cell
  put(1, 3, 15, 0, "x");
  frame();
  console_put_glyph(40, 3, U'\u28C0', attribute(WHITE, BLACK));
  std::string bytes = frame();
  char cup[32];
  size_t cup_len = copy_cap(tiparm(caps.cup, 2, 39), cup, sizeof cup);
  std::string glyph = GetParam().utf8 ? "\xE2\xA3\x80" : "?";
  EXPECT_EQ(bytes.substr(bytes.size() - glyph.size()), glyph);
  EXPECT_LE(bytes.size(), cup_len + glyph.size()) << "no colour and no change of character set";
}

INSTANTIATE_TEST_SUITE_P(Terminals, PainterTest,
                         ::testing::Values(Kind{"ColourUtf8", "xterm-256color", true},
                                           Kind{"Vt100", "vt100", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qvx::real
