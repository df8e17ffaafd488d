// The command keys: each key's frames, the texts it writes on the panel and
// the states in which it does nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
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

// REFUSE still produces replies, so commands run to their end; SILENT produces none and leads to a
// timeout.
enum class Answer { ACCEPT, REFUSE, SILENT };

// Hands the receiver's answer to every command; an identity query after
// the emulation switch reports the emulation identity.
class Keys {
 public:
  explicit Keys(Answer a) {
    // The answer is captured by value because the function is called long after the constructor's
    // parameter is gone.
    rx_.otherwise([a](const Bytes& r) -> Bytes {
      if (a == Answer::SILENT) return {};
      // This test stands before the choice between accept and refuse, so the identity query is
      // answered in both cases. Only silence suppresses it.
      if (r[4] == 0x7F && r[5] == 0x09) return test::identity_reply("418");
      return a == Answer::ACCEPT ? test::ack() : test::nak();
    });
  }
  // Command bytes of each request, repeats of the same request collapsed.
  std::vector<std::string> sent() const {
    std::vector<std::string> out;
    for (const std::string& s : rx_.request_hex()) {
      EXPECT_EQ(s.substr(0, 6), "80 E0 ");
      std::string body = s.substr(6);
      // Comparing with the last entry folds the retries of one command, so the expected lists need
      // not repeat a refused or unanswered frame.
      if (out.empty() || out.back() != body) out.push_back(body);
    }
    return out;
  }

 private:
  test::ScriptedReceiver rx_;
};

// The key as the keyboard delivers it, moved into the key queue the way
// the exchange loop does.
void queue_key(uint16_t bioskey_value) {
  fake::push_key(bioskey_value);
  scan_kb();
}

// Built from access_code itself, so the expectation follows the configured code. The byte that
// turns emulation on is not included; callers append " 01".
std::string switch_frame() {
  std::string s = "7F D2";
  char b[4];
  for (uint8_t c : access_code) {
    std::snprintf(b, sizeof b, " %02X", c);
    s += b;
  }
  return s;
}

// One key press: given prepares the state, frames lists the commands expected on the line, and
// then checks what is left. Both functions may be null, which skips that step.
struct KeyCase {
  const char* name;
  uint16_t key;  // a letter row runs with the upper- and the lower-case letter
  std::function<void()> given;
  std::vector<std::string> frames;
  std::function<void()> then;
};

// Suits keys that end normally, since it expects scan_keys to return 0. Keys that leave the
// program or lose the link need their own loop.
void run_key_cases(const std::vector<KeyCase>& cases, Answer answer = Answer::ACCEPT) {
  for (const KeyCase& c : cases) {
    bool letter = (c.key >= 'A' && c.key <= 'Z');
    for (int variant = 0; variant < (letter ? 2 : 1); ++variant) {
      uint16_t key = variant ? uint16_t(c.key - 'A' + 'a') : c.key;
      SCOPED_TRACE(testing::Message() << c.name << " key " << key);
      // The order matters: the reset would wipe anything prepared before it, and the key must be
      // queued after given has set the state that the key is judged by.
      test::reset_all();
      Keys rx(answer);
      if (c.given) c.given();
      queue_key(key);
      EXPECT_EQ(scan_keys(), 0);
      EXPECT_EQ(rx.sent(), c.frames);
      if (c.then) c.then();
      EXPECT_EQ(read_kb(), 0);  // the key was taken
    }
  }
}

void expect_text(int col, int row, const char* text, int fg) {
  // The whole text is compared, but the colours are read from its first cell alone.
  EXPECT_EQ(text_at(col, row, int(std::strlen(text))), text) << col << "," << row;
  EXPECT_EQ(screen_fg(col, row), fg) << col << "," << row;
  EXPECT_EQ(screen_bg(col, row), 0) << col << "," << row;
}

