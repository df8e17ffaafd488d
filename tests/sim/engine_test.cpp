// The simulator on its line, on a test clock: pacing, turnaround, faults on
// the line, control commands and statistics.
#include "sim/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "sim/station_file.h"

namespace qvx::sim {
namespace {

// Ten bit times at 9600 baud, about 1.04 ms; the times expected below are built from it.
constexpr double BYTE = Line::BYTE_TIME_S;

Bytes req(const Bytes& body, uint8_t dst = ADDR_RECEIVER) { return frame(dst, ADDR_CONTROLLER, body); }
Bytes rep(const Bytes& body, uint8_t src = ADDR_RECEIVER) { return frame(ADDR_CONTROLLER, src, body); }
const Bytes STATUS = req({0x7F, 0x05});
// The answer of an idle receiver with no band model: squelch closed, no tone, and only the speaker
// bit set in the second status byte.
const Bytes STATUS_REPLY = rep({0x7F, 0x05, 0x00, 0x02, 0x00, 0x00});

// Drives an engine the way the event loop does: sleep until its next
// wake-up, then take what it has to send.
struct Wire {
  explicit Wire(const EngineConfig& config = {}) : engine(config) {}

  // Hands over the whole burst at the current time; the engine's line spreads the bytes out, one
  // byte time each.
  void send(const Bytes& b) { engine.input(b.data(), b.size(), now); }

  // Steps from one wake-up to the next and takes what the engine has to send at each, so a byte is
  // stamped with the time it left rather than with t. Afterwards the clock stands at t, or where
  // it was if t had already passed.
  void run_until(double t) {
    for (;;) {
      double wake = engine.next_wakeup();
      if (wake > t) break;
      // A wake-up time may already have passed, and the clock must not run back for it.
      now = std::max(now, wake);
      size_t before = sent.size();
      while (auto b = engine.output(now)) sent.push_back({now, *b});
      // A wake-up that sends nothing is fine as long as the next one lies later. If it doesn't,
      // this loop would turn forever, so the test fails and leaves.
      if (sent.size() == before && engine.next_wakeup() <= now) {
        ADD_FAILURE() << "woken at " << now << " with nothing to do: the event loop would spin";
        return;
      }
    }
    now = std::max(now, t);
  }

  Bytes bytes(size_t from = 0) const {
    Bytes b;
    for (size_t i = from; i < sent.size(); ++i) b.push_back(sent[i].byte);
    return b;
  }

  // One request and what comes back within the exchange window.
  Bytes exchange(const Bytes& request, double window = 0.2) {
    // Marks where the answer starts, since sent keeps everything since the Wire was made. The
    // clock moves on by the whole window even if the answer is complete early or never comes.
    size_t from = sent.size();
    send(request);
    run_until(now + window);
    return bytes(from);
  }

  struct Sent {
    double time;
    uint8_t byte;
  };
  Engine engine;
  double now = 0;
  std::vector<Sent> sent;
};

TEST(Line, BytesCrossOneByteTimeApartEachWay) {
  Line line;
  const Bytes burst{1, 2, 3, 4};
  line.receive(burst.data(), burst.size(), 1.0);
  EXPECT_FALSE(line.arrival(1.0 + BYTE * 0.99)) << "the first byte takes ten bit times";
  for (int k = 1; k <= 4; ++k) {
    // Asked long after all four have arrived, the line still hands them out one by one with their
    // own times: 1.0 s plus one to four byte times.
    auto a = line.arrival(2.0);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->byte, k);
    EXPECT_DOUBLE_EQ(a->time, 1.0 + k * BYTE);
  }

