// The direct frequency entry: the line editor, the conversion of typed
// megahertz, the band and raster checks with their messages, and the
// commands that tune the receiver.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "control/control.h"
#include "link/link.h"
#include "platform/platform.h"
#include "tests/unit/support.h"

namespace qvx {
namespace {

using fake::Bytes;
using test::text_at;

// As wide as the longest message, "You must enter something" with 24 characters, so a remainder of
// any message would show up in a comparison.
const std::string BLANK_MESSAGE(24, ' ');

// Puts the reset into a constructor so that it can take part in the member order of the fixture
// below.
struct Fresh {
  Fresh() { test::reset_all(); }
};

class ControlEntry : public testing::Test {
 protected:
  // Opens the editor as the F key would. The answer function looks at silent and refuse on each
  // request, so a test can switch either of them at any time after setup.
  void SetUp() override {
    entry = 1;
    rx.otherwise([this](const Bytes&) { return silent ? Bytes{} : (refuse ? test::nak() : test::ack()); });
  }

  // One editor step per key, as the control loop runs them.
  int step(uint16_t key) {
    // The key passes through two stages: scan_kb moves it from the keyboard to the key queue, and
    // keyboard_entry takes it from there. Without scan_kb the editor would find no key.
    fake::push_key(key);
    scan_kb();
    return keyboard_entry();
  }
  // Returns the result of the last key alone, so for a text ending in "\r" this is what Enter
  // returned. The cast keeps characters above 127 from turning into large key codes by sign
  // extension.
  int type(const std::string& keys) {
    int result = 0;
    for (char c : keys) result = step(uint8_t(c));
    return result;
  }

  // Command bytes of each request, repeats collapsed.
  std::vector<std::string> sent() const {
    std::vector<std::string> out;
    for (const std::string& s : rx.request_hex()) {
      EXPECT_EQ(s.substr(0, 6), "80 E0 ");
      std::string body = s.substr(6);
      // Drops a request only when it equals the one directly before it, which folds retries into
      // one entry. The same command sent again later stays visible.
      if (out.empty() || out.back() != body) out.push_back(body);
    }
    return out;
  }

  std::string message() const { return text_at(5, 14, 24); }