// Draws in colour 3 so that a test can tell its own text from a redraw by the program, then
// restores white so that this colour does not carry over into the key's output.
void put(int col, int row, const char* text) {
  textcolor(3);
  gotoxy(col, row);
  cprintf("%s", text);
  textcolor(15);
}

// 64 is the value that a status reply gives scan_mode, the mask of its bit, and not the 1 that the
// O key writes.
const auto scanning = [] { scan_mode = 64; };
const auto remote = [] { volume_squelch_control_status = 1; };

// A mode key sends nothing if its mode is already set or a scan is running. The rows that do not
// set mode rely on the reset leaving it at MODE_NFM.
TEST(ControlKeys, ModeKeys) {
  run_key_cases({
      {"N", 'N', [] { mode = MODE_WFM; }, {"06 05"}, [] { EXPECT_EQ(mode, MODE_NFM); }},
      {"N already narrow", 'N', [] { mode = MODE_NFM; }, {}, nullptr},
      {"W", 'W', [] { mode = MODE_AM; }, {"06 06"}, [] { EXPECT_EQ(mode, MODE_WFM); }},
      {"W already wide", 'W', [] { mode = MODE_WFM; }, {}, nullptr},
      {"A", 'A', [] { mode = MODE_NFM; }, {"06 02"}, [] { EXPECT_EQ(mode, MODE_AM); }},
      {"A already AM", 'A', [] { mode = MODE_AM; }, {}, nullptr},
      {"N scanning", 'N', [] { mode = MODE_WFM, scan_mode = 64; }, {}, [] { EXPECT_EQ(mode, MODE_WFM); }},
      {"W scanning", 'W', scanning, {}, [] { EXPECT_EQ(mode, MODE_NFM); }},
      {"A scanning", 'A', scanning, {}, [] { EXPECT_EQ(mode, MODE_NFM); }},
  });
}

// The new state is written over the old one, so the texts are padded to equal width: "On " covers
// "Off", and " On  " covers "Muted". T works during a scan, S does not.
TEST(ControlKeys, TapeAndSpeakerWriteTheirStateInPlace) {
  run_key_cases({
      {"T relay closed", 'T', [] { tape_control = 1; }, {"7F 04"}, [] { expect_text(32, 19, "Off", 15); }},
      {"T relay open", 'T', nullptr, {"7F 03"}, [] { expect_text(32, 19, "On ", 15); }},
      {"T while scanning", 'T', scanning, {"7F 03"}, [] { expect_text(32, 19, "On ", 15); }},
      {"S speaker on", 'S', [] { speaker_control = 2; }, {"7F 0B"}, [] { expect_text(65, 13, "Muted", 15); }},
      {"S speaker off", 'S', nullptr, {"7F 0A"}, [] { expect_text(65, 13, " On  ", 15); }},
      {"S scanning",
       'S',
       [] { scan_mode = 64, put(65, 13, "xxxxx"); },
       {},
       [] { EXPECT_EQ(text_at(65, 13, 5), "xxxxx"); }},
  });
}

TEST(ControlKeys, RemoteAndLocalLevelControl) {
  // Distinct values for the two levels, so that a swap of volume and squelch would show in the
  // frames.
  auto levels = [] {
    std::strcpy(volume_setting, "42");
    std::strcpy(squelch_setting, "07");
  };
  // Taking over sends three commands: remote control on, then volume, then squelch, so the levels
  // continue from the last readings. A level text counts up to its first non-digit: "7:" is sent
  // as 07 and an empty text as 00. L does not change the status variable itself.
  run_key_cases({
      {"R takes over with the levels last read", 'R', levels, {"7F 13 01", "7F 15 42", "7F 17 07"}, nullptr},
      {"R with an invalid and an empty level",
       'R',
       [] { std::strcpy(volume_setting, "7:"), std::strcpy(squelch_setting, ""); },
       {"7F 13 01", "7F 15 07", "7F 17 00"},
       nullptr},
      {"R under remote control", 'R', [=] { levels(), remote(); }, {}, nullptr},
      {"L", 'L', remote, {"7F 13 00"}, [] { EXPECT_EQ(volume_squelch_control_status, 1); }},
      {"L under front-panel control", 'L', nullptr, {}, nullptr},
  });
}