  line.send({7, 8}, 0.0);
  int offered = 0;
  // Counts how often the line asks for a filler byte, to show that it asks only when nothing sent
  // is left to go.
  auto filler = [&]() -> std::optional<uint8_t> { return ++offered, uint8_t{9}; };
  EXPECT_FALSE(line.depart(BYTE * 0.99, filler)) << "a byte is through only after ten bit times";
  EXPECT_EQ(line.depart(BYTE, filler), 7);
  EXPECT_FALSE(line.depart(BYTE * 1.99, filler)) << "too soon after the last byte";
  EXPECT_EQ(line.depart(3 * BYTE, filler), 8) << "woken late";
  EXPECT_EQ(offered, 0) << "sent bytes go before any filler";
  EXPECT_EQ(line.depart(3 * BYTE, filler), 9);
  EXPECT_EQ(offered, 1);

  line.send({5, 6}, 3.5 * BYTE);  // behind the filler byte, which holds the line to 4 byte times
  EXPECT_EQ(line.depart(5.2 * BYTE, filler), 5);
  // 5 is due at 5 byte times and 6 at 6. Counted from the late wake-up at 5.2, the 6 would be
  // through only at 6.2 and miss this call.
  EXPECT_EQ(line.depart(6.05 * BYTE, filler), 6) << "paced from the wire's times, not from the late wake-up";
}

TEST(Engine, RepliesAfterTheTurnaroundAtTheLineRate) {
  for (double turnaround : {0.002, 0.010}) {
    EngineConfig config;
    config.turnaround_s = turnaround;
    Wire w(config);
    w.send(STATUS);  // handed over all at once
    w.run_until(0.2);
    ASSERT_EQ(hex(w.bytes()), hex(STATUS_REPLY)) << turnaround;
    const double request_in = STATUS.size() * BYTE;
    // A byte counts as sent once it is through, hence one more byte time after the turnaround.
    // With 2 ms that is 7.292 + 2 + 1.042 = 10.333 ms.
    EXPECT_NEAR(w.sent.front().time, request_in + turnaround + BYTE, 1e-9) << turnaround;
    for (size_t i = 1; i < w.sent.size(); ++i)
      EXPECT_GE(w.sent[i].time - w.sent[i - 1].time, BYTE - 1e-12) << "byte " << i;
    // The 11 bytes of the reply may take no longer than 11 byte times. With the spacing checked
    // above, that leaves no room for gaps between them.
    EXPECT_LT(w.sent.back().time, request_in + turnaround + STATUS_REPLY.size() * BYTE + 1e-9);
  }
}

TEST(Engine, AnswersWhenTheLastRequestByteArrives) {
  Wire w;
  for (uint8_t b : STATUS) {  // the program's bytes trickle in slowly
    w.send({b});
    w.run_until(w.now + 0.005);
  }
  // The seventh and last byte is handed over at 30 ms and is through one byte time later, at 31.04
  // ms; the turnaround counts from there.
  double fd_arrived = 0.005 * (STATUS.size() - 1) + BYTE;
  w.run_until(0.2);
  ASSERT_EQ(w.bytes(), STATUS_REPLY);
  EXPECT_NEAR(w.sent.front().time, fd_arrived + 0.002 + BYTE, 1e-9);
}

TEST(Engine, BackToBackRequestsAreAnsweredInOrder) {
  Wire w;
  Bytes both = STATUS;
  both.insert(both.end(), STATUS.begin(), STATUS.end());
  w.send(both);
  w.run_until(0.2);
  // The second request is complete at 14 byte times, about 14.6 ms, while the first reply runs
  // from about 9.3 to 20.8 ms. Its own reply is the same but for 0x04 in the third status byte.
  Bytes pipelined = rep({0x7F, 0x05, 0x00, 0x02, 0x04, 0x00});
  Bytes expected = STATUS_REPLY;
  expected.insert(expected.end(), pipelined.begin(), pipelined.end());
  EXPECT_EQ(hex(w.bytes()), hex(expected)) << "the second came while the first reply was going out";
}

TEST(Engine, EchoReturnsEveryByteAsItPasses) {
  Wire w;
  ASSERT_EQ(w.engine.control("echo on", 0).text, "ok");
  w.send(STATUS);
  w.run_until(0.2);
  Bytes expected = STATUS;
  expected.insert(expected.end(), STATUS_REPLY.begin(), STATUS_REPLY.end());
  ASSERT_EQ(hex(w.bytes()), hex(expected));
  // Each echoed byte is through at the moment the byte itself is, with no byte time added, and all
  // seven are out before the reply starts.
  for (size_t k = 0; k < STATUS.size(); ++k) EXPECT_NEAR(w.sent[k].time, (k + 1) * BYTE, 1e-9) << k;
}

TEST(Engine, SilenceOnDemand) {
  struct Case {
    const char* command;
    double at;  // seconds after the command
    bool answered;
  } cases[] = {
      {"silent on", 0, false},        {"silent on", 100, false},     {"silent-for 1", 0.5, false},
      {"silent-for 1", 1.5, true},    {"silent-after 2", 1.0, true}, {"silent-after 2", 2.5, false},
      {"silent-after 2", 100, false},
  };
  for (const auto& c : cases) {
    Wire w;
    // Time must have passed before the command, so that a span counted from zero instead of from
    // the command would show: silent-for 1 would be over already at 5 s.
    w.run_until(5.0);
    ASSERT_EQ(w.engine.control(c.command, w.now).text, "ok");
    w.run_until(w.now + c.at);
    EXPECT_EQ(w.exchange(STATUS).empty(), !c.answered) << c.command << " +" << c.at;
  }
  Wire w;
  w.engine.control("silent on", 0);
  EXPECT_TRUE(w.exchange(STATUS).empty());
  w.engine.control("silent off", w.now);
  EXPECT_EQ(w.exchange(STATUS), STATUS_REPLY);
  EXPECT_EQ(w.engine.stats().requests, 2u) << "silence hears the request all the same";
}

// The program's side of the line: every FE restarts the frame; a frame is
// complete when it ends in FD, begins with E0, and has the awaited length or
// is a refusal.
struct ProgramReceiver {
  Bytes response;
  size_t expected = 0;
  // Drops what it has at a preamble and tells whether the frame is complete, preambles left out. A
  // refusal is taken at any awaited length but 4, where an ordinary answer is just as long as a
  // refusal and the length test covers both.
  bool take(uint8_t b) {
    response.push_back(b);
    if (b == PREAMBLE) response.clear();
    size_t n = response.size();
    // n comes first because a preamble has just emptied the response, and the tests after it index
    // into it.
    return n && response[n - 1] == END && response[0] == ADDR_CONTROLLER &&
           (n == expected || (expected != 4 && n >= 2 && response[n - 2] == REFUSE));
  }
};

TEST(Engine, NoiseNeverHidesOrForgesAReply) {
  Wire w;
  ASSERT_EQ(w.engine.control("noise on", 0).text, "ok");
  const struct {
    Bytes request;
    Bytes reply;
  } exchanges[] = {
      {STATUS, STATUS_REPLY}, {req({0x7F, 0x0A}), rep({ACCEPT})}, {req({0x06, 0x03}), rep({REFUSE})}};
  ProgramReceiver program;
  size_t read = 0;
  for (int i = 0; i < 600; ++i) {
    const auto& x = exchanges[i % 3];
    const double start = 0.1 * i;
    w.run_until(start);
    program.response.clear();
    // The program's receiver keeps no preambles, so the awaited length is two short of the frame:
    // 9 for a status reply, 4 for an accept or a refusal.
    program.expected = x.reply.size() - 2;
    w.send(x.request);
    bool complete = false;
    while (!complete && w.now < start + 0.2) {
      // Half a millisecond is less than a byte time, so no more than one byte is new at each look
      // and the wait ends soon after the frame is complete.
      w.run_until(w.now + 0.0005);
      // read runs on across the exchanges, so noise that came after one answer is fed to the
      // program ahead of the next.
      for (; !complete && read < w.sent.size(); ++read) {
        complete = program.take(w.sent[read].byte);
      }
    }
    ASSERT_TRUE(complete) << "exchange " << i << " timed out";
    Bytes expected(x.reply.begin() + 2, x.reply.end());
    ASSERT_EQ(hex(program.response), hex(expected)) << "exchange " << i;
  }
  // The longest reply here has 11 bytes, so more than 12 bytes for each frame out can't come from
  // the replies alone.
  EXPECT_GT(w.engine.stats().tx_bytes, w.engine.stats().frames_out * 12) << "noise was sent";
}

TEST(Engine, NoiseOnASilentLineHasLongRunsWithoutPreamble) {
  Wire w;
  w.engine.control("silent on", 0);
  w.engine.control("noise on", 0);
  w.run_until(60);
  size_t run = 0, longest = 0;
  for (const auto& s : w.sent) {
    EXPECT_NE(s.byte, ADDR_CONTROLLER) << "noise never holds the program's address";
    run = s.byte == PREAMBLE ? 0 : run + 1;
    longest = std::max(longest, run);
  }
  EXPECT_GE(longest, 300u) << "longer than the program's reply buffer";
  // 60 s have room for 57,600 bytes at the line rate; the noise must stay under half of that.
  EXPECT_LT(w.sent.size(), static_cast<size_t>(60 / BYTE / 2)) << "bursts with quiet between";
}

TEST(Engine, HangupLosesWhatWasUnderWay) {
  Wire w;
  w.send(STATUS);
  // Runs until the last request byte is in, about 7.3 ms, so the hangup falls into the 2 ms
  // turnaround.
  w.run_until(STATUS.size() * BYTE);  // request in, reply not yet out
  w.engine.line_down();
  w.run_until(1.0);
  EXPECT_TRUE(w.sent.empty());
  EXPECT_EQ(w.exchange(STATUS), STATUS_REPLY) << "the new line works";
}

TEST(Engine, CountsWhatCrossesTheLine) {
  Wire w;
  for (int i = 0; i < 3; ++i) w.exchange(STATUS);
  w.exchange(req({0x7F, 0x09}, ADDR_TALLYMETER));
  w.exchange(frame(0x70, ADDR_CONTROLLER, {0x03}));  // for nobody here
  w.exchange({0x00, 0x42});                          // no frame at all
  // Received: four requests of 7 bytes, 6 for the frame to 0x70 and 2 stray ones make 36. Sent:
  // three status replies of 11 and the tallymeter's 12 make 45. The frame to 0x70 counts as a
  // frame in but not as a request; the stray bytes count as neither.
  EXPECT_EQ(w.engine.stats_line(),
            "stats status=3 requests=4 rx_bytes=36 tx_bytes=45 frames_in=5 frames_out=4");
  w.engine.control("refuse 7F05 1", w.now);
  w.exchange(STATUS);
  EXPECT_EQ(w.engine.stats().status, 4u) << "a refused status is answered all the same";
}

TEST(Engine, ControlCommandsReachTheReceiver) {
  struct Case {
    std::vector<const char*> commands;
    Bytes request;
    Bytes reply;  // empty: no reply
  } cases[] = {
      {{"refuse 7F05 1"}, STATUS, rep({REFUSE})},
      {{"refuse 7F05 1", "refuse 7F05 off"}, STATUS, STATUS_REPLY},
      {{"refuse 7F always", "refuse clear"}, STATUS, STATUS_REPLY},
      {{"refuse 7F05 always"}, req({0x7F, 0x05}), rep({REFUSE})},
      {{"invalid on"}, req({0x7F, 0x14}), rep({0x7F, 0x14, 0x2A})},
      {{"invalid on", "invalid off"}, req({0x7F, 0x14}), rep({0x7F, 0x14, 0x25})},
      {{"identity ABC"}, req({0x7F, 0x09}), rep({0x7F, 0x09, 'A', 'B', 'C', 0x24, 0x00})},
      {{"identity ABC", "identity auto"}, req({0x7F, 0x09}), rep({0x7F, 0x09, 'Q', 'V', 'X', 0x24, 0x00})},
      {{"dtmf-flood on"}, STATUS, rep({0x7F, 0x05, 0x02, 0x02, 0x00, 0x00})},
      {{"dtmf 7#"}, req({0x7F, 0x08}), rep({0x7F, 0x08, 0x07})},
      {{"squelch open", "ctcss 88.5"}, STATUS, rep({0x7F, 0x05, 0x30, 0x02, 0x00, 0x00})},
      {{"squelch open", "ctcss 88.5"}, req({0x7F, 0x06}), rep({0x7F, 0x06, 0x08, 0x85})},
      {{"squelch open", "ctcss 88.5", "ctcss off"}, STATUS, rep({0x7F, 0x05, 0x10, 0x02, 0x00, 0x00})},
      {{"squelch open", "signal -85"}, req({0x15, 0x02}), rep({0x15, 0x02, 0x00, 0x85})},
      {{"squelch open", "audio on"}, STATUS, rep({0x7F, 0x05, 0x10, 0x12, 0x00, 0x00})},
      {{"squelch open", "dcs 023"}, req({0x7F, 0x07}), rep({0x7F, 0x07, 0x00, 0x23})},
      {{"squelch open", "ltr 3 12 05 023 11"},
       req({0x7F, 0x12}),
       rep({0x7F, 0x12, 3, 0x12, 5, 0, 0x23, 0x11})},
      {{"squelch open", "squelch auto"}, STATUS, STATUS_REPLY},
      {{"search-window on"}, STATUS, rep({0x7F, 0x05, 0x00, 0x06, 0x00, 0x00})},
      {{"frequency 98100000"}, req({0x03}), rep({0x03, 0x00, 0x00, 0x10, 0x98, 0x00})},
      {{"mode AM"}, req({0x04}), rep({0x04, 0x02})},
      {{"cellular on"}, req({0x05, 0x00, 0x00, 0x00, 0x70, 0x08}), rep({ACCEPT})},
      {{}, req({0x05, 0x00, 0x00, 0x00, 0x70, 0x08}), rep({REFUSE})},
      {{"tallymeter off"}, req({0x7F, 0x09}, ADDR_TALLYMETER), {}},
  };
  for (const auto& c : cases) {
    // A new engine for each case, so the commands of one can't reach the next. The case without
    // commands shows that the cellular frequency is refused until cellular on is given.
    Wire w;
    std::string what;
    for (const char* cmd : c.commands) {
      what += std::string(cmd) + "; ";
      ASSERT_EQ(w.engine.control(cmd, w.now).text, "ok") << cmd;
    }
    EXPECT_EQ(hex(w.exchange(c.request)), hex(c.reply)) << what;
  }
}

TEST(Engine, ControlCommandsRejectBadInput) {
  const char* bad[] = {
      "",
      "bogus",
      "refuse",
      "refuse 7F05",
      "refuse XY 3",
      "refuse 7F0 3",
      "refuse 7F05 0",
      "refuse 7F05 -2",
      "invalid maybe",
      "silent",
      "silent-for -1",
      "silent-for x",
      "silent-after",
      "identity ABCD",
      "identity",
      "dtmf 12E",
      "squelch half",
      "signal -200",
      "signal loud",
      "ctcss 88.55",
      "ctcss 0",
      "ctcss 1000",
      "dcs 1234",
      "dcs x",
      "ltr 10 1 1 1 1",
      "ltr 1 2 3 4",
      "frequency 870000000",
      "frequency 146512000",
      "frequency -5",
      "frequency 4441487296",  // 146.52 MHz if cut to 32 bits
      "frequency 9999999999",
      "mode FM",
      "tallymeter",
      "echo yes",
      "noise on off",
      "stats now",
  };
  for (const char* text : bad) {
    Wire w;
    Answer a = w.engine.control(text, 0);
    EXPECT_EQ(a.text.rfind("error: ", 0), 0u) << '"' << text << "\" gave " << a.text;
    EXPECT_EQ(a.action, Action::none) << text;
    EXPECT_EQ(w.exchange(STATUS), STATUS_REPLY) << "nothing changed by \"" << text << '"';
  }
}

// A receiver that answers twice, or one request late: the replies are the
// receiver's own, only more of them, or shifted by one request.
TEST(Engine, AnswerTwiceAndAnswerLate) {
  const Bytes volume = req({0x7F, 0x14});
  const Bytes volume_reply = rep({0x7F, 0x14, 0x25});
  auto twice = [](const Bytes& b) {
    Bytes out = b;
    out.insert(out.end(), b.begin(), b.end());
    return out;
  };
  {
    Wire w;
    ASSERT_EQ(w.engine.control("answer-twice on", 0).text, "ok");
    EXPECT_EQ(hex(w.exchange(STATUS)), hex(twice(STATUS_REPLY)));
    EXPECT_EQ(hex(w.exchange(volume)), hex(twice(volume_reply)));
    EXPECT_EQ(hex(w.exchange(req({0x7F, 0x17, 0x06}))), hex(twice(rep({ACCEPT}))));
    ASSERT_EQ(w.engine.control("answer-twice off", w.now).text, "ok");
    EXPECT_EQ(hex(w.exchange(volume)), hex(rep({0x7F, 0x14, 0x25})));
    // Two each for the three requests under answer-twice, one for the request after it.
    EXPECT_EQ(w.engine.stats().frames_out, 7u);
  }
  {
    Wire w;
    ASSERT_EQ(w.engine.control("answer-late on", 0).text, "ok");
    EXPECT_EQ(hex(w.exchange(STATUS)), "") << "the first request gets nothing";
    // Each answer is the one to the request before: the volume read gets the status, and the
    // accept of the write comes back to the second volume read.
    EXPECT_EQ(hex(w.exchange(volume)), hex(STATUS_REPLY));
    EXPECT_EQ(hex(w.exchange(req({0x7F, 0x17, 0x06}))), hex(volume_reply));
    EXPECT_EQ(hex(w.exchange(volume)), hex(rep({ACCEPT})));
    ASSERT_EQ(w.engine.control("answer-late off", w.now).text, "ok");
    EXPECT_EQ(hex(w.exchange(req({0x7F, 0x16}))), hex(rep({0x7F, 0x16, 0x06})))
        << "its own reply again, the one held back dropped; the late-answered write took effect";
  }
}

TEST(Engine, StateReportsWhatTheReceiverIsSetTo) {
  Wire w;
  EXPECT_EQ(w.engine.control("state", 0).text, "state frequency=146520000 mode=NFM volume=25 squelch=10");
  w.exchange(req({0x06, 0x06}));
  w.exchange(req({0x7F, 0x17, 0x06}));
  ASSERT_EQ(w.engine.control("frequency 98100000", w.now).text, "ok");
  // Mode and squelch were set by requests on the line and the frequency by a control command;
  // state shows both kinds, and the untouched volume stays 25.
  EXPECT_EQ(w.engine.control("state", w.now).text, "state frequency=98100000 mode=WFM volume=25 squelch=6");
}

TEST(Engine, PortCommandsAreLeftToThePortOwner) {
  Wire w;
  EXPECT_EQ(w.engine.control("hangup", 0).action, Action::hangup);
  EXPECT_EQ(w.engine.control("reopen", 0).action, Action::reopen);
  Answer quit = w.engine.control("quit", 0);
  EXPECT_EQ(quit.action, Action::quit);
  EXPECT_EQ(quit.text, "ok");
}

TEST(Engine, TraceShowsBothDirectionsWithTimes) {
  Wire w;
  std::vector<std::string> lines;
  w.engine.set_trace([&](const std::string& l) { lines.push_back(l); });
  w.engine.control("refuse 7F05 1", 0);
  w.exchange(STATUS);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "0.000000 ~~ control: refuse 7F05 1");
  // Seven bytes of ten bits at 9600 baud, then the 2 ms turnaround.
  EXPECT_EQ(lines[1].rfind("0.007292 -> 80 E0 7F 05 ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("read status"), std::string::npos) << lines[1];
  // The reply is stamped at the end of the turnaround, one byte time before its first byte is
  // through. The trace leaves out the preambles.
  EXPECT_EQ(lines[2].rfind("0.009292 <- E0 80 FA ", 0), 0u) << lines[2];
  EXPECT_NE(lines[2].find("refused [refused by fault]"), std::string::npos) << lines[2];
}

// An engine with the band model: `stations` as a stations file, no settle time.
EngineConfig band_engine(const std::string& stations = "") {
  EngineConfig config;
  std::istringstream in(stations);
  std::string why;
  // value() throws if the text doesn't parse, which ends the test. An empty text still gives a
  // band, one with no stations; a plain EngineConfig has no band model at all.
  config.receiver.band = read_stations(in, "test", why).value();
  config.receiver.settle_s = 0;
  return config;
}

Bytes tune(uint64_t hz) {
  Bytes body{0x05};
  for (uint8_t b : encode_frequency(hz)) body.push_back(b);
  return req(body);
}

TEST(Engine, BandCommandsAddKeyAndListStations) {
  Wire w(band_engine());
  const Bytes closed = rep({0x7F, 0x05, 0x00, 0x02, 0x00, 0x00});
  // 0x30 is squelch and tone, 0x12 audio and speaker.
  const Bytes open_with_tone = rep({0x7F, 0x05, 0x30, 0x12, 0x00, 0x00});
  EXPECT_EQ(w.engine.control("station list", 0).text, "stations 0");
  ASSERT_EQ(w.engine.control("station add 146.52 -60 tone=88.5 silent", 0).text, "ok");
  ASSERT_EQ(hex(w.exchange(tune(146'520'000))), hex(rep({ACCEPT})));
  w.exchange(STATUS);  // takes the "frequency received" flag
  EXPECT_EQ(hex(w.exchange(STATUS)), hex(closed)) << "silent until keyed";

  ASSERT_EQ(w.engine.control("key 146.52 on", w.now).text, "ok");
  EXPECT_EQ(hex(w.exchange(STATUS)), hex(open_with_tone));
  EXPECT_EQ(w.engine.control("station list", w.now).text,
            "stations 1: 146.52 -60 mode=NFM tone=88.5 silent (on)");
  ASSERT_EQ(w.engine.control("key 146.52 auto", w.now).text, "ok");
  EXPECT_EQ(hex(w.exchange(STATUS)), hex(closed)) << "back to its schedule";

  ASSERT_EQ(w.engine.control("key 146.52 on 1.5", w.now).text, "ok");
  EXPECT_EQ(hex(w.exchange(STATUS)), hex(open_with_tone));
  // The exchange has used 0.2 s of the 1.5 s already, so after this the key time is over by 0.2 s.
  w.run_until(w.now + 1.5);
  EXPECT_EQ(hex(w.exchange(STATUS)), hex(closed)) << "keyed up for a second and a half";

  ASSERT_EQ(w.engine.control("station add 146.525 -50 mode=AM", w.now).text, "ok");
  EXPECT_EQ(hex(w.exchange(req({0x15, 0x02}))), hex(rep({0x15, 0x02, 0x00, 0x62})))
      << "its leak 5 kHz away, 12 dB down";
  EXPECT_EQ(w.engine.control("station list", w.now).text,
            "stations 2: 146.52 -60 mode=NFM tone=88.5 silent (off) | 146.525 -50 mode=AM (on)");
}

TEST(Engine, BandCommandsRejectBadInput) {
  struct Case {
    bool band;
    const char* command;
    const char* answer;  // its start
  } cases[] = {
      {false, "station list", "error: station: no band model here (start with --scenario band"},
      {false, "station add 146.52 -60", "error: station: no band model"},
      {false, "key 146.52 on", "error: key: no band model"},
      {true, "station", "error: usage: station add FREQ_MHZ DBM"},
      {true, "station remove 146.52", "error: usage: station add"},
      {true, "station list all", "error: usage: station add"},
      {true, "station add", "error: station add: a station is FREQ_MHZ DBM"},
      {true, "station add 146.5225 -60", "error: station add: 146.5225: not a frequency"},
      {true, "station add 146.55 -60 tone=88.5 dcs=023", "error: station add: one of tone=, dcs= and ltr="},
      {true, "station add 146.52 -70", "error: station add: a station on 146.52 MHz already"},
      {true, "key", "error: usage: key FREQ_MHZ on|off [SECONDS]"},
      {true, "key 146.52", "error: usage: key"},
      {true, "key 146.52 maybe", "error: usage: key"},
      {true, "key 146.52 on 0", "error: usage: key"},
      {true, "key 146.52 on -1", "error: usage: key"},
      {true, "key 146.52 on 1 2", "error: usage: key"},
      {true, "key 146.52 auto 5", "error: usage: key"},
      {true, "key 146,52 on", "error: usage: key"},
      {true, "key 146.53 on", "error: key: no station on 146.53 MHz"},
      {true, "key 9999.999999 on", "error: key: no station on 9999.999999 MHz"},
  };
  for (const auto& c : cases) {
    Wire w(c.band ? band_engine("146.52 -60\n") : EngineConfig{});
    Answer a = w.engine.control(c.command, 0);
    EXPECT_EQ(a.text.rfind(c.answer, 0), 0u) << '"' << c.command << "\" gave " << a.text;
    EXPECT_EQ(a.action, Action::none);
  }
  Wire w(band_engine("146.52 -60\n"));
  // The commands of the cases without a band run here too: a list, a duplicate add and keying up a
  // station that is on the air anyway, so the one line in the list stays as it is.
  for (const auto& c : cases) w.engine.control(c.command, 0);
  EXPECT_EQ(w.engine.control("station list", 0).text, "stations 1: 146.52 -60 mode=NFM (on)")
      << "nothing changed by the refused commands";
}

TEST(Engine, TraceNamesWhatTheBandModelHears) {
  EngineConfig config = band_engine("146.52 -60 tone=88.5\n146.54 -70 silent\n");
  config.receiver.settle_s = 0.5;
  Wire w(config);
  std::vector<std::string> lines;
  w.engine.set_trace([&](const std::string& l) { lines.push_back(l); });
  // Control commands and requests are traced too, so this looks back from the end for the newest
  // reply.
  auto last_reply = [&] {
    for (auto l = lines.rbegin(); l != lines.rend(); ++l)
      if (l->find(" <- ") != std::string::npos) return *l;
    return std::string();
  };
  w.exchange(STATUS);
  EXPECT_NE(last_reply().find("[146.52 MHz: NFM -60 dBm tone 88.5, on the air]"), std::string::npos)
      << last_reply();
  w.exchange(req({0x7F, 0x14}));
  EXPECT_EQ(last_reply().find('['), std::string::npos) << "the volume read hears nothing: " << last_reply();
  w.exchange(tune(146'530'000));
  // Only 0.2 s of the half second have passed since the tune, so the level is still that of
  // 146.52.
  w.exchange(req({0x15, 0x02}));
  EXPECT_NE(last_reply().find("[settling, still 146.52 MHz: NFM -60 dBm tone 88.5, on the air]"),
            std::string::npos)
      << last_reply();
  w.run_until(w.now + 0.5);
  w.exchange(req({0x15, 0x02}));
  // 146.53 lies 10 kHz from 146.52, 24 dB down: -60 becomes -84. 146.54 is as near but off the
  // air, so it adds nothing.
  EXPECT_NE(last_reply().find("[146.53 MHz: no station, leak -84 dBm from 146.52 MHz]"), std::string::npos)
      << last_reply();
  w.exchange(tune(146'540'000));
  w.run_until(w.now + 0.5);
  w.engine.control("refuse 7F05 1", w.now);
  w.exchange(STATUS);
  // The fault and the band note share one pair of brackets; the station is named though it is
  // silent.
  EXPECT_NE(last_reply().find("[refused by fault, 146.54 MHz: NFM -70 dBm, off the air]"), std::string::npos)
      << last_reply();
}

}  // namespace
}  // namespace qvx::sim
