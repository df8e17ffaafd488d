// The network rig protocol as a client sees it: lines in, answers out, in
// the layouts Hamlib's rigctld uses, from a fixed picture of the receiver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rigctl/protocol.h"
#include "state/receiver.h"
#include "tests/unit/rigctl_session.h"

namespace qvx::rigctl {
namespace {

struct Case {
  const char* line;
  const char* answer;
};

// Each line gets a fresh Session, so no case depends on the one before it. The newline is added
// here; the tables hold bare lines.
void expect_answers(const std::vector<Case>& cases, const View& view) {
  for (const Case& k : cases) {
    Session s;
    EXPECT_EQ(s.say(std::string(k.line) + "\n", view), k.answer) << "line: " << k.line;
  }
}

TEST(RigctlProtocol, ReadsInThePlainLayout) {
  expect_answers(
      {
          {"f", "146520000\n"},
          {"\\get_freq", "146520000\n"},
          {"get_freq", "146520000\n"},
          {"m", "FM\n15000\n"},
          {"l STRENGTH", "-12\n"},  // -85 dBm is 12 dB below S9
          {"l AF", "0.505051\n"},   // 50 of 99 steps
          {"l SQL", "0.202020\n"},
          {"\\get_level SQL", "0.202020\n"},
          {"\\get_dcd", "1\n"},
          {"u MUTE", "0\n"},
          {"_", "Quorvix QVX firmware 2.4\n"},
          {"\\get_powerstat", "1\n"},
          {"\\chk_vfo", "0\n"},
          {"v", "VFOA\n"},
          {"s", "0\nVFOA\n"},
          {"\\get_lock_mode", "0\nRPRT 0\n"},
          {"l ?", "AF SQL STRENGTH \n"},
          {"u ?", "MUTE \n"},
          {"\\recv_dtmf", "\n"},
          // What a command does not take is the next command: V with the
          // word "FOA", a VFO it does not know, which drops the rest.
          {"f   VFOA extra words", "146520000\nRPRT -1\n"},
      },
      receiver());
}

// The prefix chooses the separator: + puts each item on its own line, while ; | and , join them
// with that character. The closing RPRT line still ends in a newline. Levels and functions echo
// their argument and give an unlabelled value. Two answers break the pattern: chk_vfo has no
// report, and get_lock_mode ends its item with a newline even under another separator.
TEST(RigctlProtocol, ExtendedLayoutsNameTheCommandAndItsItems) {
  expect_answers(
      {
          {"+f", "get_freq:\nFrequency: 146520000\nRPRT 0\n"},
          {";f", "get_freq:;Frequency: 146520000;RPRT 0\n"},
          {"|f", "get_freq:|Frequency: 146520000|RPRT 0\n"},
          {",f", "get_freq:,Frequency: 146520000,RPRT 0\n"},
          {"+\\get_freq", "get_freq:\nFrequency: 146520000\nRPRT 0\n"},
          {"+m", "get_mode:\nMode: FM\nPassband: 15000\nRPRT 0\n"},
          {";m", "get_mode:;Mode: FM;Passband: 15000;RPRT 0\n"},
          {"+l STRENGTH", "get_level: STRENGTH\n-12\nRPRT 0\n"},
          {";l AF", "get_level: AF;0.505051;RPRT 0\n"},
          {"+l ?", "get_level: ?\nAF SQL STRENGTH \nRPRT 0\n"},
          {"+u MUTE", "get_func: MUTE\n0\nRPRT 0\n"},
          {"+\\get_dcd", "get_dcd:\nDCD: 1\nRPRT 0\n"},
          {"+_", "get_info:\nInfo: Quorvix QVX firmware 2.4\nRPRT 0\n"},
          {"+\\get_powerstat", "get_powerstat:\nPower Status: 1\nRPRT 0\n"},
          {"+\\chk_vfo", "ChkVFO: 0\n"},
          {"+v", "get_vfo:\nVFO: VFOA\nRPRT 0\n"},
          {"+s", "get_split_vfo:\nSplit: 0\nTX VFO: VFOA\nRPRT 0\n"},
          {";s", "get_split_vfo:;Split: 0;TX VFO: VFOA;RPRT 0\n"},
          {"+\\get_lock_mode", "get_lock_mode:\nLocked: 0\nRPRT 0\n"},
          {";\\get_lock_mode", "get_lock_mode:;Locked: 0\nRPRT 0\n"},
          {"+\\recv_dtmf", "recv_dtmf:\n\nRPRT 0\n"},
          {"+ f", "get_freq:\nFrequency: 146520000\nRPRT 0\n"},
      },
      receiver());
}

TEST(RigctlProtocol, ChangesAreQueuedAndAnsweredWithTheirOutcome) {
  struct {
    const char* line;
    ChangeKind kind;
    int64_t value;
    const char* answer;
  } cases[] = {
      {"F 145800000", ChangeKind::SET_FREQUENCY, 145800000, "queued|RPRT 0\n"},
      {"F 162550000.000000", ChangeKind::SET_FREQUENCY, 162550000, "queued|RPRT 0\n"},
      {"F  145800000", ChangeKind::SET_FREQUENCY, 145800000, "queued|RPRT 0\n"},
      {"F 1.4652e8", ChangeKind::SET_FREQUENCY, 146520000, "queued|RPRT 0\n"},
      {"\\set_freq 146512500", ChangeKind::SET_FREQUENCY, 146512500, "queued|RPRT 0\n"},
      {"+F  145800000", ChangeKind::SET_FREQUENCY, 145800000, "queued|set_freq: 145800000\nRPRT 0\n"},
      {";F 145800000", ChangeKind::SET_FREQUENCY, 145800000, "queued|set_freq: 145800000;RPRT 0\n"},
      {"M AM 0", ChangeKind::SET_MODE, MODE_AM, "queued|RPRT 0\n"},
      {"M FM 15000", ChangeKind::SET_MODE, MODE_NFM, "queued|RPRT 0\n"},
      {"M WFM", ChangeKind::SET_MODE, MODE_WFM, "queued|RPRT 0\n"},
      {"M AM -1", ChangeKind::SET_MODE, MODE_AM, "queued|RPRT 0\n"},
      {"+M FM 15000", ChangeKind::SET_MODE, MODE_NFM, "queued|set_mode: FM 15000\nRPRT 0\n"},
      {"L AF 0.5", ChangeKind::SET_VOLUME, 50, "queued|RPRT 0\n"},  // 49.5 steps, rounded
      {"L AF 0.000000", ChangeKind::SET_VOLUME, 0, "queued|RPRT 0\n"},
      {"L SQL 1", ChangeKind::SET_SQUELCH, 99, "queued|RPRT 0\n"},
      {"L SQL 0.202020", ChangeKind::SET_SQUELCH, 20, "queued|RPRT 0\n"},
      {"+L SQL 0.5", ChangeKind::SET_SQUELCH, 50, "queued|set_level: SQL 0.5\nRPRT 0\n"},
      {"U MUTE 1", ChangeKind::SET_MUTE, 1, "queued|RPRT 0\n"},
      {"U MUTE 0", ChangeKind::SET_MUTE, 0, "queued|RPRT 0\n"},
      {"+U MUTE 1", ChangeKind::SET_MUTE, 1, "queued|set_func: MUTE 1\nRPRT 0\n"},
      {"AOS", ChangeKind::SET_TAPE, 1, "queued|RPRT 0\n"},
      {"LOS", ChangeKind::SET_TAPE, 0, "queued|RPRT 0\n"},
      {"+AOS", ChangeKind::SET_TAPE, 1, "queued|AOS:\nRPRT 0\n"},
  };
  for (const auto& k : cases) {
    Session s;
    EXPECT_EQ(s.say(std::string(k.line) + "\n"), k.answer) << k.line;
    ASSERT_EQ(s.requests.size(), 1u) << k.line;
    EXPECT_EQ(s.requests[0].kind, k.kind) << k.line;
    EXPECT_EQ(s.requests[0].value, k.value) << k.line;
  }
}

// A level is a C double, as rigctld reads it: any number of digits (a
// client printing 0.1 + 0.2 with 17 significant digits), an exponent, a
// sign, a comma for the point. Then the nearest of the 99 steps.
TEST(RigctlProtocol, LevelsAreReadAsDoubles) {
  struct {
    const char* value;
    int64_t step;
  } accepted[] = {
      {"0.30000000000000004", 30},  // 29.7 steps
      {"0.1000000000000000055511151231257827", 10},
      {"1.0000000000000001", 99},  // 1.0 as a double
      {"0,5", 50},
      {"+0.5", 50},
      {".5", 50},
      {"5e-1", 50},
      {"1E0", 99},
      {"1.", 99},
      {"-0", 0},
      {"1e-400", 0},  // too small for a double: 0
      {"0.00000000000000000000000000000000000000000000000001", 0},
  };
  for (const auto& k : accepted) {
    Session s;
    EXPECT_EQ(s.say(std::string("L AF ") + k.value + "\n"), "queued|RPRT 0\n") << k.value;
    ASSERT_EQ(s.requests.size(), 1u) << k.value;
    EXPECT_EQ(s.requests[0].value, k.step) << k.value;
  }
  for (const char* refused : {"1.0000000000001", "-0.0000001", "1e400", "inf", "nan", "0x1p-1", "0.5abc",
                              "+-0.5", "+-0", "--1", "e5", ",", "0,5,5", "0.5.5"}) {
    Session s;
    EXPECT_EQ(s.say(std::string("L SQL ") + refused + "\n"), "RPRT -1\n") << refused;
  }
}

// Numbers beyond every band stay beyond them, however long they are
// written, so the band check refuses them instead of a wrapped value.
TEST(RigctlProtocol, HugeFrequenciesStayHuge) {
  // 4294967296 would wrap to 0 in 32 bits and 18446744073709551617 to 1 in 64 bits, while 1e400 is
  // beyond a double. Each must still come out above 1300 MHz, the top of the highest band.
  for (const char* line :
       {"F 99999999999999999999999\n", "F 1e400\n", "F 4294967296\n", "F 18446744073709551617\n"}) {
    Session s;
    EXPECT_EQ(s.say(line), "queued|RPRT 0\n") << line;
    ASSERT_EQ(s.requests.size(), 1u);
    EXPECT_GT(s.requests[0].value, 1300000000) << line;
  }
}

// One session takes all three changes, which also shows that finish() frees the client for the
// next line. The off-raster 145801000 is queued all the same: parsing does not judge the
// frequency, perform() does.
TEST(RigctlProtocol, TheOutcomeOfAChangeIsItsReport) {
  Session s;
  EXPECT_EQ(s.say("F 145800000\n", receiver(), RPRT_REFUSED), "queued|RPRT -9\n");
  EXPECT_EQ(s.say("+F 145801000\n", receiver(), RPRT_BAD_ARGUMENT), "queued|set_freq: 145801000\nRPRT -1\n");
  EXPECT_EQ(s.say("|M AM 0\n", receiver(), RPRT_NOT_REACHABLE), "queued|set_mode: AM 0|RPRT -5\n");
}

// None of these shows "queued", so no request reaches the receiver. Asking a set command for its
// choices adds a report line even in the plain layout, unlike the same question to a read. L ?
// leaves out STRENGTH, which can only be read.
TEST(RigctlProtocol, ChangesAnsweredAtOnce) {
  expect_answers(
      {
          {"V VFOA", "RPRT 0\n"},
          {"V currVFO", "RPRT 0\n"},
          {"+V VFOA", "set_vfo: VFOA\nRPRT 0\n"},
          {"M ?", "AM FM WFM \nRPRT 0\n"},
          {"+M ?", "set_mode: ?\nAM FM WFM \nRPRT 0\n"},
          {"L ?", "AF SQL \nRPRT 0\n"},
          {"U ?", "MUTE \nRPRT 0\n"},
      },
      receiver());
}

TEST(RigctlProtocol, ErrorsAsHamlibNumbersThem) {
  expect_answers(
      {
          {"F", "RPRT -1\n"},
          {"F abc", "RPRT -1\n"},
          {"+F abc", "set_freq: abc\nRPRT -1\n"},
          {"F 145800000.5", "RPRT -1\n"},  // no fraction of a hertz
          {"F 12e", "RPRT -1\n"},
          {"F -", "RPRT -1\n"},
          {"F 0x10", "RPRT -1\n"},
          {"F 1.2.3", "RPRT -1\n"},
          {"F .", "RPRT -1\n"},
          {"M USB 0", "RPRT -1\n"},
          {"M FM wide", "RPRT -1\n"},
          {"M", "RPRT -1\n"},
          {"l", "RPRT -1\n"},
          {"l RFPOWER", "RPRT -1\n"},
          {"+l RFPOWER", "get_level: RFPOWER\nRPRT -1\n"},
          {"L AF 1.5", "RPRT -1\n"},
          {"L AF -0.1", "RPRT -1\n"},
          {"L AF x", "RPRT -1\n"},
          {"L SQL", "RPRT -1\n"},
          {"L STRENGTH 0.5", "RPRT -1\n"},  // a reading, not a setting
          {"U MUTE 2", "RPRT -1\n"},
          {"U MUTE", "RPRT -1\n"},
          {"U NB 1", "RPRT -11\n"},  // a function the receiver lacks, as rigctld answers
          {"u NB", "RPRT -1\n"},
          {"T 1", "RPRT -11\n"},
          {"t", "RPRT -11\n"},
          {"+t", "get_ptt:\nRPRT -11\n"},
          {"+T 1", "set_ptt: 1\nRPRT -11\n"},
          {"S 1 VFOB", "RPRT -11\n"},
          {"i", "RPRT -11\n"},
          // rigctld knows them; this receiver has no power switch and no CW.
          {"\\set_powerstat 1", "RPRT -11\n"},
          {"+\\set_powerstat 1", "set_powerstat: 1\nRPRT -11\n"},
          {";\\set_powerstat 0", "set_powerstat: 0;RPRT -11\n"},
          {"set_powerstat 2", "RPRT -11\n"},
          {"b CQ", "RPRT -11\n"},
          {"\\send_morse CQ TEST DE X", "RPRT -11\n"},
          {"+b   CQ  TEST", "send_morse:    CQ  TEST\nRPRT -11\n"},  // the text echoed as it came
          {";b CQ", "send_morse:  CQ;RPRT -11\n"},
          {"+b", "send_morse:\nRPRT -11\n"},
          {"V VFOB", "RPRT -11\n"},
          {"V Main", "RPRT -11\n"},
          // Letters are commands one by one: x (split mode) and y (antenna,
          // with "z" its word) are features the receiver lacks.
          {"xyz", "RPRT -11\nRPRT -11\n"},
          // What is no command gets no answer, as from rigctld; a prefix
          // alone waits for its command.
          {"\\bogus", ""},
          {"+\\bogus", ""},
          {"+", ""},
          {"\\", ""},
          {"ff", "146520000\n146520000\n"},
          {"+F \x01\x1b[2J", "set_freq: ??[2J\nRPRT -1\n"},  // no terminal controls echoed back
      },
      receiver());
}

TEST(RigctlProtocol, WhileSearchingOnlyWhatAClientNeedsToConnectAnswers) {
  View searching = receiver();
  searching.phase = Phase::LOST;
  expect_answers(
      {
          {"\\chk_vfo", "0\n"},
          {"\\get_powerstat", "0\n"},
          {"+\\get_powerstat", "get_powerstat:\nPower Status: 0\nRPRT 0\n"},
          {"\\get_lock_mode", "0\nRPRT 0\n"},
          {"f", "RPRT -5\n"},
          {"+f", "get_freq:\nRPRT -5\n"},
          {"m", "RPRT -5\n"},
          {"l STRENGTH", "RPRT -5\n"},
          {"\\get_dcd", "RPRT -5\n"},
          {"\\recv_dtmf", "RPRT -5\n"},
          {"_", "RPRT -5\n"},
          {"v", "RPRT -5\n"},
          {"F 145800000", "RPRT -5\n"},  // never queued
          {"+F 145800000", "set_freq: 145800000\nRPRT -5\n"},
          {"AOS", "RPRT -5\n"},
          {"V VFOA", "RPRT -5\n"},
          {"t", "RPRT -11\n"},
          {"\\set_powerstat 1", "RPRT -11\n"},
          {"b CQ", "RPRT -11\n"},
          {"xyz", "RPRT -11\nRPRT -11\n"},
          {"q", "RPRT 0\n|closed"},
      },
      searching);
  Session s;
  EXPECT_EQ(s.say("\\dump_state\n", searching).substr(0, 6), "1\n2\n0\n");
}

// The signal is held as dBm without its sign, and S9 is -73 dBm, so the answer is 73 minus the
// signal: 5 gives 68. A closed squelch reads -54, nine S units of 6 dB below S9, whatever the
// signal field holds.
TEST(RigctlProtocol, AClosedSquelchReadsAsS0) {
  View quiet = receiver();
  quiet.squelch_open = false;
  expect_answers({{"l STRENGTH", "-54\n"}, {"\\get_dcd", "0\n"}}, quiet);
  View strong = receiver();
  strong.signal = 73;  // S9 itself
  expect_answers({{"l STRENGTH", "0\n"}}, strong);
  strong.signal = 5;
  expect_answers({{"l STRENGTH", "68\n"}}, strong);
}

// The passband follows from the mode alone, as the view carries no width. The volume of 99 steps
// is exactly 1.000000, and a mode of 0 is reported as refused instead of being given a made-up
// name.
TEST(RigctlProtocol, TheViewDecidesTheReadings) {
  View v = receiver();
  v.mode = MODE_WFM;
  v.speaker_on = false;
  v.volume = 99;
  v.squelch = 0;
  v.device = DEVICE_EMULATION;
  expect_answers({{"m", "WFM\n230000\n"},
                  {"u MUTE", "1\n"},
                  {"l AF", "1.000000\n"},
                  {"l SQL", "0.000000\n"},
                  {"_", "Quorvix KT418 emulation firmware 2.4\n"}},
                 v);
  v.mode = MODE_AM;
  expect_answers({{"m", "AM\n8000\n"}}, v);
  v.mode = 0;  // not read yet
  expect_answers({{"m", "RPRT -9\n"}}, v);
}

// The firmware text holds '0' plus each half of the receiver's version
// byte: a half above 9 gives one of ":;<=>?", and ';' would split a
// client's items. The answer has the half's hex digit instead.
TEST(RigctlProtocol, AFirmwareHalfAbove9IsItsHexDigit) {
  struct {
    uint8_t version;
    const char* shown;
  } cases[] = {{0x2B, "2.B"}, {0xA0, "A.0"}, {0xCF, "C.F"}, {0x3E, "3.E"}, {0x99, "9.9"}};
  for (const auto& k : cases) {
    View v = receiver();
    v.firmware[0] = static_cast<char>('0' + (k.version >> 4));
    v.firmware[2] = static_cast<char>('0' + (k.version & 0x0F));
    std::string name = std::string("Quorvix QVX firmware ") + k.shown;
    expect_answers({{"_", (name + "\n").c_str()},
                    {";_", ("get_info:;Info: " + name + ";RPRT 0\n").c_str()},
                    {"|_", ("get_info:|Info: " + name + "|RPRT 0\n").c_str()}},
                   v);
  }
}

TEST(RigctlProtocol, QuitClosesAfterItsReport) {
  Session s;
  EXPECT_EQ(s.say("q\nf\n"), "RPRT 0\n|closed");
  // A second session is needed because the first client has quit.
  Session t;
  EXPECT_EQ(t.say("\\quit\n"), "RPRT 0\n|closed");
}

// An unfinished line stays in the client until its newline comes, even when only the prefix has
// arrived. A carriage return before the newline is not part of the line, and lines of nothing but
// blanks are passed over without an error.
TEST(RigctlProtocol, LinesComeInAnyChunks) {
  Session s;
  EXPECT_EQ(s.say("f"), "");
  EXPECT_EQ(s.say("\n"), "146520000\n");
  EXPECT_EQ(s.say("+"), "");
  EXPECT_EQ(s.say("f\n"), "get_freq:\nFrequency: 146520000\nRPRT 0\n");
  EXPECT_EQ(s.say("f\r\nm\r\n"), "146520000\nFM\n15000\n");
  EXPECT_EQ(s.say("\n\n  \t\nf\n"), "146520000\n");  // blank lines get no answer
}

// At the end of a client's input a last line without its newline runs,
// as rigctld runs it.
TEST(RigctlProtocol, ALastLineWithoutItsNewlineIsALine) {
  Session a;
  EXPECT_EQ(a.say_last("f\nF 145800000"), "146520000\nqueued|RPRT 0\n");
  Session b;
  EXPECT_EQ(b.say_last("+f"), "get_freq:\nFrequency: 146520000\nRPRT 0\n");
  Session c;
  EXPECT_EQ(c.say_last("f\n"), "146520000\n") << "nothing more after a newline";
  Session d;
  EXPECT_EQ(d.say_last("  "), "");
  Session e;
  EXPECT_EQ(e.say_last(std::string(MAX_LINE + 10, 'x')), "RPRT -1\n") << "an overlong line answered once";
}

TEST(RigctlProtocol, AHeldLineTakesNoMoreBytes) {
  Client c;
  client_reset(c);
  const char bytes[] = "F 145800000\nf\n";
  size_t used = take(c, bytes, sizeof bytes - 1);
  EXPECT_EQ(used, 12u);  // up to the first newline
  Answer out;
  out.length = 0;
  ASSERT_EQ(answer(c, receiver(), out), Outcome::QUEUED);
  EXPECT_EQ(out.length, 0);
  EXPECT_FALSE(line_ready(c));
  EXPECT_EQ(take(c, bytes + used, 2), 0u);
  EXPECT_EQ(answer(c, receiver(), out), Outcome::NONE);
  finish(c, RPRT_OK, out);
  EXPECT_EQ(std::string(out.text, out.length), "RPRT 0\n");
  out.length = 0;  // sent
  EXPECT_EQ(take(c, bytes + used, 2), 2u);
  EXPECT_EQ(answer(c, receiver(), out), Outcome::ANSWERED);
  EXPECT_EQ(std::string(out.text, out.length), "146520000\n");
}

TEST(RigctlProtocol, AnOverlongLineIsRefusedOnceAndDiscardedToItsNewline) {
  // A line that fits is a line, if a wrong one: each x a command (split
  // mode, which the receiver lacks), answered across several writes.
  Session fits;
  std::string each;
  for (int i = 0; i < MAX_LINE; ++i) each += "RPRT -11\n";
  EXPECT_EQ(fits.say(std::string(MAX_LINE, 'x') + "\n"), each);
  Session padded;
  EXPECT_EQ(padded.say("f" + std::string(MAX_LINE - 1, ' ') + "\n"), "146520000\n");

  Session s;
  std::string longer(MAX_LINE + 1, 'x');
  EXPECT_EQ(s.say(longer), "RPRT -1\n");
  std::string answers;
  for (int i = 0; i < 100; ++i) answers += s.say(std::string(1000, 'f'));  // 100 kB more
  EXPECT_EQ(answers, "");
  EXPECT_EQ(s.say("still the same line\nf\n"), "146520000\n");
}

// The log is shared, but each client keeps its own reading position. Reading by one must not use
// up digits for the other: a reads 34# and then 5, while b gets 34#5 in one go.
TEST(RigctlProtocol, EachClientReadsTheDigitsHeardSinceItsLastCall) {
  DtmfLog log{};
  View v = receiver();
  v.dtmf = &log;
  auto hear = [&](const char* digits) {
    for (; *digits; ++digits) log.digits[log.heard++ % DTMF_KEPT] = *digits;
  };
  hear("12");
  Session a, b;
  // Resetting with the log starts the client at the current count, so 12, heard before, is not
  // delivered.
  client_reset(a.c_, &log);  // connected after "12"
  client_reset(b.c_, &log);
  hear("34#");
  EXPECT_EQ(a.say("\\recv_dtmf\n", v), "34#\n");
  hear("5");
  EXPECT_EQ(a.say("\\recv_dtmf\n", v), "5\n");
  EXPECT_EQ(b.say("+\\recv_dtmf\n", v), "recv_dtmf:\n34#5\nRPRT 0\n");
  EXPECT_EQ(b.say("\\recv_dtmf\n", v), "\n");
  // A client that waits too long gets the last DTMF_KEPT digits.
  std::string many;
  // Ten digits more than the ring holds are heard, so the first ten are overwritten and the answer
  // starts at the eleventh.
  for (int i = 0; i < DTMF_KEPT + 10; ++i) many += static_cast<char>('0' + i % 10);
  hear(many.c_str());
  EXPECT_EQ(a.say("\\recv_dtmf\n", v), many.substr(10) + "\n");
}

// The capabilities in protocol version 1, read the way Hamlib's network
// client reads them: the receiver's bands, its three modes on both
// rasters, its filters, and the levels and function it has.
TEST(RigctlProtocol, DumpStateDescribesTheReceiver) {
  View v = receiver();
  const char* common_tail =
      "0 0 0 0 0 0 0\n"  // end of the receive ranges
      "0 0 0 0 0 0 0\n"  // no transmit ranges
      "0x61 5000\n0x61 12500\n0 0\n"
      "0x1 8000\n0x20 15000\n0x40 230000\n0 0\n"
      "0\n0\n0\n0\n\n\n"
      "0x20000\n0x20000\n0x40000028\n0x28\n0x0\n0x0\n"
      "vfo_ops=0x60\nptt_type=0x0\ntargetable_vfo=0x0\nhas_set_vfo=0\nhas_get_vfo=1\n"
      "has_set_freq=1\nhas_get_freq=1\nhas_set_conf=0\nhas_get_conf=0\nhas_power2mW=0\n"
      "has_mW2power=0\nrig_model=2\ndone\n";
  v.cellular = true;
  Session s;
  EXPECT_EQ(s.say("\\dump_state\n", v),
            std::string("1\n2\n0\n"
                        "25000000.000000 520000000.000000 0x61 -1 -1 0x1 0x0\n"
                        "760000000.000000 1300000000.000000 0x61 -1 -1 0x1 0x0\n") +
                common_tail);
  v.cellular = false;
  EXPECT_EQ(s.say("\\dump_state\n", v),
            std::string("1\n2\n0\n"
                        "25000000.000000 520000000.000000 0x61 -1 -1 0x1 0x0\n"
                        "760000000.000000 823995000.000000 0x61 -1 -1 0x1 0x0\n"
                        "849000000.000000 868995000.000000 0x61 -1 -1 0x1 0x0\n"
                        "894000000.000000 1300000000.000000 0x61 -1 -1 0x1 0x0\n") +
                common_tail);
  std::string extended = s.say(";\\dump_state\n", v);
  EXPECT_EQ(extended.substr(0, 14), "dump_state:;1\n");
  EXPECT_EQ(extended.substr(extended.size() - 12), "done\nRPRT 0\n");
}

}  // namespace
}  // namespace qvx::rigctl