// Left selects the volume and Right the squelch, but only while the receiver is under remote
// control. The choice is local to the program, so no command is sent.
TEST(ControlKeys, LevelSelectionOnlyUnderRemoteControl) {
  struct {
    uint16_t key;
    bool remote;
    int before, after;
  } cases[] = {
      {0x4B << 8, true, SQUELCH_SELECTED, VOLUME_SELECTED},
      {0x4D << 8, true, VOLUME_SELECTED, SQUELCH_SELECTED},
      {0x4B << 8, false, SQUELCH_SELECTED, SQUELCH_SELECTED},
      {0x4D << 8, false, VOLUME_SELECTED, VOLUME_SELECTED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << (c.remote ? " remote" : " local"));
    test::reset_all();
    Keys rx(Answer::ACCEPT);
    volume_squelch_control_status = c.remote;
    volume_squelch_control_indicator = c.before;
    queue_key(c.key);
    EXPECT_EQ(scan_keys(), 0);
    EXPECT_EQ(volume_squelch_control_indicator, c.after);
    EXPECT_TRUE(rx.sent().empty());
  }
}

TEST(ControlKeys, LevelStepsStayWithin0To99) {
  // Keys without a character carry their scan code in the high byte and 0 in the low one.
  const uint16_t UP = 0x48 << 8, DOWN = 0x50 << 8, PLUS_10 = 0x06 << 8, MINUS_10 = 0x09 << 8;
  // A step that would leave 0 to 99 is dropped, not shortened: 95 plus 10 sends nothing, where
  // clamping would have sent 99. "7:" counts as 7, so one step up sends 08.
  struct {
    const char* level;
    uint16_t key;
    int indicator;
    const char* frame;  // nullptr: nothing sent
  } cases[] = {
      {"98", UP, VOLUME_SELECTED, "7F 15 99"},
      {"99", UP, VOLUME_SELECTED, nullptr},
      {"89", PLUS_10, VOLUME_SELECTED, "7F 15 99"},
      {"90", PLUS_10, VOLUME_SELECTED, nullptr},
      {"95", PLUS_10, VOLUME_SELECTED, nullptr},
      {"01", DOWN, VOLUME_SELECTED, "7F 15 00"},
      {"00", DOWN, VOLUME_SELECTED, nullptr},
      {"10", MINUS_10, VOLUME_SELECTED, "7F 15 00"},
      {"09", MINUS_10, VOLUME_SELECTED, nullptr},
      {"7:", UP, VOLUME_SELECTED, "7F 15 08"},
      {"42", UP, SQUELCH_SELECTED, "7F 17 43"},
      {"99", UP, SQUELCH_SELECTED, nullptr},
      {"00", DOWN, SQUELCH_SELECTED, nullptr},
      {"20", MINUS_10, SQUELCH_SELECTED, "7F 17 10"},
      {"42", UP, 0, nullptr},
  };
  for (const auto& c : cases) {
    // Each row also runs under front-panel control, where the same key must send nothing.
    for (bool is_remote : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.level << " key " << c.key << " indicator " << c.indicator
                                      << (is_remote ? " remote" : " local"));
      test::reset_all();
      Keys rx(Answer::ACCEPT);
      volume_squelch_control_status = is_remote;
      volume_squelch_control_indicator = c.indicator;
      // The level not selected holds a value that would step anywhere.
      std::strcpy(c.indicator == SQUELCH_SELECTED ? squelch_setting : volume_setting, c.level);
      // 50 can move by 1 or 10 in both directions. If the key acted on the wrong level, a frame
      // would appear even in the rows that expect none.
      std::strcpy(c.indicator == SQUELCH_SELECTED ? volume_setting : squelch_setting, "50");
      queue_key(c.key);
      EXPECT_EQ(scan_keys(), 0);
      std::vector<std::string> expected;
      if (c.frame && is_remote) expected.push_back(c.frame);
      EXPECT_EQ(rx.sent(), expected);
    }
  }
}

