// Remote changes on the receiver: the frames they send, the checks that
// stop them, what the panel shows afterwards and the report the client
// gets; and the picture of the receiver the reads are answered from.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "control/control.h"
#include "control/services.h"
#include "platform/platform.h"
#include "rigctl/protocol.h"
#include "state/receiver.h"
#include "state/session.h"
#include "tests/unit/support.h"

namespace qvx::rigctl {
namespace {

using fake::Bytes;

// Runs perform() against a scripted receiver and checks three things after each request: the
// frames that went out, the report returned, and the shared state or panel text left behind. Reply
// picks how the receiver answers every frame: with an acknowledgement, with a refusal, or not at
// all. The later tests drive fill_view and the DTMF log, which turn the shared globals into what
// clients read. State is global, so each case builds its own Receiver or resets first, then sets
// the globals it needs.
enum class Reply { ACCEPT, REFUSE, SILENT };

struct Receiver : test::Reset {
  explicit Receiver(Reply reply = Reply::ACCEPT) {
    forget_changes();
    rx.otherwise([reply](const Bytes&) -> Bytes {
      if (reply == Reply::SILENT) return {};
      return reply == Reply::ACCEPT ? test::ack() : test::nak();
    });
  }
  // The command bytes of each request, without address bytes.
  std::vector<std::string> sent() const {
    std::vector<std::string> out;
    for (const std::string& s : rx.request_hex()) {
      EXPECT_EQ(s.substr(0, 6), "80 E0 ");
      out.push_back(s.substr(6));
    }
    return out;
  }
  test::ScriptedReceiver rx;
};

using Frames = std::vector<std::string>;

TEST(RigctlPerform, TuningOnlyTunes) {
  Receiver r;
  mode = MODE_AM;
  EXPECT_EQ(perform({ChangeKind::SET_FREQUENCY, 100000000}), RPRT_OK);  // broadcast FM, yet the mode stays
  EXPECT_EQ(r.sent(), Frames{"05 00 00 00 00 01"});
  EXPECT_EQ(mode, MODE_AM);
}

// A tune from the network ends the program's own scan held on a channel,
// as the F key does; one refused before it reaches the receiver leaves the
// scan alone.
int operator_tunes_seen = 0;
TEST(RigctlPerform, ATuneEndsTheProgramsScan) {
  Receiver r;
  operator_tunes_seen = 0;
  add_service({.operator_tunes = [] { ++operator_tunes_seen; }});
  EXPECT_EQ(perform({ChangeKind::SET_FREQUENCY, 145801000}), RPRT_BAD_ARGUMENT);
  EXPECT_EQ(operator_tunes_seen, 0);
  EXPECT_EQ(perform({ChangeKind::SET_FREQUENCY, 146520000}), RPRT_OK);
  EXPECT_EQ(operator_tunes_seen, 1);
}

TEST(RigctlPerform, TheFrequencyEditorsChecksRefuseAFrequency) {
  struct {
    int64_t hertz;
    bool cellular;
    int rprt;
    Frames frames;
  } cases[] = {
      {146512500, false, RPRT_OK, {"05 00 25 51 46 01"}},  // 12.5 kHz raster
      {145800000, false, RPRT_OK, {"05 00 00 80 45 01"}},
      {145801000, false, RPRT_BAD_ARGUMENT, {}},  // off both rasters
      {24995000, false, RPRT_BAD_ARGUMENT, {}},
      {600000000, false, RPRT_BAD_ARGUMENT, {}},  // between the bands
      {1300005000, false, RPRT_BAD_ARGUMENT, {}},
      {-145800000, false, RPRT_BAD_ARGUMENT, {}},
      {1000000000000000, false, RPRT_BAD_ARGUMENT, {}},
      {830000000, false, RPRT_BAD_ARGUMENT, {}},  // cellular, and the receiver lacks it
      {830000000, true, RPRT_OK, {"05 00 00 00 30 08"}},
      {823995000, false, RPRT_OK, {"05 00 50 99 23 08"}},  // the band's edge tunes everywhere
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hertz);
    Receiver r;
    cellular_capable = c.cellular;
    EXPECT_EQ(perform({ChangeKind::SET_FREQUENCY, c.hertz}), c.rprt);
    EXPECT_EQ(r.sent(), c.frames);
  }
}

TEST(RigctlPerform, TheReceiversAnswerIsTheReport) {
  {
    Receiver r(Reply::REFUSE);
    EXPECT_EQ(perform({ChangeKind::SET_FREQUENCY, 145800000}), RPRT_REFUSED);
    EXPECT_EQ(r.sent().size(), 4u);  // the four attempts of an acknowledged command
  }
  {
    Receiver r(Reply::SILENT);
    EXPECT_EQ(perform({ChangeKind::SET_FREQUENCY, 145800000}), RPRT_NOT_REACHABLE);
  }
}

TEST(RigctlPerform, ModesSwitchLikeTheirKeys) {
  struct {
    const char* name;
    int before;
    int wanted;
    Reply reply;
    int rprt;
    Frames frames;
    int after;
  } cases[] = {
      {"AM", MODE_NFM, MODE_AM, Reply::ACCEPT, RPRT_OK, {"06 02"}, MODE_AM},
      {"wide FM", MODE_AM, MODE_WFM, Reply::ACCEPT, RPRT_OK, {"06 06"}, MODE_WFM},
      {"narrow FM", MODE_WFM, MODE_NFM, Reply::ACCEPT, RPRT_OK, {"06 05"}, MODE_NFM},
      {"already AM", MODE_AM, MODE_AM, Reply::ACCEPT, RPRT_OK, {}, MODE_AM},
      {"refused",
       MODE_NFM,
       MODE_AM,
       Reply::REFUSE,
       RPRT_REFUSED,
       {"06 02", "06 02", "06 02", "06 02"},
       MODE_NFM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Receiver r(c.reply);
    mode = c.before;
    EXPECT_EQ(perform({ChangeKind::SET_MODE, c.wanted}), c.rprt);
    EXPECT_EQ(r.sent(), c.frames);
    EXPECT_EQ(mode, c.after);
  }
}

TEST(RigctlPerform, WhileScanningTuningModeAndSpeakerAreIgnoredButTheTapeRelayWorks) {
  for (Change change : {Change{ChangeKind::SET_FREQUENCY, 145800000}, Change{ChangeKind::SET_MODE, MODE_AM},
                        Change{ChangeKind::SET_MUTE, 1}}) {
    SCOPED_TRACE(static_cast<int>(change.kind));
    Receiver r;
    scan_mode = 64;
    speaker_control = 2;
    EXPECT_EQ(perform(change), RPRT_REFUSED);
    EXPECT_EQ(r.sent(), Frames{});
  }
  Receiver r;
  scan_mode = 64;
  EXPECT_EQ(perform({ChangeKind::SET_TAPE, 1}), RPRT_OK);
  EXPECT_EQ(r.sent(), Frames{"7F 03"});
  EXPECT_EQ(test::text_at(32, 19, 3), "On ");
}

// A part that makes the passes' exchanges itself (the band sweep) drives
// the receiver: a client's tune or mode would land between two of them.
// After the part's last exchange (its tune back) the receiver is free.
TEST(RigctlPerform, WhileAPartDrivesTheReceiverTuningAndModeAreRefused) {
  static int taken;
  const struct {
    int taken;
    int rprt;
  } PASSES[] = {{PASS_TAKEN, RPRT_REFUSED}, {PASS_TAKEN_LAST, RPRT_OK}, {PASS_NOT_TAKEN, RPRT_OK}};
  for (Change change : {Change{ChangeKind::SET_FREQUENCY, 145800000}, Change{ChangeKind::SET_MODE, MODE_AM}})
    for (const auto& p : PASSES) {
      SCOPED_TRACE(testing::Message() << "change " << static_cast<int>(change.kind) << ", pass " << p.taken);
      Receiver r;
      taken = p.taken;
      add_service({.take_pass = [] { return taken; }});
      ASSERT_EQ(services_take_pass(), p.taken);
      EXPECT_EQ(perform(change), p.rprt);
      EXPECT_EQ(r.sent().size(), p.rprt == RPRT_OK ? 1u : 0u);
    }
}

TEST(RigctlPerform, SpeakerAndTapeShowOnThePanelAsTheirKeysShowThem) {
  struct {
    const char* name;
    ChangeKind kind;
    int value;
    int speaker, tape;
    Reply reply;
    int rprt;
    Frames frames;
    int col, row;
    const char* shown;
  } cases[] = {
      {"mute", ChangeKind::SET_MUTE, 1, 2, 0, Reply::ACCEPT, RPRT_OK, {"7F 0B"}, 65, 13, "Muted"},
      {"unmute", ChangeKind::SET_MUTE, 0, 0, 0, Reply::ACCEPT, RPRT_OK, {"7F 0A"}, 65, 13, " On  "},
      {"muted already", ChangeKind::SET_MUTE, 1, 0, 0, Reply::ACCEPT, RPRT_OK, {}, 65, 13, "xxxxx"},
      {"mute refused", ChangeKind::SET_MUTE, 1, 2, 0, Reply::REFUSE, RPRT_REFUSED, Frames(4, "7F 0B"), 65, 13,
       "xxxxx"},
      {"AOS", ChangeKind::SET_TAPE, 1, 0, 0, Reply::ACCEPT, RPRT_OK, {"7F 03"}, 32, 19, "On "},
      {"LOS", ChangeKind::SET_TAPE, 0, 0, 1, Reply::ACCEPT, RPRT_OK, {"7F 04"}, 32, 19, "Off"},
      {"LOS, open already", ChangeKind::SET_TAPE, 0, 0, 0, Reply::ACCEPT, RPRT_OK, {}, 32, 19, "xxx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Receiver r(c.reply);
    speaker_control = c.speaker;
    tape_control = c.tape;
    gotoxy(c.col, c.row);
    cprintf("%s", std::string(std::strlen(c.shown), 'x').c_str());
    EXPECT_EQ(perform({c.kind, c.value}), c.rprt);
    EXPECT_EQ(r.sent(), c.frames);
    EXPECT_EQ(test::text_at(c.col, c.row, static_cast<int>(std::strlen(c.shown))), c.shown);
  }
}

TEST(RigctlPerform, ALevelSetTakesOverFromTheFrontPanelLikeTheRKey) {
  struct {
    const char* name;
    ChangeKind kind;
    int level;
    bool remote;
    Frames frames;
  } cases[] = {
      {"volume, remote", ChangeKind::SET_VOLUME, 50, true, {"7F 15 50"}},
      {"squelch, remote", ChangeKind::SET_SQUELCH, 99, true, {"7F 17 99"}},
      {"volume, local", ChangeKind::SET_VOLUME, 50, false, {"7F 13 01", "7F 15 50", "7F 17 07"}},
      {"squelch, local", ChangeKind::SET_SQUELCH, 0, false, {"7F 13 01", "7F 15 42", "7F 17 00"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Receiver r;
    std::strcpy(volume_setting, "42");
    std::strcpy(squelch_setting, "07");
    volume_squelch_control_status = c.remote;
    EXPECT_EQ(perform({c.kind, c.level}), RPRT_OK);
    EXPECT_EQ(r.sent(), c.frames);
  }
  Receiver refused(Reply::REFUSE);
  EXPECT_EQ(perform({ChangeKind::SET_VOLUME, 50}), RPRT_REFUSED);
  EXPECT_EQ(refused.sent(), Frames(4, "7F 13 01"));  // no level written without the control
}

TEST(RigctlPerform, TheViewIsTheSharedStateAsThePanelShowsIt) {
  test::reset_all();
  n_frequency = 146520000;
  mode = MODE_WFM;
  squelch_status = 16;
  std::strcpy(signal, "85");
  std::strcpy(volume_setting, "7:");  // an invalid read counts its leading digit, as the keys count it
  std::strcpy(squelch_setting, "");
  volume_squelch_control_status = 1;
  speaker_control = 2;
  tape_control = 1;
  scan_mode = 64;
  cellular_capable = 1;
  device = DEVICE_EMULATION;
  std::memcpy(firmver, "2.4", 4);
  DtmfLog log{};
  View v;
  fill_view(v, test::reading(), Phase::ANSWERING, &log);
  EXPECT_TRUE(v.answering());
  EXPECT_EQ(v.known, KNOWN_ALL) << "a pass's reading holds everything";
  EXPECT_EQ(v.frequency, 146520000);
  EXPECT_EQ(v.mode, MODE_WFM);
  EXPECT_TRUE(v.squelch_open);
  EXPECT_EQ(v.signal, 85);
  EXPECT_EQ(v.volume, 7);
  EXPECT_EQ(v.squelch, 0);
  EXPECT_TRUE(v.remote_levels && v.speaker_on && v.tape_on && v.scanning && v.cellular);
  EXPECT_EQ(v.device, DEVICE_EMULATION);
  EXPECT_STREQ(v.firmware, "2.4");
  EXPECT_EQ(v.dtmf, &log);

  squelch_status = 0;  // the last reading stays in its text, but counts no more
  fill_view(v, test::reading(), Phase::LOST, nullptr);
  EXPECT_FALSE(v.answering());
  EXPECT_FALSE(v.squelch_open);
  EXPECT_LT(v.signal, 0);
}

// The decoders' texts as Hamlib's numbers: a tone in tenths of hertz, a
// DCS code as the number it is; none read is 0.
TEST(RigctlPerform, TheViewHoldsTheDecodedToneAndCode) {
  test::reset_all();
  squelch_status = 16;
  ctcss_active = 1;
  nrz_active = 1;
  nrz_mode = NRZ_DCS;
  std::strcpy(ctcss, "114.8");
  std::strcpy(dcs, "023");
  View v;
  fill_view(v, test::reading(), Phase::ANSWERING, nullptr);
  EXPECT_EQ(v.ctcss, 1148);
  EXPECT_EQ(v.dcs, 23);
  std::strcpy(ctcss, "67.0");
  fill_view(v, test::reading(), Phase::ANSWERING, nullptr);
  EXPECT_EQ(v.ctcss, 670);
  ctcss_active = 0;
  nrz_active = 0;
  fill_view(v, test::reading(), Phase::ANSWERING, nullptr);
  EXPECT_EQ(v.ctcss, 0) << "no tone on the channel";
  EXPECT_EQ(v.dcs, 0);
}

// The start-up reads the frequency, the mode, the status and the identity,
// but no signal, levels or decoders: a view of its reading knows no more,
// and no frequency at all when the start-up could not read one.
TEST(RigctlPerform, AStartUpReadingKnowsWhatTheStartUpRead) {
  test::reset_all();
  n_frequency = 146520000;
  mode = MODE_NFM;
  PassReading r;
  take_start_up_reading(r, 146520000);
  View v;
  fill_view(v, r, Phase::STARTING, nullptr);
  EXPECT_EQ(v.known, KNOWN_FREQUENCY | KNOWN_MODE | KNOWN_STATE | KNOWN_IDENTITY);
  take_start_up_reading(r, 0);
  fill_view(v, r, Phase::STARTING, nullptr);
  EXPECT_EQ(v.known & KNOWN_FREQUENCY, 0);
  fill_view(v, r, Phase::FINDING, nullptr);
  EXPECT_EQ(v.known, 0) << "nothing is known before the receiver is found";
}

// Inside a pass the receiver's switches and levels were read before the
// change: what an earlier change of the same pass set is what the next
// one goes by, until a pass that began after them has read them back.
TEST(RigctlPerform, ChangesInsideAPassGoByWhatTheEarlierOnesSet) {
  Receiver r;
  tape_control = 0;
  speaker_control = 2;
  volume_squelch_control_status = 0;
  std::strcpy(volume_setting, "30");
  std::strcpy(squelch_setting, "10");
  EXPECT_EQ(perform({ChangeKind::SET_TAPE, 1}, true), RPRT_OK);
  EXPECT_EQ(perform({ChangeKind::SET_TAPE, 0}, true), RPRT_OK);
  EXPECT_EQ(perform({ChangeKind::SET_MUTE, 1}, true), RPRT_OK);
  EXPECT_EQ(perform({ChangeKind::SET_MUTE, 0}, true), RPRT_OK);
  EXPECT_EQ(perform({ChangeKind::SET_VOLUME, 50}, true), RPRT_OK);
  EXPECT_EQ(perform({ChangeKind::SET_SQUELCH, 20}, true), RPRT_OK);
  EXPECT_EQ(r.sent(),
            (Frames{"7F 03", "7F 04", "7F 0B", "7F 0A", "7F 13 01", "7F 15 50", "7F 17 10", "7F 17 20"}))
      << "tape closed and opened, speaker off and on, the levels taken over once, the volume kept";
  pass_read_back();  // the pass the changes ran in: it read the status before them
  EXPECT_EQ(perform({ChangeKind::SET_TAPE, 0}), RPRT_OK);
  EXPECT_EQ(r.sent().size(), 8u) << "still known open";
  tape_control = 1;  // a pass after them reads the relay closed
  pass_read_back();
  EXPECT_EQ(perform({ChangeKind::SET_TAPE, 1}), RPRT_OK);
  EXPECT_EQ(r.sent().size(), 8u) << "the shared state holds again: closed already";
}

// Each digit a pass collected (its reading's) is counted once; a pass
// without one counts nothing, and the ring keeps the latest DTMF_KEPT.
TEST(RigctlPerform, TheDtmfLogCountsEachDigitThePassCollects) {
  DtmfLog log{};
  dtmf_log_pass(log, 0);
  EXPECT_EQ(log.heard, 0u);  // nothing heard, nothing counted
  dtmf_log_pass(log, '1');
  dtmf_log_pass(log, '#');
  dtmf_log_pass(log, 0);
  ASSERT_EQ(log.heard, 2u);
  EXPECT_EQ(log.digits[0], '1');
  EXPECT_EQ(log.digits[1], '#');
  for (int i = 0; i < DTMF_KEPT; ++i) dtmf_log_pass(log, '5');
  dtmf_log_pass(log, '7');
  EXPECT_EQ(log.heard, 3u + DTMF_KEPT);
  EXPECT_EQ(log.digits[(2 + DTMF_KEPT) % DTMF_KEPT], '7');
  EXPECT_EQ(log.digits[(1 + DTMF_KEPT) % DTMF_KEPT], '5') << "the oldest gave way";
}

}  // namespace
}  // namespace qvx::rigctl
