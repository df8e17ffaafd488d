// One exchange: frame completion, transmission, the exchange window, the
// order of the poll steps and the status line drawn while it runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>

#include "link/link.h"
#include "platform/platform.h"
#include "tests/unit/support.h"

namespace qvx {
namespace {

using test::Bytes;

using test::concat;

// Nothing to send; the line delivers `incoming` one byte per poll.
int receive(int want, const Bytes& incoming) {
  // With the marker in the first cell the transmit step finds the frame already at its end, so no
  // byte goes out.
  command[0] = END_MARKER;
  expected = want;
  fake::reply(incoming);
  return comm_loop();
}

// The request `body` to `destination` goes out while the line delivers
// `incoming`.
int request(uint8_t destination, const Bytes& body, int want, const Bytes& incoming) {
  test::put_command(destination, body);
  expected = want;
  fake::reply(incoming);
  return comm_loop();
}

// The buffer keeps bytes of earlier frames behind the current one, so the caller has to say how
// many count, usually rxhp.
std::string response_hex(int n) { return test::hex(Bytes(response, response + n)); }

// Lengths leave out the preamble and include the closing FD: an acknowledgement E0 80 FB FD has
// length 4, a data reply E0 80 7F 14 42 FD has 6. A refusal completes at length 4 whatever length
// is awaited; other frames have to match it.
TEST(LinkExchange, CompletionRule) {
  struct Case {
    const char* what;
    int expected;
    Bytes incoming;
    int result;
    int rxhp;  // on completion
    const char* held;
  };
  const Bytes fb = test::ack();
  const Case cases[] = {
      {"acknowledgement", 4, fb, RC_FRAME_OK, 4, "E0 80 FB FD"},
      {"refusal as a short reply", 4, test::nak(), RC_FRAME_OK, 4, "E0 80 FA FD"},
      {"noise and a repeated preamble", 4, concat({{0x12, 0xFD, 0xFE, 0x33, 0xFE}, fb}), RC_FRAME_OK, 4,
       "E0 80 FB FD"},
      {"echo of the request, then the reply", 4, concat({{0xFE, 0xFE, 0x80, 0xE0, 0x7F, 0x0A, 0xFD}, fb}),
       RC_FRAME_OK, 4, "E0 80 FB FD"},
      {"data reply of the awaited length", 6, test::reply_frame({0x7F, 0x14, 0x42}), RC_FRAME_OK, 6,
       "E0 80 7F 14 42 FD"},
      {"refusal ends a data reply early", 10, test::nak(), RC_FRAME_OK, 4, "E0 80 FA FD AA AA AA AA AA AA"},
      {"echo of the awaited length", 5, {0xFE, 0xFE, 0x80, 0xE0, 0x04, 0xFD}, RC_TIMEOUT, 0, ""},
      {"addressed elsewhere", 4, {0xFE, 0xFE, 0xE1, 0x80, 0xFB, 0xFD}, RC_TIMEOUT, 0, ""},
      {"six bytes ending FA FD while a short reply is awaited", 4, test::reply_frame({0x7F, 0xFA}),
       RC_TIMEOUT, 0, ""},
      {"FD at another length, no FA before it", 6, test::reply_frame({0x7F}), RC_TIMEOUT, 0, ""},
      {"FD too late", 4, test::reply_frame({0xFB, 0x00}), RC_TIMEOUT, 0, ""},
      {"nothing at all", 4, {}, RC_TIMEOUT, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::reset_all();
    // The filler shows which cells the exchange wrote. The row with an early refusal compares ten
    // bytes though rxhp is 4: the six AA behind FD prove that the rest of the buffer is neither
    // cleared nor written.
    std::memset(response, 0xAA, sizeof response);  // bytes of earlier frames
    // The volume read: the data reply above repeats its command bytes.
    EXPECT_EQ(request(0x80, {0x7F, 0x14}, c.expected, c.incoming), c.result);
    // After a time-out the buffer may hold part of a rejected frame, so rxhp and the bytes are
    // compared for completed exchanges only.
    if (c.result == RC_FRAME_OK) {
      EXPECT_EQ(rxhp, c.rxhp);
      // Each byte takes two digits and a blank, except that the last has no blank: "E0 80 FB FD"
      // is 11 characters, and (11 + 1) / 3 gives 4 bytes.
      EXPECT_EQ(response_hex(static_cast<int>(std::strlen(c.held) + 1) / 3), c.held);
    }
  }
}

// A data reply answers the request only when it repeats its command bytes:
// the first byte, and the sub-command after 7F and 15. Whatever else stands
// on the line (a second copy of the last reply, the reply to an earlier
// request) is passed over like a frame for another device.
TEST(LinkExchange, DataReplyMustRepeatTheCommandBytes) {
  struct Case {
    const char* what;
    uint8_t destination;
    Bytes body;  // of the request
    int expected;
    Bytes incoming;
    int result;
    const char* held;  // on completion
  };
  // The frames are paired so that length cannot tell them apart. Squelch and volume replies are
  // both 6 long and differ in the sub-command, 16 against 14; status and frequency replies are
  // both 9 long and differ in the first command byte, 7F against 03.
  const Bytes squelch_05 = test::reply_frame({0x7F, 0x16, 0x05});
  const Bytes volume_37 = test::reply_frame({0x7F, 0x14, 0x37});
  const Bytes status = test::reply_frame({0x7F, 0x05, 0x00, 0x02, 0x00, 0x00});
  const Bytes frequency = test::reply_frame({0x03, 0x00, 0x00, 0x52, 0x46, 0x01});
  const Case cases[] = {
      {"the reply itself", 0x80, {0x7F, 0x16}, 6, squelch_05, RC_FRAME_OK, "E0 80 7F 16 05 FD"},
      {"a second copy of the status reply before the frequency reply",
       0x80,
       {0x03},
       9,
       concat({status, frequency}),
       RC_FRAME_OK,
       "E0 80 03 00 00 52 46 01 FD"},
      {"the reply to the request before, and nothing else", 0x80, {0x7F, 0x16}, 6, volume_37, RC_TIMEOUT, ""},
      {"another sub-command of the same group first",
       0x80,
       {0x7F, 0x16},
       6,
       concat({volume_37, squelch_05}),
       RC_FRAME_OK,
       "E0 80 7F 16 05 FD"},
      {"another single-byte command of the same length first",
       0x80,
       {0x04},
       5,
       concat({test::reply_frame({0x03, 0x02}), test::reply_frame({0x04, 0x05})}),
       RC_FRAME_OK,
       "E0 80 04 05 FD"},
      {"a level read of the same length, another command group",
       0x80,
       {0x15, 0x02},
       7,
       concat({test::reply_frame({0x7F, 0x06, 0x08, 0x85}), test::reply_frame({0x15, 0x02, 0x00, 0x85})}),
       RC_FRAME_OK,
       "E0 80 15 02 00 85 FD"},
      {"the channel byte of a memory read is data, not repeated",
       0x80,
       {0x7F, 0x19, 0x00},
       13,
       test::reply_frame({0x7F, 0x19, 0x00, 0x00, 0x52, 0x46, 0x01, 0x00, 0x05, 0x00}),
       RC_FRAME_OK,
       "E0 80 7F 19 00 00 52 46 01 00 05 00 FD"},
      {"a refusal after another command's reply",
       0x80,
       {0x7F, 0x16},
       6,
       concat({volume_37, test::nak()}),
       RC_FRAME_OK,
       "E0 80 FA FD"},
      {"an acknowledgement after a data reply",
       0x80,
       {0x7F, 0x17, 0x06},
       4,
       concat({squelch_05, test::ack()}),
       RC_FRAME_OK,
       "E0 80 FB FD"},
      {"a stale acknowledgement while data is awaited",
       0x80,
       {0x7F, 0x16},
       6,
       concat({test::ack(), squelch_05}),
       RC_FRAME_OK,
       "E0 80 7F 16 05 FD"},
      {"the echo of the request, then the reply",
       0x80,
       {0x7F, 0x16},
       6,
       concat({{0xFE, 0xFE, 0x80, 0xE0, 0x7F, 0x16, 0xFD}, squelch_05}),
       RC_FRAME_OK,
       "E0 80 7F 16 05 FD"},
      {"the accessory answers from its own address",
       0x90,
       {0x7F, 0x09},
       10,
       {0xFE, 0xFE, 0xE0, 0x90, 0x7F, 0x09, 'T', 'L', 'Y', 0x11, 0x00, 0xFD},
       RC_FRAME_OK,
       "E0 90 7F 09 54 4C 59 11 00 FD"},
      {"a receiver at another address",
       0x80,
       {0x7F, 0x16},
       6,
       {0xFE, 0xFE, 0xE0, 0x81, 0x7F, 0x16, 0x05, 0xFD},
       RC_FRAME_OK,
       "E0 81 7F 16 05 FD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::reset_all();
    EXPECT_EQ(request(c.destination, c.body, c.expected, c.incoming), c.result);
    if (c.result == RC_FRAME_OK) {
      // Taking rxhp as the length also checks that the passed-over frames left nothing in front of
      // or behind the accepted one.
      EXPECT_EQ(response_hex(rxhp), c.held);
    }
  }
}

// Calls get_byte() directly on a buffer filled by hand. Completion is judged from the bytes held
// and rxhp, not from the arrival of a byte, so a repeated call gives the same result and consumes
// nothing.
TEST(LinkExchange, CompletionHoldsOnPollsWithoutNewBytes) {
  test::reset_all();
  expected = 4;
  const uint8_t done[] = {0xE0, 0x80, 0xFB, 0xFD};
  std::memcpy(response, done, sizeof done);
  rxhp = 4;
  EXPECT_EQ(get_byte(), RC_FRAME_OK);
  EXPECT_EQ(get_byte(), RC_FRAME_OK);
  EXPECT_EQ(rxhp, 4);
}

// What the line brought after a complete reply waits when the next
// request is about to go out: it is dropped unread then, counted apart and
// as heard, and the request's own reply answers it. What comes after the
// request is the exchange's, as ever.
TEST(LinkExchange, WhatWaitsBeforeARequestIsDroppedAndCounted) {
  test::ResetLine line;
  // After the acknowledgement a stray byte and a status reply of earlier.
  const Bytes stale = test::reply_frame({0x7F, 0x05, 0x11, 0x62, 0x00, 0x01});
  const Bytes status = test::reply_frame({0x7F, 0x05, 0x00, 0x02, 0x00, 0x00});
  line.rx.then(concat({test::ack(), {0x33}, stale}));
  line.rx.then(status);
  test::put_command(0x80, {0x7F, 0x0A});
  expected = 4;
  ASSERT_EQ(comm_loop(), RC_FRAME_OK);
  EXPECT_EQ(input_bytes_dropped(), 0u);
  EXPECT_EQ(fake::rx_pending(), 1 + static_cast<int>(stale.size()));

  test::put_command(0x80, {0x7F, 0x05});
  expected = 9;
  ASSERT_EQ(comm_loop(), RC_FRAME_OK);
  EXPECT_EQ(response_hex(9), "E0 80 7F 05 00 02 00 00 FD");
  EXPECT_EQ(input_bytes_dropped(), 1 + stale.size());
  EXPECT_EQ(fake::rx_pending(), 0);
  EXPECT_EQ(serial_bytes_heard(), test::ack().size() + 1 + stale.size() + status.size());
  EXPECT_EQ(line.rx.requests().size(), 2u);
}

TEST(LinkExchange, OverlongFrameStaysInTheBufferAndNeverCompletes) {
  test::reset_all();
  // 257 bytes after the preamble: the FD would land beyond the buffer.
  Bytes longer = {0xFE, 0xFE, 0xE0};
  for (int i = 0; i < 253; ++i) longer.push_back(0x01);
  // FA lands in cell 254 and the 01 after it in 255, the last one. Were the surplus FD written
  // over that last cell instead of dropped, the buffer would end in FA FD and pass for a refusal.
  longer.push_back(0xFA);
  longer.push_back(0x01);
  longer.push_back(0xFD);
  EXPECT_EQ(receive(10, longer), RC_TIMEOUT);
  EXPECT_EQ(rxhp, FRAME_BUFFER);
  EXPECT_EQ(response[FRAME_BUFFER - 1], 0x01);

  // The same frame one byte shorter fits and completes on its refusal.
  test::reset_all();
  Bytes fits(longer.begin(), longer.end());
  // Removes the 01 between FA and FD. What remains after the preamble is 1 + 253 + 2 = 256 bytes,
  // exactly FRAME_BUFFER, so a full buffer must still be able to complete.
  fits.erase(fits.end() - 2);
  EXPECT_EQ(receive(10, fits), RC_FRAME_OK);
  EXPECT_EQ(rxhp, FRAME_BUFFER);
}

TEST(LinkExchange, PreambleAfterAnOverlongFrameStartsOver) {
  test::reset_all();
  // E0 and 300 more bytes overfill the 256 cells, so the write position stands at the end when the
  // acknowledgement arrives. Its preamble has to bring that position back to zero, or the reply
  // would be dropped with the rest.
  Bytes in = {0xFE, 0xE0};
  for (int i = 0; i < 300; ++i) in.push_back(0x01);
  for (uint8_t b : test::ack()) in.push_back(b);
  EXPECT_EQ(receive(4, in), RC_FRAME_OK);
  EXPECT_EQ(response_hex(4), "E0 80 FB FD");
}

TEST(LinkExchange, TransmitsUpToTheMarkerOnly) {
  test::reset_all();
  test::put_command(0x80, {0x7F, 0x0A});
  command[8] = 0x55;  // stale bytes behind the marker
  command[9] = 0xFD;
  expected = 4;
  EXPECT_EQ(comm_loop(), RC_TIMEOUT);
  EXPECT_EQ(test::hex(fake::transmitted()), "FE FE 80 E0 7F 0A FD");
  // The seven frame bytes fill cells 0 to 6 and the marker stands in cell 7; it is neither sent
  // nor counted.
  EXPECT_EQ(txtp, 7);
}

TEST(LinkExchange, CommandWithoutMarkerEndsInsideTheBuffer) {
  test::reset_all();
  // Overwrites the marker too, so only the buffer's size can stop the transmission. It stops one
  // byte short, because the last cell is left for a marker.
  std::memset(command, 0x01, sizeof command);
  expected = 4;
  EXPECT_EQ(comm_loop(), RC_TIMEOUT);
  EXPECT_EQ(fake::transmitted().size(), static_cast<size_t>(FRAME_BUFFER - 1));
  EXPECT_EQ(txtp, FRAME_BUFFER - 1);
}

TEST(LinkExchange, EachExchangeSendsTheWholeFrameAgain) {
  test::ResetLine line;
  // The command is set up once for both exchanges: comm_loop() has to leave it intact and begin
  // again at its first byte.
  test::put_command(0x80, {0x7F, 0x05});
  expected = 9;
  EXPECT_EQ(comm_loop(), RC_TIMEOUT);
  EXPECT_EQ(comm_loop(), RC_TIMEOUT);
  EXPECT_EQ(line.rx.request_hex(), (std::vector<std::string>{"80 E0 7F 05", "80 E0 7F 05"}));
}

TEST(LinkExchange, TimesOutAtFourTicksNotAtThree) {
  struct Case {
    int32_t elapsed;
    int result;
  };
  const Case cases[] = {{0, 0}, {3, 0}, {4, RC_TIMEOUT}, {100, RC_TIMEOUT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsed);
    test::reset_all();
    // The start is set by hand because comm_timer() is called without comm_loop(), which would
    // otherwise take it from the clock.
    timer_start = 5000;
    fake::set_ticks(5000 + c.elapsed);
    EXPECT_EQ(comm_timer(), c.result);
    EXPECT_EQ(timer_stop, 5000 + c.elapsed);
  }
}

TEST(LinkExchange, SilentExchangeWaitsOutThreeTicksAndEndsAtTheFourth) {
  test::reset_all();
  // Stops the polls from moving the clock, so the window ends exactly when the callback sets the
  // tick.
  fake::set_poll_us(0);
  fake::set_ticks(1000);
  int polls = 0;
  fake::on_poll([&] {
    ++polls;
    if (polls == 500) fake::set_ticks(1003);
    if (polls == 1000) fake::set_ticks(1004);
  });
  EXPECT_EQ(receive(4, {}), RC_TIMEOUT);
  EXPECT_GE(polls, 1000);
  // The small margin allows for status reads still made in the turn in which the tick changes.
  EXPECT_LE(polls, 1002);
  EXPECT_EQ(timer_start, 1000);
  EXPECT_EQ(timer_stop, 1004);
}

// The poll steps in order: spinner, key, transmit, receive, time-out test.
TEST(LinkExchange, PollOrder) {
  test::reset_all();
  fake::set_poll_us(0);
  fake::push_char('w');
  test::put_command(0x80, {0x7F, 0x0A});
  expected = 4;
  fake::reply(test::ack());
  int reads = 0;
  bool jumped = false;
  // The callback runs at each serial status read, and each poll reads the status first in its
  // transmit step and then in its receive step. What has happened by a given read therefore shows
  // the order of the steps.
  fake::on_poll([&] {
    ++reads;
    if (reads == 1) {  // transmit step of the first poll
      EXPECT_EQ(screen_cell(3, 24).ch, '\\');
      // The key is already in the program's queue, so the keyboard was scanned before this step.
      EXPECT_EQ(read_kb(), 'w');
      EXPECT_TRUE(fake::transmitted().empty());
    }
    if (reads == 2) {  // receive step of the first poll
      EXPECT_EQ(fake::transmitted().size(), 1u);
    }
    // The window runs out in the poll that takes the last byte: the
    // complete reply still counts.
    if (fake::rx_pending() == 1 && !jumped) {
      jumped = true;
      // Ten ticks are well past the window of four, so if the time-out were tested before the last
      // byte is received, the exchange would end in RC_TIMEOUT.
      fake::set_ticks(clock() + 10);
    }
  });
  EXPECT_EQ(comm_loop(), RC_FRAME_OK);
  // Guards against a pass in which the clock was not moved at all.
  EXPECT_TRUE(jumped);
}

TEST(LinkStatusLine, SpinnerTurnsInLightRedAndLeavesWhite) {
  test::reset_all();
  const char phases[] = "\\|/-\\|";
  for (int i = 0; phases[i]; ++i) {
    update_spinner();
    EXPECT_EQ(screen_cell(3, 24).ch, phases[i]) << i;
    EXPECT_EQ(screen_fg(3, 24), 12);
  }
  // The position is kept modulo four: six updates leave 6 % 4 = 2, the phase to be drawn next.
  EXPECT_EQ(spinner, 2);
  // The x lands in column 4, directly behind the spinner, and takes whatever colour
  // update_spinner() left set.
  cprintf("x");
  EXPECT_EQ(screen_fg(4, 24), 15);
}

TEST(LinkStatusLine, SpinnerPhaseCarriesAcrossExchanges) {
  test::reset_all();
  std::string seen;
  fake::on_poll([&] {
    char c = static_cast<char>(screen_cell(3, 24).ch);
    if (seen.empty() || seen.back() != c) seen.push_back(c);
  });
  EXPECT_EQ(receive(4, test::ack()), RC_FRAME_OK);  // six polls
  std::string first = seen;
  EXPECT_EQ(first, "\\|/-\\|");
  EXPECT_EQ(receive(4, {}), RC_TIMEOUT);
  const std::string cycle = "\\|/-";
  ASSERT_GT(seen.size(), 20u);
  for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], cycle[i % 4]) << i;
  // A step per poll, and one for the window the timed-out exchange waited
  // through.
  EXPECT_EQ(spinner, static_cast<int>((seen.size() + 1) % 4));
  EXPECT_EQ(screen_cell(3, 24).ch, cycle[seen.size() % 4]);
}

// A search attempt on a silent line makes the same number of polls every
// time (the request's seven bytes, then the wait): the window's step moves
// the phase shown after each attempt on.
TEST(LinkStatusLine, SpinnerMovesFromOneSilentAttemptToTheNext) {
  test::reset_all();
  std::string after;
  for (int attempt = 0; attempt < 4; ++attempt) {
    EXPECT_EQ(receive(10, {}), RC_TIMEOUT);
    after.push_back(static_cast<char>(screen_cell(3, 24).ch));
  }
  EXPECT_EQ(std::set<char>(after.begin(), after.end()).size(), 4u) << after;
}

// Local time as UTC for the length of a test.
struct UtcZone {
  UtcZone() : had(std::getenv("TZ") != nullptr), saved(had ? std::getenv("TZ") : "") {
    setenv("TZ", "UTC0", 1);
    // Has the C library take up the changed TZ; the destructor needs the same call after restoring
    // it.
    tzset();
  }
  ~UtcZone() {
    if (had) {
      setenv("TZ", saved.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // Must stay declared before saved: members are initialised in the order of declaration, and the
  // initialiser of saved reads this one. It also tells an unset TZ from an empty one.
  bool had;
  std::string saved;
};

TEST(LinkStatusLine, ClockShowsTheTimeOfDayOncePerExchange) {
  test::reset_all();
  UtcZone utc;
  fake::set_wall_time(86400 * 3 + 13 * 3600 + 5 * 60 + 9);  // Sun Jan  4 13:05:09 1970
  // The brackets stand in columns 69 and 78, the clock in the eight between. That they survive
  // shows the clock writes nothing outside its field.
  gotoxy(69, 24);
  cprintf("[........]");
  textcolor(14);
  EXPECT_EQ(receive(4, test::ack()), RC_FRAME_OK);
  EXPECT_EQ(test::text_at(69, 24, 10), "[13:05:09]");
  EXPECT_EQ(screen_fg(70, 24), 14);  // drawn in the colour of the moment

  // Redrawn only when the next exchange starts.
  fake::set_wall_time(86400 * 3 + 23 * 3600 + 59 * 60 + 58);
  EXPECT_EQ(test::text_at(70, 24, 8), "13:05:09");
  EXPECT_EQ(receive(4, test::ack()), RC_FRAME_OK);
  EXPECT_EQ(test::text_at(70, 24, 8), "23:59:58");
}

}  // namespace
}  // namespace qvx

namespace qvx {
namespace {

// The wait with nothing to send: it ends at its time or at a key, sends
// nothing, serves the exchange's turn hook and drops what comes.
TEST(LinkIdle, WaitsUntilItsTimeOrAKeySendingNothing) {
  test::reset_all();
  base = COM1;
  static int turns = 0;
  turns = 0;
  exchange_turn_hook = [] { ++turns; };
  fake::reply({0xFE, 0xFE, 0xE0, 0x80, 0xFB, 0xFD});  // answers nothing asked
  int64_t until = monotonic_ms() + 30;
  idle_until(until);
  EXPECT_GE(monotonic_ms(), until);
  EXPECT_LT(monotonic_ms(), until + 1) << "no later than the poll after its time";
  EXPECT_TRUE(fake::transmitted().empty());
  EXPECT_GT(turns, 0);
  EXPECT_EQ(fake::rx_pending(), 0) << "what came was read and dropped";
  EXPECT_EQ(fake::wake_at_ms(), until) << "the line's wait is told when to end";

  fake::on_poll([] {
    if (monotonic_ms() >= 5 && !fake::keys_waiting() && kbhp == kbtp) fake::push_char('x');
  });
  int64_t start = monotonic_ms();
  idle_until(start + 1000);
  EXPECT_LT(monotonic_ms(), start + 100) << "a key ends it";
  EXPECT_EQ(read_kb(), 'x');
  fake::on_poll(nullptr);
}

}  // namespace
}  // namespace qvx