TEST(ControlKeys, FrequencyKeyOpensTheEditor) {
  run_key_cases({
      {"F",
       'F',
       [] { put(8, 13, " 146.5200 MHz"), pos = 3; },
       {},
       [] {
         // Opening the editor blanks the 13 characters of the displayed frequency and sends
         // nothing. It leaves pos alone, so whatever closes the editor has to set it back to 0.
         EXPECT_EQ(entry, 1);
         expect_text(8, 13, "             ", 15);
         EXPECT_EQ(pos, 3);
       }},
      {"F scanning",
       'F',
       [] { put(8, 13, " 146.5200 MHz"), scan_mode = 64; },
       {},
       [] {
         EXPECT_EQ(entry, 0);
         EXPECT_EQ(text_at(8, 13, 13), " 146.5200 MHz");
       }},
  });
}

TEST(ControlKeys, DecoderToggleRedrawsTheLabels) {
  // All three labels start in colour 3, so a label still in that colour was not redrawn.
  auto labels = [] {
    put(47, 12, "CTCSS");
    put(48, 15, "DCS");
    put(48, 18, "LTR");
  };
  // Prints one character to reveal the colour the key left behind: the toggle draws in grey and in
  // mainfields and has to end on white, or later output would take over a label colour.
  auto white_left_set = [] {
    gotoxy(1, 1);
    cprintf("%s", "w");
    EXPECT_EQ(screen_fg(1, 1), 15);
  };
  run_key_cases({
      {"/ with DCS selected",
       '/',
       [=] { labels(), nrz_mode = NRZ_DCS; },
       {"7F 11 01"},
       [=] {
         // The decoder being left turns grey and the one selected takes the mainfields colour. The
         // way to LTR leaves CTCSS alone; the way back to DCS redraws it too.
         expect_text(48, 15, "DCS", 8);
         expect_text(48, 18, "LTR", mainfields);
         EXPECT_EQ(screen_fg(47, 12), 3);  // CTCSS untouched
         white_left_set();
       }},
      {"/ with LTR selected",
       '/',
       [=] { labels(), nrz_mode = NRZ_LTR; },
       {"7F 11 00"},
       [=] {
         expect_text(48, 18, "LTR", 8);
         expect_text(48, 15, "DCS", mainfields);
         expect_text(47, 12, "CTCSS", mainfields);
         white_left_set();
       }},
      {"/ scanning", '/', [=] { labels(), scan_mode = 64; }, {}, [] { EXPECT_EQ(screen_fg(48, 15), 3); }},
      {"/ in emulation", '/', [=] { labels(), device = DEVICE_EMULATION; }, {}, nullptr},
      {"/ with no decoder selection", '/', [] { nrz_mode = 0; }, {}, nullptr},
  });
}

TEST(ControlKeys, DtmfClearEmptiesTheHistoryAndItsLine) {
  // The empty history runs as well, because the line on the screen has to be cleared even when the
  // buffer holds nothing.
  for (const char* history : {"1 23#", ""}) {
    run_key_cases({{"D",
                    'D',
                    [=] {
                      std::strcpy(dtmf_buffer, history);
                      dtmf_buffer_pointer = int(std::strlen(history));
                      last_dtmf_call = 77;
                      // Fills columns 8 to 79, one more on either side than the 70 columns the key
                      // clears, so the two outer cells show a clear that runs too far.
                      put(8, 22, std::string(72, 'x').c_str());
                    },
                    {},
                    [] {
                      // Compares the full array, so characters left behind the first terminator
                      // would be noticed.
                      EXPECT_EQ(std::string(dtmf_buffer, sizeof dtmf_buffer),
                                std::string(sizeof dtmf_buffer, '\0'));
                      EXPECT_EQ(dtmf_buffer_pointer, 0);
                      EXPECT_EQ(last_dtmf_call, 77);
                      expect_text(9, 22, std::string(70, ' ').c_str(), 15);
                      EXPECT_EQ(text_at(8, 22, 1), "x");
                      EXPECT_EQ(text_at(79, 22, 1), "x");
                    }}});
  }
}