  // Members are initialised in the order of declaration, so the reset has run before rx is set up.
  // Declared the other way round, the reset would come after the receiver was in place.
  Fresh fresh_;
  test::ScriptedReceiver rx;
  bool silent = false, refuse = false;
};

// The frequency request as the receiver expects it: five BCD bytes, the
// 10 Hz and 1 Hz pair first.
std::string tune_frame(int64_t hz) {
  std::string s = "05";
  char b[4];
  // Each pass takes the lowest two decimal digits and then drops them. For 146520000 the passes
  // give 00, 00, 52, 46 and 01, which is the order on the wire.
  for (int i = 0; i < 5; ++i, hz /= 100) {
    // The tens digit moves to the high nibble and the units digit fills the low one, so the pair
    // 52 prints as 0x52.
    std::snprintf(b, sizeof b, " %02X", int((hz % 100 / 10) << 4 | hz % 10));
    s += b;
  }
  return s;
}

// The first three values mean that the text tunes the receiver, in that mode; the other three name
// the message that refuses it.
enum Outcome { NFM, WFM, AM, OUT_OF_RANGE, NOT_CELLULAR, INVALID_MULTIPLE };
constexpr int64_t ANY = -1;            // too large for n_frequency: not pinned
constexpr int64_t NOT_CONVERTED = -2;  // refused before conversion: n_frequency untouched

// Finds the current text colour by writing one character and reading its cell. This moves the
// cursor and overwrites the top left cell, so call it after the screen checks.
int current_fg() {
  gotoxy(1, 1);
  cprintf("%s", "w");
  return screen_fg(1, 1);
}

struct TextCase {
  const char* typed;
  Outcome outcome;
  int64_t hz;  // converted value, or ANY, or NOT_CONVERTED
  bool cellular = false;
};

TEST_F(ControlEntry, TypedTextsAreConvertedCheckedAndTuned) {
  // The rows sit on both sides of each limit. 88 to 108 MHz tunes in WFM and 109 to 130 in AM.
  // Without cellular capability 824 and 869 are refused, while 849 and 894 are already outside the
  // blocked ranges. The band check comes before the raster check: 2.5001 breaks both rules and
  // reports the range.
  const std::vector<TextCase> cases = {
      {"146.52", NFM, 146520000},
      {"25", NFM, 25000000},
      {"98.1", WFM, 98100000},
      {"88", WFM, 88000000},
      {"108", WFM, 108000000},
      {"108.005", NFM, 108005000},
      {"87.995", NFM, 87995000},
      {"120.5", AM, 120500000},
      {"109", AM, 109000000},
      {"130", AM, 130000000},
      {"130.005", NFM, 130005000},
      {"24.995", OUT_OF_RANGE, 24995000},
      {"520", NFM, 520000000},
      {"760", NFM, 760000000},
      {"520.005", OUT_OF_RANGE, 520005000},
      {"759.995", OUT_OF_RANGE, 759995000},
      {"823.995", NFM, 823995000},
      {"849", NFM, 849000000},
      {"824", NOT_CELLULAR, 824000000},
      {"824", NFM, 824000000, true},
      {"868.995", NFM, 868995000},
      {"869", NOT_CELLULAR, 869000000},
      {"869", NFM, 869000000, true},
      {"894", NFM, 894000000},
      {"1300", NFM, 1300000000},
      {"1300.005", OUT_OF_RANGE, 1300005000},
      {"146.5125", NFM, 146512500},
      {"146.5135", INVALID_MULTIPLE, 146513500},
      {"2.5001", OUT_OF_RANGE, 2500100},
      {"12345", OUT_OF_RANGE, NOT_CONVERTED},
      {"1234", NFM, 1234000000},
      {"abc", OUT_OF_RANGE, 0},
      {"-146.5", OUT_OF_RANGE, -146500000},
      {" 146.5", NFM, 146500000},
      {"+146.5", NFM, 146500000},
      {"146.5x", OUT_OF_RANGE, 1465},
      {"1.2.3", OUT_OF_RANGE, 12},
      // Long texts: refused above the bands however large, never wrapped.
      {"01300.", NFM, 1300000000},
      {"01300.000001", OUT_OF_RANGE, 1300000001},
      {"9999.999999", OUT_OF_RANGE, ANY},
      {"123456.1", OUT_OF_RANGE, ANY},
      {"99999999999.", OUT_OF_RANGE, ANY},
      {"4294.967296", OUT_OF_RANGE, ANY},  // 2^32 Hz: wraps to 0 in 32 bits
      {"4441.967296", OUT_OF_RANGE, ANY},  // wraps to 147 MHz in 32 bits
      // Decimals beyond the sixth: zeros say nothing, other digits are off the raster.
      {"146.5200000", NFM, 146520000},
      {"25.0000000", NFM, 25000000},
      {"12.5000000", OUT_OF_RANGE, 12500000},
      {"146.5200001", INVALID_MULTIPLE, NOT_CONVERTED},
      {"146.520000500", INVALID_MULTIPLE, NOT_CONVERTED},
      {"0000146.52", NFM, 146520000},
      {"000000146.52", NFM, 146520000},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.typed);
    // Each row needs its own clean state and its own receiver, since SetUp runs once for the whole
    // test and not once per row.
    test::reset_all();
    test::ScriptedReceiver line;
    line.otherwise([](const Bytes&) { return test::ack(); });
    entry = 1;
    cellular_capable = c.cellular;
    // 777 reveals whether the conversion ran at all. A refused frequency such as 24.995 still
    // leaves its converted value in n_frequency; a text refused before conversion leaves 777.
    n_frequency = 777;
    mode = MODE_AM;
    EXPECT_EQ(type(std::string(c.typed) + "\r"), 0);

    std::vector<std::string> frames;
    // Repeats are kept here, unlike in sent(), so a command sent twice to a receiver that accepts
    // would fail the comparison.
    for (const std::string& s : line.request_hex()) {
      EXPECT_EQ(s.substr(0, 6), "80 E0 ");
      frames.push_back(s.substr(6));
    }
    const char* text = c.outcome == OUT_OF_RANGE       ? "Frequency out of range"
                       : c.outcome == NOT_CELLULAR     ? "Not cellular capable"
                       : c.outcome == INVALID_MULTIPLE ? "Invalid multiple"
                                                       : nullptr;
    if (text) {
      EXPECT_TRUE(frames.empty());
      // The padding checks that the rest of the message area is blank, so a shorter message does
      // not leave the tail of a longer one behind.
      EXPECT_EQ(message(), text + std::string(24 - std::strlen(text), ' '));
      EXPECT_EQ(screen_fg(5, 14), 4);
      EXPECT_EQ(text_at(8, 13, 13), std::string(13, ' '));
      // A refused text leaves the editor open for another try, with its line emptied and the mode
      // unchanged.
      EXPECT_EQ(entry, 1);
      EXPECT_EQ(mode, MODE_AM);
    } else {
      // Narrow FM is sent first for any frequency, then the band's own mode if it differs, and the
      // frequency last. "98.1" gives 06 05, 06 06, then 05 00 00 10 98 00.
      std::vector<std::string> expected = {"06 05"};
      if (c.outcome == WFM) expected.push_back("06 06");
      if (c.outcome == AM) expected.push_back("06 02");
      expected.push_back(tune_frame(c.hz));
      EXPECT_EQ(frames, expected);
      EXPECT_EQ(mode, c.outcome == WFM ? MODE_WFM : c.outcome == AM ? MODE_AM : MODE_NFM);
      EXPECT_EQ(message(), BLANK_MESSAGE);
      EXPECT_EQ(text_at(8, 13, 20), std::string(20, ' '));
      EXPECT_EQ(entry, 0);
    }
    if (c.hz == NOT_CONVERTED) {
      EXPECT_EQ(n_frequency, 777);
    } else if (c.hz != ANY) {
      EXPECT_EQ(n_frequency, c.hz);
    }
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(current_fg(), 15);
  }
}

// This message differs from the others: input_error keeps it standing through Backspace, Enter and
// Ctrl-X, and the first typed character removes it and clears the flag.
TEST_F(ControlEntry, EmptyTextMessageStandsUntilACharacter) {
  type("\r");
  EXPECT_EQ(message(), "You must enter something");
  EXPECT_EQ(screen_fg(5, 14), 4);
  EXPECT_EQ(input_error, 1);
  EXPECT_EQ(entry, 1);
  type("\b\r");
  step(KEY_CTRL_X);
  EXPECT_EQ(message(), "You must enter something");
  type("1");
  EXPECT_EQ(message(), BLANK_MESSAGE);
  EXPECT_EQ(input_error, 0);
  EXPECT_TRUE(sent().empty());
}

// Without input_error set, a message goes as soon as the editor takes a key, even a Backspace on
// an empty text. Keys that the editor does not handle must leave it on the screen.
TEST_F(ControlEntry, OtherMessagesGoWithTheNextKeyTheEditorTakes) {
  type("24.995\r");
  ASSERT_EQ(message().substr(0, 22), "Frequency out of range");
  step(0x48 << 8);  // Up: not an editor key
  step(0x06 << 8);  // key code 133: not an editor key either
  EXPECT_EQ(message().substr(0, 22), "Frequency out of range");
  step('\b');
  EXPECT_EQ(message(), BLANK_MESSAGE);
  // A new text starts at the first place and tunes.
  type("146.52\r");
  EXPECT_EQ(sent(), (std::vector<std::string>{"06 05", "05 00 00 52 46 01"}));
  EXPECT_EQ(entry, 0);
}

TEST_F(ControlEntry, EditLineShowsTheTextAndTheCursorMark) {
  type("14");
  // The text starts at column 8 and the mark follows it, so after two characters the mark is in
  // column 10. The trailing blanks confirm that nothing else is on the line.
  EXPECT_EQ(text_at(8, 13, 21), "14_" + std::string(18, ' '));
  EXPECT_EQ(screen_fg(10, 13), 15);
  step('\b');
  EXPECT_EQ(text_at(8, 13, 3), "1_ ");
  // One more Backspace than there are characters, and then another: pos has to stop at 0 and not
  // run below the start of the buffer.
  type("\b\b\b");
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(text_at(8, 13, 2), "_ ");
  // Thirteen characters: the thirteenth is dropped.
  type("1234567890123");
  EXPECT_EQ(pos, 12);
  EXPECT_STREQ(key_buf, "123456789012");
  EXPECT_EQ(text_at(8, 13, 21), "123456789012_" + std::string(8, ' '));
  // The last place of the buffer has to stay the terminator even when more keys arrive than fit.
  EXPECT_EQ(key_buf[KEY_BUF - 1], 0);
}

TEST_F(ControlEntry, ArrowAndFunctionKeysDoNothing) {
  type("12");
  for (uint16_t key : {uint16_t(0x48 << 8), uint16_t(0x4B << 8), uint16_t(0x3B << 8), uint16_t(0x09 << 8)}) {
    EXPECT_EQ(step(key), 0);
    EXPECT_STREQ(key_buf, "12");
    EXPECT_EQ(pos, 2);
  }
  EXPECT_EQ(entry, 1);
}

TEST_F(ControlEntry, CursorMarkIsDrawnEvenWithoutAKey) {
  // With pos at 3 and no key waiting, one call must still draw the mark, at column 8 + 3.
  pos = 3;
  EXPECT_EQ(keyboard_entry(), 0);
  EXPECT_EQ(text_at(11, 13, 1), "_");
  EXPECT_EQ(screen_fg(11, 13), 15);
}

// While the editor is open Ctrl-X does not leave the program: the key is consumed, the text stays,
// and the result is 0. An ordinary message is wiped, but one guarded by input_error remains.
TEST_F(ControlEntry, CtrlXIsTakenByTheEditor) {
  for (int standing_error : {0, 1}) {
    SCOPED_TRACE(standing_error);
    test::reset_all();
    // The reset also closes the editor, so it has to be opened again in each round.
    entry = 1;
    type("14");
    input_error = standing_error;
    gotoxy(5, 14);
    cprintf("%s", "old message");
    EXPECT_EQ(step(KEY_CTRL_X), 0);
    EXPECT_EQ(entry, 1);
    EXPECT_STREQ(key_buf, "14");
    EXPECT_EQ(text_at(8, 13, 3), "14_");
    EXPECT_EQ(message().substr(0, 11), standing_error ? "old message" : std::string(11, ' '));
    EXPECT_EQ(read_kb(), 0);
  }
}

// Escape ends the entry and blanks the message but leaves two things behind: the typed text on the
// line and input_error as it was. Only pos is checked to be back at 0, which is where the next
// text starts.
TEST_F(ControlEntry, EscapeClosesWithoutSending) {
  type("146.5");
  input_error = 1;
  gotoxy(5, 14);
  cprintf("%s", "old message");
  EXPECT_EQ(step(KEY_ESC), 0);
  EXPECT_EQ(entry, 0);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(input_error, 1);
  EXPECT_EQ(message(), BLANK_MESSAGE);
  EXPECT_EQ(text_at(8, 13, 5), "146.5");
  EXPECT_TRUE(sent().empty());
  // Closed, the editor leaves keys alone for the command keys.
  fake::push_char('N');
  scan_kb();
  EXPECT_EQ(keyboard_entry(), 0);
  EXPECT_EQ(read_kb(), 'N');
}

// Refused mode commands change nothing on the receiver, so `mode` keeps
// what it last reported; the editor still closes.
TEST_F(ControlEntry, RefusedCommandsCloseTheEditorWithoutSettingTheMode) {
  refuse = true;
  mode = MODE_AM;
  EXPECT_EQ(type("98.1\r"), 0);
  // A refusal does not stop the sequence: the second mode command and the frequency still go out.
  // The retries of each command appear once because sent() folds them.
  EXPECT_EQ(sent(), (std::vector<std::string>{"06 05", "06 06", tune_frame(98100000)}));
  EXPECT_EQ(mode, MODE_AM);
  EXPECT_EQ(entry, 0);
}

TEST_F(ControlEntry, LostLinkLeavesTheEditorOpen) {
  struct {
    const char* typed;
    // The receiver falls silent at the first command that begins with this text. "05" matches the
    // frequency command and not "06 05", because the match is made at the start.
    std::string silent_from;
    std::vector<std::string> frames;
    int mode;
  } cases[] = {
      {"146.52", "06 05", {"06 05"}, MODE_AM},
      {"98.1", "06 06", {"06 05", "06 06"}, MODE_NFM},
      {"120.5", "06 02", {"06 05", "06 02"}, MODE_NFM},
      {"146.52", "05", {"06 05", "05 00 00 52 46 01"}, MODE_NFM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    test::reset_all();
    test::ScriptedReceiver line;
    bool cut = false;
    line.otherwise([&](const Bytes& r) {
      // Strips the four leading bytes and the closing one, then tests for the prefix. Because cut
      // is only ever or-ed, the silence lasts for all later requests, including the retries.
      cut |= test::hex(Bytes(r.begin() + 4, r.end() - 1)).rfind(c.silent_from, 0) == 0;
      return cut ? Bytes{} : test::ack();
    });
    entry = 1;
    mode = MODE_AM;
    EXPECT_EQ(type(std::string(c.typed) + "\r"), RC_TIMEOUT);
    std::vector<std::string> frames;
    for (const std::string& s : line.request_hex()) {
      EXPECT_EQ(s.substr(0, 6), "80 E0 ");
      std::string body = s.substr(6);
      if (frames.empty() || frames.back() != body) frames.push_back(body);
    }
    EXPECT_EQ(frames, c.frames);
    // A lost link returns RC_TIMEOUT at once and leaves the editor open. The mode shows how far
    // the sequence got: NFM if the first command was accepted, otherwise the AM it started with.
    EXPECT_EQ(entry, 1);
    EXPECT_EQ(mode, c.mode);
  }
}

}  // namespace
}  // namespace qvx
