// Every command operation with its request bytes and reply length, run
// through the scenarios of its retry pattern.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/commands.h"
#include "link/link.h"
#include "tests/unit/support.h"

namespace qvx {
namespace {

using test::Bytes;
using test::reply_frame;

// Runs the command operations against scripted replies and checks the result code, the number of
// exchanges, the bytes sent and the link state left behind. The pattern selects the scenarios: the
// rejection of a foreign byte is tried on ACKNOWLEDGED operations, invalid data on VALIDATED ones,
// and PLAIN ones get just the scenarios common to all three. Further tests cover a link already
// lost, a surplus acknowledgement and the address byte. The operations work through globals such
// as expected, count and address, so each run builds a new test::ResetLine before it sets up
// replies or changes a global.
enum Pattern { ACKNOWLEDGED, VALIDATED, PLAIN };

struct Operation {
  const char* name;
  // A plain function pointer without arguments; operations that take a value are wrapped in a
  // lambda that captures nothing and fixes the value.
  int (*run)();
  Pattern pattern;
  const char* request;  // without preamble and FD
  // Reply length, three more than the bytes given to reply_frame: 7 for the four of
  // Read_signal_strength.
  int expected;
  Bytes good;
  int success;
  // Empty for the other patterns, so a scenario that uses INVALID must be marked validated_only.
  Bytes invalid;  // validated reads: data that fail the test
};

// The table is built on the first call and then shared. As a namespace-level object it would call
// the helpers of another source file during static initialization, whose order across files is not
// fixed.
const std::vector<Operation>& operations() {
  // Numbers travel as two decimal digits to a byte. Write_frequency sends the lowest pair first:
  // 146,520,000 padded to 0146520000 becomes 00 00 52 46 01. The invalid replies to the level,
  // CTCSS, DCS and LTR reads each contain a nibble above 9, such as 7A, while the one for signal
  // strength has a 2 in its hundreds byte.
  static const std::vector<Operation> ops = {
      {"Enable_speaker_audio", Enable_speaker_audio, ACKNOWLEDGED, "80 E0 7F 0A", 4, test::ack(), RC_ACK, {}},
      {"Disable_speaker_audio",
       Disable_speaker_audio,
       ACKNOWLEDGED,
       "80 E0 7F 0B",
       4,
       test::ack(),
       RC_ACK,
       {}},
      {"Enable_remote_volume_squelch",
       Enable_remote_volume_squelch,
       ACKNOWLEDGED,
       "80 E0 7F 13 01",
       4,
       test::ack(),
       RC_ACK,
       {}},
      {"Enable_local_volume_squelch",
       Enable_local_volume_squelch,
       ACKNOWLEDGED,
       "80 E0 7F 13 00",
       4,
       test::ack(),
       RC_ACK,
       {}},
      {"Enable_DCS_mode", Enable_DCS_mode, ACKNOWLEDGED, "80 E0 7F 11 00", 4, test::ack(), RC_ACK, {}},
      {"Enable_LTR_mode", Enable_LTR_mode, ACKNOWLEDGED, "80 E0 7F 11 01", 4, test::ack(), RC_ACK, {}},
      {"Enable_AM_mode", Enable_AM_mode, ACKNOWLEDGED, "80 E0 06 02", 4, test::ack(), RC_ACK, {}},
      {"Enable_NFM_mode", Enable_NFM_mode, ACKNOWLEDGED, "80 E0 06 05", 4, test::ack(), RC_ACK, {}},
      {"Enable_WFM_mode", Enable_WFM_mode, ACKNOWLEDGED, "80 E0 06 06", 4, test::ack(), RC_ACK, {}},
      {"Enable_scan_mode", Enable_scan_mode, ACKNOWLEDGED, "80 E0 7F 18 01", 4, test::ack(), RC_ACK, {}},
      {"Disable_scan_mode", Disable_scan_mode, ACKNOWLEDGED, "80 E0 7F 18 00", 4, test::ack(), RC_ACK, {}},
      {"Store_operating_parameters",
       Store_operating_parameters,
       ACKNOWLEDGED,
       "80 E0 7F D3",
       4,
       test::ack(),
       RC_ACK,
       {}},
      {"Enable_tape_recorder", Enable_tape_recorder, ACKNOWLEDGED, "80 E0 7F 03", 4, test::ack(), RC_ACK, {}},
      {"Disable_tape_recorder",
       Disable_tape_recorder,
       ACKNOWLEDGED,
       "80 E0 7F 04",
       4,
       test::ack(),
       RC_ACK,
       {}},
      {"Write_frequency",
       [] { return Write_frequency(146'520'000); },
       ACKNOWLEDGED,
       "80 E0 05 00 00 52 46 01",
       4,
       test::ack(),
       RC_ACK,
       {}},
      {"Write_volume",
       [] { return Write_volume(7); },
       ACKNOWLEDGED,
       "80 E0 7F 15 07",
       4,
       test::ack(),
       RC_ACK,
       {}},
      {"Write_squelch",
       [] { return Write_squelch(99); },
       ACKNOWLEDGED,
       "80 E0 7F 17 99",
       4,
       test::ack(),
       RC_ACK,
       {}},
      {"Read_signal_strength", Read_signal_strength, VALIDATED, "80 E0 15 02", 7,
       reply_frame({0x15, 0x02, 0x00, 0x85}), RC_FRAME_OK, reply_frame({0x15, 0x02, 0x02, 0x00})},
      {"Read_volume_setting", Read_volume_setting, VALIDATED, "80 E0 7F 14", 6,
       reply_frame({0x7F, 0x14, 0x42}), RC_FRAME_OK, reply_frame({0x7F, 0x14, 0x7A})},
      {"Read_squelch_setting", Read_squelch_setting, VALIDATED, "80 E0 7F 16", 6,
       reply_frame({0x7F, 0x16, 0x05}), RC_FRAME_OK, reply_frame({0x7F, 0x16, 0xA0})},
      {"Read_CTCSS", Read_CTCSS, VALIDATED, "80 E0 7F 06", 7, reply_frame({0x7F, 0x06, 0x06, 0x70}),
       RC_FRAME_OK, reply_frame({0x7F, 0x06, 0x0A, 0x00})},
      {"Read_DCS", Read_DCS, VALIDATED, "80 E0 7F 07", 7, reply_frame({0x7F, 0x07, 0x00, 0x23}), RC_FRAME_OK,
       reply_frame({0x7F, 0x07, 0x00, 0x2A})},
      {"Read_LTR_data", Read_LTR_data, VALIDATED, "80 E0 7F 12", 11,
       reply_frame({0x7F, 0x12, 0x03, 0x12, 0x05, 0x00, 0x23, 0x11}), RC_FRAME_OK,
       reply_frame({0x7F, 0x12, 0x03, 0x12, 0x05, 0x00, 0x23, 0x1B})},
      {"Read_status",
       Read_status,
       PLAIN,
       "80 E0 7F 05",
       9,
       reply_frame({0x7F, 0x05, 0x11, 0x62, 0x00, 0x01}),
       0,
       {}},
      {"Read_memory",
       [] { return Read_memory(0); },
       PLAIN,
       "80 E0 7F 19 00",
       13,
       reply_frame({0x7F, 0x19, 0x00, 0x00, 0x52, 0x46, 0x01, 0x00, 0x00, 0x00}),
       RC_FRAME_OK,
       {}},
      {"Read_mode", Read_mode, PLAIN, "80 E0 04", 5, reply_frame({0x04, 0x05}), RC_FRAME_OK, {}},
  };
  return ops;
}

// One entry answers one request. SILENT lets a request pass unanswered, which is needed when a
// later entry must still follow.
enum Reply { GOOD, INVALID, NAK, OTHER, SILENT };
// Has to differ from the result codes named in SCENARIOS, because a match makes the test expect
// op.success instead.
constexpr int SUCCESS = -1;  // the operation's own success code

struct Scenario {
  const char* what;
  std::vector<Reply> script;  // then silence
  int result;
  // Requests sent in all, repeats after refusals and after time-outs included.
  size_t exchanges;
  bool acknowledged_only;
  bool validated_only;
};

// An operation has four attempts, and an attempt sends up to five times while nothing comes back.
// One refusal followed by silence is therefore 1 + 5 requests and a time-out; three refusals, four
// silences and a good reply are 3 + 5 = 8 requests and a success. The GOOD behind four failures is
// bait: a fifth attempt would take it and change both result and count.
const Scenario SCENARIOS[] = {
    {"accepted at once", {GOOD}, SUCCESS, 1, false, false},
    {"refused four times", {NAK, NAK, NAK, NAK, GOOD}, RC_RETRIES_EXHAUSTED, 4, false, false},
    {"accepted on the fourth attempt", {NAK, NAK, NAK, GOOD}, SUCCESS, 4, false, false},
    {"link lost on the second attempt after a refusal", {NAK}, RC_TIMEOUT, 1 + 5, false, false},
    {"time-outs inside an attempt do not use it up",
     {NAK, NAK, NAK, SILENT, SILENT, SILENT, SILENT, GOOD},
     SUCCESS,
     8,
     false,
     false},
    {"any other byte is rejected at once", {OTHER, GOOD}, RC_REJECTED, 1, true, false},
    {"invalid data four times",
     {INVALID, INVALID, INVALID, INVALID, GOOD},
     RC_RETRIES_EXHAUSTED,
     4,
     false,
     true},
    {"refusals and invalid data share one counter",
     {INVALID, NAK, INVALID, NAK, GOOD},
     RC_RETRIES_EXHAUSTED,
     4,
     false,
     true},
    {"valid on the fourth attempt", {INVALID, NAK, INVALID, GOOD}, SUCCESS, 4, false, true},
};

TEST(CommandPatterns, EveryOperationThroughItsScenarios) {
  for (const Operation& op : operations()) {
    for (const Scenario& s : SCENARIOS) {
      // Only an acknowledged command treats a foreign byte as a rejection that ends it at once;
      // the reads are not held to that here.
      if (s.acknowledged_only && op.pattern != ACKNOWLEDGED) continue;
      if (s.validated_only && op.pattern != VALIDATED) continue;
      SCOPED_TRACE(std::string(op.name) + ": " + s.what);
      // Made anew for each pair of operation and scenario, so that replies left unused by one run,
      // such as the bait, cannot answer the next.
      test::ResetLine line;
      for (Reply r : s.script) {
        switch (r) {
          case GOOD:
            line.rx.then(op.good);
            break;
          case INVALID:
            line.rx.then(op.invalid);
            break;
          case NAK:
            line.rx.then(test::nak());
            break;
          case OTHER:
            // A frame of the same length as an acknowledgement, so only its data byte can give it
            // away.
            line.rx.then(reply_frame({0x7F}));
            break;
          case SILENT:
            line.rx.then_silence();
            break;
        }
      }
      EXPECT_EQ(op.run(), s.result == SUCCESS ? op.success : s.result);
      EXPECT_EQ(line.rx.requests().size(), s.exchanges);
      // Repeats must carry the same bytes as the first request.
      for (const std::string& request : line.rx.request_hex()) EXPECT_EQ(request, op.request);
      EXPECT_EQ(expected, op.expected);
      // The time-out count ends at the LINK_LOST mark only when the link is given up. An answer
      // after four silences brings it back to 0.
      EXPECT_EQ(count, s.result == RC_TIMEOUT ? LINK_LOST : 0);
    }
  }
}

TEST(CommandPatterns, LostLinkReturnsAtOnceWithoutAnExchange) {
  for (const Operation& op : operations()) {
    SCOPED_TRACE(op.name);
    test::ResetLine line;
    // A good answer stands ready, so an operation that sent anyway would succeed and fail the
    // check on the result as well.
    line.rx.otherwise([&](const Bytes&) { return op.good; });
    // Set after the line is built and before the call, as the operation looks at it before
    // sending.
    count = LINK_LOST;
    EXPECT_EQ(op.run(), RC_TIMEOUT);
    EXPECT_TRUE(fake::transmitted().empty());
  }
}

// A receiver that sends a reply twice, a refusal among them: the extra
// acknowledgement waits in the input when the next command goes out. It
// carries no command bytes, so only dropping it there keeps it from
// answering that command: a refused command would pass for done, a done
// one be sent again.
TEST(CommandPatterns, AnAcknowledgementLeftOverAnswersNoLaterCommand) {
  struct Case {
    const char* name;
    Bytes first_answer;  // to Enable_WFM_mode, which takes its first frame
    std::vector<Bytes> second_answers;
    int second_result;  // of Enable_tape_recorder
    size_t second_requests;
  };
  const Bytes fb = test::ack(), fa = test::nak();
  // If the surplus frame were taken as an answer, the first row would report RC_ACK for a refused
  // command, and the second would spend its refusal on the new command and send it twice.
  const Case cases[] = {
      {"accepted twice, then refused", test::concat({fb, fb}), {fa, fa, fa, fa}, RC_RETRIES_EXHAUSTED, 4},
      {"accepted, then a stray refusal; then accepted", test::concat({fb, fa}), {fb}, RC_ACK, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ResetLine line;
    // Both frames go out as one answer to the first command, so the second frame is already
    // waiting when the next command starts.
    line.rx.then(c.first_answer);
    for (const Bytes& b : c.second_answers) line.rx.then(b);
    EXPECT_EQ(Enable_WFM_mode(), RC_ACK);
    EXPECT_EQ(Enable_tape_recorder(), c.second_result);
    EXPECT_EQ(line.rx.requests().size(), 1 + c.second_requests);
    // Exactly one frame is discarded. The size of fb serves for both rows, since a refusal is as
    // long as an acknowledgement.
    EXPECT_EQ(input_bytes_dropped(), fb.size());
    // Every scripted answer was used up, so none of the expected refusals went unread.
    EXPECT_EQ(line.rx.left(), 0);
  }
}

TEST(CommandPatterns, RequestUsesTheCurrentAddress) {
  test::ResetLine line;
  line.rx.then(test::ack());
  address = 0x1234;  // only the low byte goes on the wire
  EXPECT_EQ(Enable_speaker_audio(), RC_ACK);
  EXPECT_EQ(line.rx.request_hex(), std::vector<std::string>{"34 E0 7F 0A"});
  // The request text leaves out the end marker, so it is checked in the command buffer itself.
  EXPECT_EQ(command[7], END_MARKER);
}

}  // namespace
}  // namespace qvx