TEST(ControlKeys, EmulationSwitchAndScanWithStore) {
  run_key_cases({
      {"M", 'M', nullptr, {switch_frame() + " 01", "7F 09"}, [] { EXPECT_EQ(device, DEVICE_EMULATION); }},
      {"M scanning", 'M', scanning, {}, nullptr},
      {"M with LTR selected", 'M', [] { nrz_mode = NRZ_LTR; }, {}, nullptr},
      {"O starts a scan",
       'O',
       nullptr,
       {"7F 18 01", "7F D3"},
       [] {
         // Starting sets scan_mode to 1 at once. After that the 7F D3 command follows, and the
         // field object and the screen both show "On".
         EXPECT_EQ(scan_mode, 1);
         EXPECT_STREQ(fldStoreScan.text(), "On");
         expect_text(43, 24, "On", 15);
       }},
      {"O stops a scan",
       'O',
       scanning,
       {"7F 18 00", "7F D3"},
       [] {
         EXPECT_EQ(scan_mode, 0);
         EXPECT_STREQ(fldStoreScan.text(), "Off");
       }},
      {"O in emulation cannot start one",
       'O',
       [] { device = DEVICE_EMULATION, fldStoreScan.Text("Off"); },
       {},
       [] {
         // Emulation blocks the start of a scan but not its end: the next row stops a running one
         // with the same two commands as in native mode.
         EXPECT_EQ(scan_mode, 0);
         EXPECT_STREQ(fldStoreScan.text(), "Off");
       }},
      {"O in emulation stops one",
       'O',
       [] { device = DEVICE_EMULATION, scan_mode = 64; },
       {"7F 18 00", "7F D3"},
       [] { EXPECT_STREQ(fldStoreScan.text(), "Off"); }},
  });
}

TEST(ControlKeys, KeysWithoutACommandDoNothing) {
  const uint16_t F1 = 0x3B << 8;
  // 0 stands for no key at all and is therefore not queued below. The lower-case 'x' must not be
  // taken for Ctrl-X.
  for (uint16_t key : {uint16_t{0}, uint16_t{14}, uint16_t{19}, uint16_t{'5'}, uint16_t{'x'}, F1}) {
    SCOPED_TRACE(key);
    test::reset_all();
    Keys rx(Answer::ACCEPT);
    // Remote control is switched on so that a key wrongly treated as a level key would send a
    // frame and be noticed.
    volume_squelch_control_status = 1;
    if (key) queue_key(key);
    EXPECT_EQ(scan_keys(), 0);
    EXPECT_TRUE(rx.sent().empty());
    EXPECT_EQ(mode, MODE_NFM);
    EXPECT_EQ(entry, 0);
    EXPECT_EQ(scan_mode, 0);
  }
}

// RC_EXIT is the one result that tells the caller to stop, and it comes without a command to the
// receiver.
TEST(ControlKeys, CtrlXLeaves) {
  test::reset_all();
  Keys rx(Answer::ACCEPT);
  queue_key(KEY_CTRL_X);
  EXPECT_EQ(scan_keys(), RC_EXIT);
  EXPECT_TRUE(rx.sent().empty());
}

