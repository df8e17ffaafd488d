// Lines as rigctld cuts them: several commands on one line, each answered
// in turn in the form its prefix asks for; prefixes, separators, comments,
// bytes that are no command, errors in the middle; VFO mode; the commands
// rigctld knows that this receiver answers from its decoders, its clock or
// with "not available"; reads that wait for the state to be found. The
// answers are rigctld -m 1's layouts (tests/data/rigctld/parsing.txt and
// commands.txt) with this receiver's values: 146.52 MHz, FM, VFOA.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/fake/fake.h"
#include "rigctl/protocol.h"
#include "tests/unit/rigctl_session.h"
#include "tests/unit/support.h"

namespace qvx::rigctl {
namespace {

struct Case {
  const char* line;
  const char* answer;
};

void expect_answers(const std::vector<Case>& cases, const View& view = receiver()) {
  for (const Case& k : cases) {
    Session s;
    EXPECT_EQ(s.say(std::string(k.line) + "\n", view), k.answer) << "line: " << k.line;
  }
}

const char* const F_PLUS = "get_freq:\nFrequency: 146520000\nRPRT 0\n";
const char* const M_PLUS = "get_mode:\nMode: FM\nPassband: 15000\nRPRT 0\n";
const char* const V_PLUS = "get_vfo:\nVFO: VFOA\nRPRT 0\n";

std::string plus(std::initializer_list<const char*> parts) {
  std::string all;
  for (const char* p : parts) all += p;
  return all;
}

TEST(RigctlLine, SeveralCommandsOnALineAreAnsweredInTurnEachInItsForm) {
  expect_answers({
      {"f m v", "146520000\nFM\n15000\nVFOA\n"},
      {"fmv", "146520000\nFM\n15000\nVFOA\n"},  // commands without words need no blank
      {"+f +m +v", plus({F_PLUS, M_PLUS, V_PLUS}).c_str()},
      {";f;m", "get_freq:;Frequency: 146520000;RPRT 0\nget_mode:;Mode: FM;Passband: 15000;RPRT 0\n"},
      {"|f |m", "get_freq:|Frequency: 146520000|RPRT 0\nget_mode:|Mode: FM|Passband: 15000|RPRT 0\n"},
      {",f ,v", "get_freq:,Frequency: 146520000,RPRT 0\nget_vfo:,VFO: VFOA,RPRT 0\n"},
      // A prefix is for the one command it stands before.
      {"+f m", plus({F_PLUS, "FM\n15000\n"}).c_str()},
      {";f m", "get_freq:;Frequency: 146520000;RPRT 0\nFM\n15000\n"},
      {"+f;m", plus({F_PLUS, "get_mode:;Mode: FM;Passband: 15000;RPRT 0\n"}).c_str()},
      {"\\get_mode m", "FM\n15000\nFM\n15000\n"},
      // Blanks: leading ones skipped, a tab or a CR between commands.
      {"   f", "146520000\n"},
      {"\tf", "146520000\n"},
      {"f\r", "146520000\n"},
      {"f\rm\r", "146520000\nFM\n15000\n"},
      {"+f\r", F_PLUS},
      // Any punctuation is a prefix; a second one is the separator.
      {"!f", "get_freq:!Frequency: 146520000!RPRT 0\n"},
      {"?f", "get_freq:?Frequency: 146520000?RPRT 0\n"},
      {"++f", "get_freq:+Frequency: 146520000+RPRT 0\n"},
      {"+;f", "get_freq:;Frequency: 146520000;RPRT 0\n"},
      {";+f", "get_freq:;Frequency: 146520000;RPRT 0\n"},
      // Comments, parentheses, and what is no command: no answer.
      {"# f", ""},
      {"f # m", "146520000\n"},
      {"(f)", "146520000\n"},
      {"8 f", "146520000\n"},
      {"+8 f", F_PLUS},  // the prefix waits for the command
      {"\x01"
       "f",
       "146520000\n"},
      {"\\foo f", "146520000\n"},
      {"+\\foo f", F_PLUS},
      {"\\GET_FREQ", ""},             // long names are case-sensitive
      {"\\get_freq;\\get_mode", ""},  // and end only at a blank
      {"", ""},
      {" \t ", ""},
  });
}

TEST(RigctlLine, ABadCommandInTheMiddleGetsItsErrorAndTheRestRuns) {
  expect_answers({
      {"F abc f", "RPRT -1\n146520000\n"},
      {"+F abc +f", plus({"set_freq: abc\nRPRT -1\n", F_PLUS}).c_str()},
      {";F abc ;f", "set_freq: abc;RPRT -1\nget_freq:;Frequency: 146520000;RPRT 0\n"},
      {"t f", "RPRT -11\n146520000\n"},
      {"+t f", "get_ptt:\nRPRT -11\n146520000\n"},
      {"M USB 2400 m", "RPRT -1\nFM\n15000\n"},  // M takes its two words, then m
      {"l XYZ v", "RPRT -1\nVFOA\n"},
      {"L XYZ 1 v", "RPRT -11\nVFOA\n"},
      // A set_vfo with a word that names no VFO drops the rest, as rigctld does.
      {"V XYZ v f", "RPRT -1\n"},
      {"f q m", "146520000\nRPRT 0\n|closed"},
  });
}

TEST(RigctlLine, ChangesOnALineAreQueuedAndAnsweredInOrder) {
  struct {
    const char* line;
    const char* answer;
    std::vector<Change> changes;
  } cases[] = {
      {"F 146525000 v", "queued|RPRT 0\nVFOA\n", {{ChangeKind::SET_FREQUENCY, 146525000}}},
      {"F 146525000 M AM 0 v",
       "queued|RPRT 0\nqueued|RPRT 0\nVFOA\n",
       {{ChangeKind::SET_FREQUENCY, 146525000}, {ChangeKind::SET_MODE, MODE_AM}}},
      {"+F 146525000 +L AF 0.5",
       "queued|set_freq: 146525000\nRPRT 0\nqueued|set_level: AF 0.5\nRPRT 0\n",
       {{ChangeKind::SET_FREQUENCY, 146525000}, {ChangeKind::SET_VOLUME, 50}}},
      {"f F 146525000 f", "146520000\nqueued|RPRT 0\n146520000\n", {{ChangeKind::SET_FREQUENCY, 146525000}}},
      {"M AM 2400 0", "queued|RPRT 0\n", {{ChangeKind::SET_MODE, MODE_AM}}},  // "0" is no command
      {"F 7074000 fv", "queued|RPRT 0\n146520000\nVFOA\n", {{ChangeKind::SET_FREQUENCY, 7074000}}},
      // rigctld skips the byte after a letter that takes words; here a word
      // glued to the letter is its first, so F146525000 tunes 146.525 MHz.
      {"F146525000", "queued|RPRT 0\n", {{ChangeKind::SET_FREQUENCY, 146525000}}},
      {"U MUTE 1 AOS LOS",
       "queued|RPRT 0\nqueued|RPRT 0\nqueued|RPRT 0\n",
       {{ChangeKind::SET_MUTE, 1}, {ChangeKind::SET_TAPE, 1}, {ChangeKind::SET_TAPE, 0}}},
      {"T1", "RPRT -11\n", {}},
  };
  for (const auto& k : cases) {
    Session s;
    EXPECT_EQ(s.say(std::string(k.line) + "\n"), k.answer) << k.line;
    ASSERT_EQ(s.requests.size(), k.changes.size()) << k.line;
    for (size_t i = 0; i < k.changes.size(); ++i) {
      EXPECT_EQ(s.requests[i].kind, k.changes[i].kind) << k.line << " #" << i;
      EXPECT_EQ(s.requests[i].value, k.changes[i].value) << k.line << " #" << i;
    }
  }
}

// A prefix alone at the end of a line waits for the next line's command,
// as rigctld reads it; \chk_vfo in an extended form answers one record and
// leaves its prefix for the next command.
TEST(RigctlLine, APrefixWaitsForItsCommand) {
  Session s;
  EXPECT_EQ(s.say("+\n"), "");
  EXPECT_EQ(s.say("f\n"), F_PLUS);
  EXPECT_EQ(s.say(";\n"), "");
  EXPECT_EQ(s.say("m\n"), "get_mode:;Mode: FM;Passband: 15000;RPRT 0\n");
  EXPECT_EQ(s.say("+ \n"), "");
  EXPECT_EQ(s.say("v\n"), V_PLUS);
  EXPECT_EQ(s.say("+\\chk_vfo\n"), "ChkVFO: 0\n");
  EXPECT_EQ(s.say("f\n"), F_PLUS);
  EXPECT_EQ(s.say("f\n"), "146520000\n");
  EXPECT_EQ(s.say(";\\chk_vfo\n"), "ChkVFO: 0\n\n");
  EXPECT_EQ(s.say("m\n"), "get_mode:;Mode: FM;Passband: 15000;RPRT 0\n");
  EXPECT_EQ(s.say("\\chk_vfo f\n"), "0\n146520000\n");
}

// \set_vfo_opt 1 is accepted (rigctld answers RPRT -11 and switches all the
// same): the client's commands then carry a VFO first, shown in the
// extended header; one sent without it reads the one VFO there is.
TEST(RigctlLine, VfoModeTakesAVfoWordFirst) {
  Session s;
  EXPECT_EQ(s.say("\\set_vfo_opt 1\n"), "RPRT 0\n");
  EXPECT_EQ(s.say("\\chk_vfo\n"), "1\n");
  EXPECT_EQ(s.say("f VFOA\n"), "146520000\n");
  EXPECT_EQ(s.say("f currVFO m VFOA\n"), "146520000\nFM\n15000\n");
  EXPECT_EQ(s.say("f\n"), "146520000\n");
  EXPECT_EQ(s.say("+f currVFO\n"), "get_freq: currVFO\nFrequency: 146520000\nRPRT 0\n");
  EXPECT_EQ(s.say("+f\n"), "get_freq: currVFO\nFrequency: 146520000\nRPRT 0\n");
  EXPECT_EQ(s.say(";f VFOA\n"), "get_freq: VFOA;Frequency: 146520000;RPRT 0\n");
  EXPECT_EQ(s.say("l VFOA STRENGTH\n"), "-12\n");
  EXPECT_EQ(s.say("+v\n"), "get_vfo: currVFO\nVFO: VFOA\nRPRT 0\n");
  EXPECT_EQ(s.say("f VFOB\n"), "RPRT -11\n");  // the receiver has one VFO
  EXPECT_EQ(s.say("f Sub\n"), "RPRT -11\n");
  EXPECT_EQ(s.say("f xyz\n"), "146520000\n");  // a word that names no VFO is the current one
  EXPECT_EQ(s.say("F VFOA 146525000\n"), "queued|RPRT 0\n");
  ASSERT_EQ(s.requests.size(), 1u);
  EXPECT_EQ(s.requests[0].value, 146525000);
  Session other;
  EXPECT_EQ(other.say("\\chk_vfo\n"), "0\n") << "another connection keeps its own mode";
  EXPECT_EQ(s.say("+\\set_vfo_opt 0\n"), "set_vfo_opt: currVFO 0\nRPRT 0\n");
  EXPECT_EQ(s.say("\\chk_vfo\nf\n"), "0\n146520000\n");
  EXPECT_EQ(s.say("\\set_vfo_opt 2\n"), "RPRT -1\n");
}

TEST(RigctlLine, TheDecodersAreReadAsHamlibNumbersThem) {
  View v = receiver();
  v.ctcss = 885;
  v.dcs = 23;
  expect_answers(
      {
          {"c", "885\n"},
          {"+c", "get_ctcss_tone:\nCTCSS Tone: 885\nRPRT 0\n"},
          {";\\get_ctcss_tone", "get_ctcss_tone:;CTCSS Tone: 885;RPRT 0\n"},
          {"\\get_ctcss_sql", "885\n"},
          {"+\\get_ctcss_sql", "get_ctcss_sql:\nCTCSS Sql: 885\nRPRT 0\n"},
          {"\x91", "885\n"},
          {"d", "23\n"},
          {"+\\get_dcs_code", "get_dcs_code:\nDCS Code: 23\nRPRT 0\n"},
          {";\\get_dcs_sql", "get_dcs_sql:;DCS Sql: 23;RPRT 0\n"},
          {"\x93", "23\n"},
          // No encoder, no tone squelch to set.
          {"C 885", "RPRT -11\n"},
          {"D 23", "RPRT -11\n"},
          {"\\set_ctcss_sql 885", "RPRT -11\n"},
          {"+\\set_dcs_sql 23", "set_dcs_sql: 23\nRPRT -11\n"},
      },
      v);
  v.ctcss = 0;
  v.dcs = 0;
  expect_answers({{"c", "0\n"}, {"\\get_dcs_sql", "0\n"}}, v);
}

TEST(RigctlLine, TheCommandsRigctldKnowsAnswerInItsLayouts) {
  const std::string bandwidths =
      "Bandwidths:\n"
      "\tAM\tNormal: 8.0000 kHz,\tNarrow: 0.0 Hz,\tWide: 0.0 Hz\n"
      "\tFM\tNormal: 15.0000 kHz,\tNarrow: 0.0 Hz,\tWide: 0.0 Hz\n"
      "\tWFM\tNormal: 230.0000 kHz,\tNarrow: 0.0 Hz,\tWide: 0.0 Hz\n";
  expect_answers({
      {"\\get_vfo_info VFOA", "146520000\nFM\n15000\n0\n0\n"},
      {"\\get_vfo_info", "146520000\nFM\n15000\n0\n0\n"},
      {"+\\get_vfo_info currVFO",
       "get_vfo_info: currVFO\nFreq: 146520000\nMode: FM\nWidth: 15000\nSplit: 0\nSatMode: 0\nRPRT 0\n"},
      {";\\get_vfo_info VFOA",
       "get_vfo_info: VFOA;Freq: 146520000;Mode: FM;Width: 15000;Split: 0;SatMode: 0;RPRT 0\n"},
      {"\\get_vfo_info VFOB", "RPRT -11\n"},
      {"\\dump_conf", "model: Quorvix QVX\nRPRT 0\n"},
      {"+3", "dump_conf:\nmodel: Quorvix QVX\nRPRT 0\n"},
      {";3", "dump_conf:;model: Quorvix QVX\nRPRT 0\n"},
      {"\\get_vfo_list", "VFOA \n"},
      {"+\\get_vfo_list", "get_vfo_list:\nVFOs: VFOA \nRPRT 0\n"},
      {";\\get_vfo_list", "get_vfo_list:;VFOs: VFOA \nRPRT 0\n"},
      {"\\get_modes", ("AM FM WFM\n" + bandwidths).c_str()},
      {"+\\get_modes", ("get_modes:\nModes: AM FM WFM\n" + bandwidths + "RPRT 0\n").c_str()},
      {";\\get_modes", ("get_modes:;Modes: AM FM WFM\n" + bandwidths + "RPRT 0\n").c_str()},
      {"\\get_mode_bandwidths WFM", "Mode=WFM\nNormal=230000Hz\nNarrow=0Hz\nWide=0Hz\nRPRT 0\n"},
      {"+\\get_mode_bandwidths FM",
       "get_mode_bandwidths: FM\nMode=FM\nNormal=15000Hz\nNarrow=0Hz\nWide=0Hz\nRPRT 0\n"},
      {"\\get_mode_bandwidths USB", "RPRT -1\n"},
      {"\\set_lock_mode 0", "RPRT 0\n"},
      {"\\set_lock_mode 1", "RPRT -11\n"},
      {"\\get_twiddle", "0\nRPRT 0\n"},
      {"+\\get_twiddle", "get_twiddle:\nTimeout (secs): 0\nRPRT 0\n"},
      {";\\get_cache", "get_cache:;Timeout (msecs): 0\nRPRT 0\n"},
      {"\\get_separator", "0xa\nRPRT 0\n"},
      {"+\\get_separator", "get_separator:\nSeparator: 0xa\nRPRT 0\n"},
      {"a", "RPRT -18\n"},  // deprecated in Hamlib, as rigctld answers
      {"+A OFF", "set_trn: OFF\nRPRT -18\n"},
      {"\\get_trn", "RPRT -18\n"},
      {"S 0 VFOA", "RPRT 0\n"},  // split off is how the receiver is
      {"+S 1 VFOB", "set_split_vfo: 1 VFOB\nRPRT -11\n"},
      {"\\get_ptt", "RPRT -11\n"},
      {";t", "get_ptt:;RPRT -11\n"},
  });
  Session s;
  EXPECT_EQ(s.say("\\set_separator $\n"), "RPRT 0\n");
  EXPECT_EQ(s.say("\\get_separator\n"), "0x24\nRPRT 0\n");
  EXPECT_EQ(s.say("+f\n"), F_PLUS) << "the separator changes no answer, as in rigctld";
}

// Setting a channel or a bank the receiver cannot (the channel lists are
// read from files); the others are features the receiver lacks, or
// rigctld's own that a network client must not use here (raw commands,
// halt). The memory, scan and step commands: rigctl_memory_test.cpp.
TEST(RigctlLine, WhatTheReceiverLacksIsNotAvailable) {
  for (const char* line : {"H 5",
                           "B 1",
                           "i",
                           "I 146520000",
                           "x",
                           "X ?",
                           "k",
                           "K 146520000 FM 15000",
                           "r",
                           "R +",
                           "o",
                           "O 600000",
                           "j",
                           "J 100",
                           "z",
                           "Z 100",
                           "y 1",
                           "Y 1 0",
                           "P BEEP 1",
                           "p BEEP",
                           "p ?",
                           "\\stop_morse",
                           "\\wait_morse",
                           "\\send_voice_mem 1",
                           "\\send_dtmf 123",
                           "\\reset 0",
                           "w FA;",
                           "W FA; 10",
                           "\\send_raw ; FA;",
                           "2 0.5 146520000 FM",
                           "4 50000 146520000 FM",
                           "\\set_twiddle 0",
                           "\\set_cache 500",
                           "\\uplink 0",
                           "\\set_clock 2024-01-01T12:00:00+00",
                           "\\password secret",
                           "\\pause 0",
                           "\\halt",
                           "\\set_powerstat 1"}) {
    Session s;
    EXPECT_EQ(s.say(std::string(line) + "\n"), "RPRT -11\n") << line;
  }
  expect_answers({
      {"+B 1", "set_bank: 1\nRPRT -11\n"},
      {";H 5", "set_channel: 5;RPRT -11\n"},
      {"+2 0.5 146520000 FM", "power2mW: 0.5 146520000 FM\nRPRT -11\n"},
      {"+\\halt", "halt:\nRPRT -11\n"},
  });
}

TEST(RigctlLine, TheClockIsTheMachines) {
  test::reset_all();
  fake::set_wall_time(1714979289);  // 2024-05-06 07:08:09 UTC
  Session s;
  std::string got = s.say("\\get_clock\n");
  EXPECT_TRUE(std::regex_match(got, std::regex(R"(2024-05-06T07:08:09\.\d\d\d\+00:00\nRPRT 0\n)"))) << got;
  got = s.say(";\\get_clock\n");
  EXPECT_TRUE(std::regex_match(got, std::regex(R"(get_clock:;2024-05-06T07:08:09\.\d\d\d\+00:00\nRPRT 0\n)")))
      << got;
}

// rigctld's key=value lines, the VFO's with this receiver's values, an
// empty line; the CRC changes with them.
TEST(RigctlLine, RigInfoIsKeyValueLines) {
  Session s;
  std::string got = s.say("\\get_rig_info\n");
  std::regex lines(
      "VFO=VFOA Freq=146520000 Mode=FM Width=15000 RX=1 TX=0\nSplit=0 SatMode=0\nRig=Quorvix QVX\n"
      "App=quorvix\nVersion=[0-9.]+\nCRC=0x([0-9a-f]+)\n\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(got, m, lines)) << got;
  View tuned = receiver();
  tuned.frequency = 146525000;
  std::string other = s.say("+\\get_rig_info\n", tuned);
  EXPECT_EQ(other.rfind("get_rig_info:\nVFO=VFOA Freq=146525000 ", 0), 0u) << other;
  EXPECT_EQ(other.substr(other.size() - 9), "\n\nRPRT 0\n");
  EXPECT_EQ(other.find("CRC=0x" + m[1].str()), std::string::npos) << "a changed answer, a changed CRC";
}

// \dump_caps in rigctld's layout, true to the server: each "Can" line says
// what the command answers, Y where it does something and N where it is
// "not available".
TEST(RigctlLine, DumpCapsSaysWhatTheServerDoes) {
  Session s;
  std::string caps = s.say("\\dump_caps\n");
  EXPECT_EQ(caps.rfind("Caps dump for model: 2\nModel name:\tQVX\nMfg name:\tQuorvix\n", 0), 0u) << caps;
  EXPECT_LE(caps.size(), static_cast<size_t>(MAX_ANSWER));
  EXPECT_EQ(caps.substr(caps.size() - 40), "\n\nOverall backend warnings: 0   \nRPRT 0\n");
  for (const char* part :
       {"\nMode list: AM FM WFM \n", "\nVFO list: VFOA \n", "\nGet functions: MUTE \n",
        "\nGet level: AF(0..1/0.010101) SQL(0..1/0.010101) STRENGTH(-126..73/1) \n",
        "\nSet level: AF(0..1/0.010101) SQL(0..1/0.010101) \n", "\n\t25000000 Hz - 520000000 Hz\n",
        "\n\t894000000 Hz - 1300000000 Hz\n", "\n\t5.0000 kHz:   \tAM FM WFM \n",
        "\n\t12.5000 kHz:   \tAM FM WFM \n", "\n\t230.0000 kHz:   \tWFM \n"})
    EXPECT_NE(caps.find(part), std::string::npos) << part;
  struct {
    const char* can;
    const char* line;
  } claims[] = {
      {"set Frequency", "F 146525000"},
      {"get Frequency", "f"},
      {"set Mode", "M AM 0"},
      {"get Mode", "m"},
      {"get VFO", "v"},
      {"set PTT", "T 1"},
      {"get PTT", "t"},
      {"get DCD", "\\get_dcd"},
      {"set Split VFO", "S 1 VFOB"},
      {"get Split VFO", "s"},
      {"get Split Freq", "i"},
      {"set Tuning Step", "N 5000"},
      {"set RIT", "J 100"},
      {"get CTCSS", "c"},
      {"set CTCSS", "C 885"},
      {"get DCS Squelch", "\\get_dcs_sql"},
      {"set Power Stat", "\\set_powerstat 1"},
      {"get Power Stat", "\\get_powerstat"},
      {"set Level", "L AF 0.5"},
      {"get Level", "l AF"},
      {"set Func", "U MUTE 1"},
      {"get Func", "u MUTE"},
      {"set Param", "P BEEP 1"},
      {"send DTMF", "\\send_dtmf 1"},
      {"recv DTMF", "\\recv_dtmf"},
      {"send Morse", "b CQ"},
      {"set Mem", "E 1"},
      {"get Mem", "e"},
      {"get Channel", "h 0 1"},
      {"Scan", "g MEM 0"},
      {"get Info", "_"},
      {"get Ant", "y 1"},
  };
  for (const auto& c : claims) {
    size_t at = caps.find(std::string("\nCan ") + c.can + ":\t");
    ASSERT_NE(at, std::string::npos) << c.can;
    bool yes = caps[at + std::string("\nCan :\t").size() + std::string(c.can).size()] == 'Y';
    Session asked;
    std::string answer = asked.say(std::string(c.line) + "\n");
    EXPECT_EQ(yes, answer != "RPRT -11\n") << "Can " << c.can << " against " << c.line << ": " << answer;
  }
  std::string extended = s.say("+\\dump_caps\n");
  EXPECT_EQ(extended.rfind("dump_caps:\nCaps dump for model: 2\n", 0), 0u);
  EXPECT_EQ(extended.substr(extended.size() - 8), "\nRPRT 0\n");
  View cellular = receiver();
  cellular.cellular = true;
  EXPECT_NE(s.say("\\dump_caps\n", cellular).find("\n\t760000000 Hz - 1300000000 Hz\n"), std::string::npos);
}

// Until the receiver is found, and until its first pass is read for what
// the start-up does not read, a read waits (the server asks again when
// the view knows more); after waiting long enough it answers what is.
TEST(RigctlLine, AReadWaitsForWhatTheStartUpDidNotRead) {
  View starting = receiver();
  starting.phase = Phase::STARTING;
  starting.known = KNOWN_FREQUENCY | KNOWN_MODE | KNOWN_STATE | KNOWN_IDENTITY;
  Session s;
  EXPECT_EQ(s.say("f m \\get_dcd\n", starting), "146520000\nFM\n15000\n1\n") << "the start-up read these";
  EXPECT_EQ(s.say("v l STRENGTH f\n", starting), "VFOA\nwaiting|") << "no signal read yet";
  EXPECT_EQ(s.say("", starting), "waiting|") << "asked again before the pass: still waiting";
  EXPECT_EQ(s.say("", receiver()), "-12\n146520000\n") << "the pass is read: the line goes on";
  EXPECT_EQ(s.say("+l AF\n", starting), "waiting|");
  s.c_.gave_up = true;
  EXPECT_EQ(s.say("", starting), "get_level: AF\nRPRT -5\n") << "waited long enough";
  EXPECT_EQ(s.say("l SQL\n", starting), "waiting|") << "the next read waits anew";

  View unread = starting;
  unread.known &= static_cast<uint8_t>(~KNOWN_FREQUENCY);  // the start-up's frequency read failed
  Session t;
  EXPECT_EQ(t.say("f\n", unread), "waiting|");
}

TEST(RigctlLine, BeforeTheReceiverIsFoundReadsAndChangesWait) {
  View finding{};
  finding.phase = Phase::FINDING;
  for (const char* line : {"f", "v", "F 146525000", "\\get_powerstat", "\\dump_state", "\\dump_caps", "_"}) {
    Session s;
    EXPECT_EQ(s.say(std::string(line) + "\n", finding), "waiting|") << line;
  }
  expect_answers({{"\\chk_vfo", "0\n"}, {"\\get_lock_mode", "0\nRPRT 0\n"}, {"t", "RPRT -11\n"}}, finding);
  Session s;
  EXPECT_EQ(s.say("\\get_powerstat f\n", finding), "waiting|");
  s.c_.gave_up = true;
  EXPECT_EQ(s.say("", finding), "0\nwaiting|") << "not found: power 0; the read waits in its turn";
}

}  // namespace
}  // namespace qvx::rigctl