// A refused command changed nothing on the receiver, so nothing is shown
// or recorded as done: the panel keeps what the receiver last reported.
TEST(ControlKeys, RefusedCommandsShowNothingAsDone) {
  // Labels and states are drawn in colour 3 beforehand, so even a redraw with the same text would
  // be noticed by its colour. R still sends all three of its commands after a refusal, and O still
  // sends 7F D3.
  run_key_cases(
      {
          {"W refused", 'W', nullptr, {"06 06"}, [] { EXPECT_EQ(mode, MODE_NFM); }},
          {"T refused", 'T', [] { put(32, 19, "Off"); }, {"7F 03"}, [] { expect_text(32, 19, "Off", 3); }},
          {"S refused",
           'S',
           [] { put(65, 13, "Muted"); },
           {"7F 0A"},
           [] { expect_text(65, 13, "Muted", 3); }},
          {"/ refused",
           '/',
           [] { put(48, 15, "DCS"), put(48, 18, "LTR"); },
           {"7F 11 01"},
           [] {
             expect_text(48, 15, "DCS", 3);
             expect_text(48, 18, "LTR", 3);
           }},
          {"R refused",
           'R',
           [] { std::strcpy(volume_setting, "10"), std::strcpy(squelch_setting, "20"); },
           {"7F 13 01", "7F 15 10", "7F 17 20"},
           nullptr},
          {"O refused still stores",
           'O',
           [] { fldStoreScan.Text("Off"); },
           {"7F 18 01", "7F D3"},
           [] {
             // The refused start leaves scan_mode at 0, so the field says "Off" even though the
             // second command went out.
             EXPECT_EQ(scan_mode, 0);
             EXPECT_STREQ(fldStoreScan.text(), "Off");
           }},
      },
      Answer::REFUSE);
}

// A timeout ends the key at its first unanswered command: no second frame, no text on the panel,
// and RC_TIMEOUT handed to the caller. A refusal, by contrast, lets the remaining commands go out.
TEST(ControlKeys, LostLinkSkipsTheKeysRemainingSteps) {
  struct {
    const char* name;
    uint16_t key;
    std::function<void()> given;
    std::string frame;
    std::function<void()> then;
  } cases[] = {
      {"W", 'w', nullptr, "06 06", [] { EXPECT_EQ(mode, MODE_NFM); }},
      {"T", 't', [] { put(32, 19, "xxx"); }, "7F 03", [] { EXPECT_EQ(text_at(32, 19, 3), "xxx"); }},
      {"S", 's', [] { put(65, 13, "xxxxx"); }, "7F 0A", [] { EXPECT_EQ(text_at(65, 13, 5), "xxxxx"); }},
      {"R skips both level writes", 'r', nullptr, "7F 13 01", nullptr},
      {"L", 'l', remote, "7F 13 00", nullptr},
      {"Up", 0x48 << 8, [] { remote(), std::strcpy(volume_setting, "10"); }, "7F 15 11", nullptr},
      {"/", '/', [] { put(48, 18, "LTR"); }, "7F 11 01", [] { EXPECT_EQ(screen_fg(48, 18), 3); }},
      {"M", 'm', nullptr, switch_frame() + " 01", [] { EXPECT_EQ(device, DEVICE_NATIVE); }},
      {"O keeps the new scan state", 'o', [] { fldStoreScan.Text("Off"); }, "7F 18 01",
       [] {
         // Here a lost link differs from a refusal: scan_mode keeps the new value 1, while the
         // field, which would be updated later, still says "Off".
         EXPECT_EQ(scan_mode, 1);
         EXPECT_STREQ(fldStoreScan.text(), "Off");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::reset_all();
    Keys rx(Answer::SILENT);
    if (c.given) c.given();
    queue_key(c.key);
    EXPECT_EQ(scan_keys(), RC_TIMEOUT);
    // The attempts at the unanswered command fold into one entry, so a second entry would mean
    // that the key went on after the timeout.
    EXPECT_EQ(rx.sent(), std::vector<std::string>{c.frame});
    if (c.then) c.then();
  }
}

}  // namespace
}  // namespace qvx
