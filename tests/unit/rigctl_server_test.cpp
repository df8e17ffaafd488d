// The network server's glue over the fake sockets: reads answered in the
// turn, changes answered after the pass, the client's order, clients that
// shut their side, go away or stop reading, the limit of clients and the
// idle ones that make room.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "control/control.h"
#include "control/services.h"
#include "link/link.h"
#include "link/notice_line.h"
#include "platform/fake/fake.h"
#include "platform/platform.h"
#include "rigctl/protocol.h"
#include "rigctl/server.h"
#include "state/receiver.h"
#include "tests/unit/support.h"

namespace qvx {
namespace {

using fake::Bytes;

class Server : public ::testing::Test, public test::ResetLine {
 protected:
  Server() {
    rx.otherwise([](const Bytes&) { return test::ack(); });
    notice_reset();
    rigctl::server_start(nullptr);
    n_frequency = 146520000;
    mode = MODE_NFM;
    services_link_found(test::reading());  // a control phase runs
  }
  ~Server() override {
    exchange_turn_hook = nullptr;
    rigctl::server_stop();
    remove_services();
  }

  int connect() {
    int c = fake::net_connect();
    rigctl::server_turn();
    return c;
  }
  // What `line` brings in one turn of the exchange loop.
  std::string ask(int client, const std::string& line) {
    fake::net_client_send(client, line);
    rigctl::server_turn();
    return fake::net_client_take(client);
  }
  size_t frames() { return rx.requests().size(); }
  bool sent(const std::string& hex) {
    for (const std::string& r : rx.request_hex())
      if (r.rfind(hex, 0) == 0) return true;
    return false;
  }
  // The receiver was told to tune 146.525 MHz: command 05, the hertz in
  // packed decimal, least significant pair first.
  bool tuned_146525(size_t after = 0) {
    std::vector<std::string> r = rx.request_hex();
    for (size_t i = after; i < r.size(); ++i)
      if (r[i] == "80 E0 05 00 50 52 46 01") return true;
    return false;
  }
};

TEST_F(Server, ReadsAreAnsweredInTheTurnChangesAfterThePass) {
  int c = connect();
  EXPECT_EQ(ask(c, "f\n"), "146520000\n");
  EXPECT_EQ(frames(), 0u) << "a read costs no traffic on the line";

  EXPECT_EQ(ask(c, "F 146525000\n"), "") << "a change waits for the end of the pass";
  EXPECT_EQ(frames(), 0u);
  EXPECT_EQ(services_between_passes(), 0);
  EXPECT_EQ(fake::net_client_take(c), "RPRT 0\n");
  EXPECT_TRUE(tuned_146525());
}

// The answers of one turn to one client go out in one write: a client
// that pipelines its lines gets them together, a line of several commands
// too.
TEST_F(Server, TheAnswersOfATurnAreOneWrite) {
  int c = connect();
  fake::net_client_send(c, "f\nm\n\\dump_state\n+f +m +v\n");
  rigctl::server_turn();
  std::string got = fake::net_client_take(c);
  EXPECT_EQ(got.rfind("146520000\nFM\n15000\n1\n", 0), 0u) << got;
  EXPECT_NE(got.find("done\nget_freq:\nFrequency: 146520000\nRPRT 0\nget_mode:\n"), std::string::npos) << got;
  EXPECT_EQ(fake::net_client_writes(c), 1);
}

// A line after a change waits behind it: the client reads its answers in
// the order it asked.
TEST_F(Server, LinesAfterAQueuedChangeKeepTheirOrder) {
  int c = connect();
  EXPECT_EQ(ask(c, "F 146525000\nf\n"), "");
  rigctl::server_turn();
  EXPECT_EQ(fake::net_client_take(c), "");
  services_between_passes();
  rigctl::server_turn();
  // The frequency it set is the one it reads back, before the next pass
  // has read the receiver.
  EXPECT_EQ(fake::net_client_take(c), "RPRT 0\n146525000\n");
}

TEST_F(Server, OtherClientsAreAnsweredWhileAChangeRuns) {
  int a = connect();
  int b = connect();
  exchange_turn_hook = rigctl::server_turn;
  ask(a, "F 146525000\n");
  bool asked = false;
  fake::on_poll([&] {
    if (asked) return;
    asked = true;
    fake::net_client_send(b, "f\n");
  });
  services_between_passes();
  EXPECT_EQ(fake::net_client_take(b), "146520000\n") << "answered from inside the change's exchange";
  EXPECT_EQ(fake::net_client_take(a), "RPRT 0\n");
}

TEST_F(Server, AClientGoneWhileItsChangeRunsIsForgottenAndTheChangeCompletes) {
  int a = connect();
  exchange_turn_hook = rigctl::server_turn;
  ask(a, "F 146525000\n");
  fake::on_poll([&] { fake::net_client_close(a); });
  services_between_passes();
  fake::on_poll(nullptr);
  EXPECT_TRUE(tuned_146525()) << "the change ran to its end";
  EXPECT_FALSE(fake::net_client_connected(a));
  EXPECT_EQ(fake::net_client_take(a), "");

  // Every place is free again for new clients.
  std::vector<int> others(rigctl::CLIENTS_DEFAULT);
  for (int& o : others) o = connect();
  for (int o : others) EXPECT_NE(ask(o, "f\n"), "");
}

// A script that writes its lines and goes (nc -q0, a closed socket): what
// it sent is carried out in order, changes included, and the answers are
// dropped; the place is then free.
TEST_F(Server, AClientGoneBeforeItsChangesRanStillHasThemMade) {
  int a = connect();
  fake::net_client_send(a, "F 146525000\nM AM 0\nf\n");
  fake::net_client_close(a);
  for (int pass = 0; pass < 3; ++pass) {
    rigctl::server_turn();
    services_between_passes();
  }
  EXPECT_TRUE(tuned_146525());
  EXPECT_TRUE(sent("80 E0 06 02")) << "AM, the line after the frequency";
  EXPECT_EQ(fake::net_client_take(a), "");
  EXPECT_FALSE(fake::net_client_connected(a));
  int b = connect();
  EXPECT_EQ(ask(b, "f\n"), "146525000\n");
}

// `echo F 146525000 | nc -N`, socat and the like shut their side once the
// input is sent and then read the answers: every line is carried out and
// answered, a last line without its newline too, and the connection is
// closed once the last answer is out.
TEST_F(Server, AClientThatShutsItsSideGetsEveryLineAnswered) {
  struct {
    const char* sent;
    const char* answers;
    bool tunes;
  } cases[] = {
      {"F 146525000\n", "RPRT 0\n", true},
      {"F 146525000", "RPRT 0\n", true},
      {"f\nF 146525000\nf\n", "146520000\nRPRT 0\n146525000\n", true},
      {"f", "146520000\n", false},
      {"+f\r\n", "get_freq:\nFrequency: 146520000\nRPRT 0\n", false},
      {"q\nF 146525000\n", "RPRT 0\n", false},  // nothing after quit
      {"", "", false},
  };
  for (const auto& k : cases) {
    size_t before = frames();
    n_frequency = 146520000;
    services_pass_done(test::reading());
    int c = connect();
    fake::net_client_send(c, k.sent);
    fake::net_client_shut_write(c);
    std::string got;
    for (int pass = 0; pass < 3; ++pass) {
      rigctl::server_turn();
      services_between_passes();
      got += fake::net_client_take(c);
    }
    rigctl::server_turn();
    got += fake::net_client_take(c);
    EXPECT_EQ(got, k.answers) << k.sent;
    EXPECT_EQ(tuned_146525(before), k.tunes) << k.sent;
    EXPECT_FALSE(fake::net_client_connected(c)) << "closed once done: " << k.sent;
  }
}

// The answer waits for the receiver; the client has shut its side by then.
TEST_F(Server, AClientThatShutsItsSideWhileItsChangeRunsGetsTheAnswer) {
  int a = connect();
  exchange_turn_hook = rigctl::server_turn;
  ask(a, "F 146525000\n");
  fake::on_poll([&] { fake::net_client_shut_write(a); });
  services_between_passes();
  fake::on_poll(nullptr);
  rigctl::server_turn();
  EXPECT_EQ(fake::net_client_take(a), "RPRT 0\n");
  EXPECT_TRUE(tuned_146525());
  EXPECT_FALSE(fake::net_client_connected(a));
}

TEST_F(Server, AChangeWaitingWhenTheLinkIsLostIsAnsweredNotReachable) {
  int c = connect();
  ask(c, "F 146525000\n");
  services_link_lost();
  EXPECT_EQ(fake::net_client_take(c), "RPRT -5\n");
  EXPECT_EQ(frames(), 0u);
}

TEST_F(Server, WhileSearchingChangesAreAnsweredAtOnce) {
  int c = connect();
  services_link_lost();
  EXPECT_EQ(ask(c, "F 146525000\n"), "RPRT -5\n");
  EXPECT_EQ(ask(c, "f\n"), "RPRT -5\n");
  EXPECT_EQ(ask(c, "\\get_powerstat\n"), "0\n");
  EXPECT_EQ(services_between_passes(), 0);
  EXPECT_EQ(frames(), 0u);
  services_link_found(test::reading());
  EXPECT_EQ(ask(c, "\\get_powerstat\n"), "1\n");
}

TEST_F(Server, TheLinkLostDuringAChangeEndsThePhase) {
  rx.otherwise([](const Bytes&) { return Bytes{}; });  // the receiver went quiet
  int c = connect();
  ask(c, "F 146525000\n");
  EXPECT_EQ(services_between_passes(), RC_TIMEOUT);
  EXPECT_EQ(fake::net_client_take(c), "RPRT -5\n");
}

TEST_F(Server, AClientThatDoesNotReadIsDroppedOthersGoOn) {
  int silent = connect();
  int working = connect();
  fake::net_client_stop_reading(silent);
  for (int i = 0; i < 100 && fake::net_client_connected(silent); ++i) ask(silent, "\\dump_state\n");
  EXPECT_FALSE(fake::net_client_connected(silent));
  EXPECT_NE(std::string(notice_text(rigctl::server_notices())).find("dropped"), std::string::npos)
      << notice_text(rigctl::server_notices());
  EXPECT_EQ(ask(working, "f\n"), "146520000\n");
}

TEST_F(Server, MoreClientsThanPlacesAreTurnedAway) {
  std::vector<int> clients(rigctl::CLIENTS_DEFAULT);
  for (int& c : clients) c = connect();
  int late = connect();
  EXPECT_EQ(ask(late, "f\n"), "");
  EXPECT_FALSE(fake::net_client_connected(late));
  EXPECT_EQ(std::string(notice_text(rigctl::server_notices())),
            "rigctld: a client turned away: 256 connected already");
  for (int c : clients) EXPECT_EQ(ask(c, "f\n"), "146520000\n");
}

// With every place taken a newcomer gets the place of the client that has
// sent nothing for longest, if that is 10 s at least and it waits for no
// answer; otherwise the newcomer is turned away.
class FullServer : public Server {
 protected:
  FullServer() {
    rigctl::server_stop();
    remove_services();
    rigctl::server_start(nullptr, 3);
    services_link_found(test::reading());
  }
  void at_second(double s) { fake::set_ticks(static_cast<int32_t>(s * TICKS_PER_TEN_SECONDS / 10)); }
  std::string notice() { return notice_text(rigctl::server_notices()); }
};

TEST_F(FullServer, TheClientIdleLongestMakesRoom) {
  at_second(0);
  int a = connect();
  int b = connect();
  int c = connect();
  at_second(4);
  EXPECT_EQ(ask(a, "f\n"), "146520000\n");  // a last spoke at 4 s, b and c at 0 s
  at_second(9.5);
  int early = connect();
  EXPECT_FALSE(fake::net_client_connected(early)) << "nobody idle for 10 s yet";
  EXPECT_EQ(notice(), "rigctld: a client turned away: 3 connected already");
  EXPECT_TRUE(fake::net_client_connected(b) && fake::net_client_connected(c));

  at_second(10.5);
  EXPECT_EQ(ask(c, "f\n"), "146520000\n");  // c speaks again: b is idle longest
  int d = connect();
  EXPECT_EQ(ask(d, "f\n"), "146520000\n");
  EXPECT_FALSE(fake::net_client_connected(b));
  EXPECT_EQ(notice(), "rigctld: idle client 127.0.0.1:40000 closed to make room (10 s idle)");
  EXPECT_EQ(ask(a, "f\n"), "146520000\n");
  EXPECT_EQ(ask(c, "f\n"), "146520000\n");
}

// A client that left and a newcomer seen by the same wait: the place is
// the newcomer's, none of the others is closed for it.
TEST_F(FullServer, APlaceLeftIsFreeForANewcomerInTheSameTurn) {
  at_second(0);
  int a = connect();
  int b = connect();
  int c = connect();
  at_second(60);
  fake::net_client_close(b);
  int newcomer = fake::net_connect();
  fake::net_client_send(newcomer, "f\n");
  rigctl::server_turn();
  EXPECT_EQ(fake::net_client_take(newcomer), "146520000\n") << "answered in the turn it came";
  EXPECT_TRUE(fake::net_client_connected(a) && fake::net_client_connected(c));
  EXPECT_EQ(notice(), "");
}

TEST_F(FullServer, AClientWaitingForItsAnswerIsNotIdle) {
  at_second(0);
  int waiting = connect();
  ask(waiting, "F 146525000\n");  // queued for the end of the pass
  int partial = connect();
  fake::net_client_send(partial, "f");  // half a line: still idle
  rigctl::server_turn();
  at_second(1);
  int third = connect();
  at_second(30);
  int newcomer = connect();
  EXPECT_TRUE(fake::net_client_connected(waiting));
  EXPECT_FALSE(fake::net_client_connected(partial)) << "idle longest of the two idle ones";
  EXPECT_TRUE(fake::net_client_connected(third));
  EXPECT_TRUE(fake::net_client_connected(newcomer));
  services_between_passes();
  EXPECT_EQ(fake::net_client_take(waiting), "RPRT 0\n");
}

// A client that goes while its change runs keeps its place until the
// change is done: a newcomer meanwhile finds none.
TEST_F(FullServer, APlaceHeldByAChangeStillRunningIsNotGiven) {
  at_second(0);
  int a = connect();
  connect();
  connect();
  exchange_turn_hook = rigctl::server_turn;
  ask(a, "F 146525000\n");
  int newcomer = 0;
  fake::on_poll([&] {
    if (newcomer) return;
    fake::net_client_close(a);
    at_second(20);
    newcomer = fake::net_connect();
  });
  services_between_passes();
  fake::on_poll(nullptr);
  EXPECT_TRUE(tuned_146525());
  EXPECT_TRUE(fake::net_client_connected(newcomer)) << "an idle client made room, not the running change";
  EXPECT_NE(notice().find("idle client"), std::string::npos) << notice();
}

TEST_F(Server, AWarningHoldsTheNoticeLineFromTheFirstTurn) {
  rigctl::server_warn("rigctld open beyond loopback: any host on the network can tune the receiver");
  fake::set_ticks(1000);
  EXPECT_EQ(std::string(notice_text(rigctl::server_notices())), "") << "not before the server runs";
  rigctl::server_turn();
  EXPECT_EQ(std::string(notice_text(rigctl::server_notices())),
            "rigctld open beyond loopback: any host on the network can tune the receiver");
  fake::set_ticks(1000 + 20 * TICKS_PER_TEN_SECONDS / 10);
  rigctl::server_turn();
  EXPECT_NE(std::string(notice_text(rigctl::server_notices())), "") << "still there after 20 s";
  fake::set_ticks(1000 + 31 * TICKS_PER_TEN_SECONDS / 10);
  rigctl::server_turn();
  EXPECT_EQ(std::string(notice_text(rigctl::server_notices())), "");
}

TEST_F(Server, QuitIsAnsweredThenTheClientClosed) {
  int c = connect();
  EXPECT_EQ(ask(c, "q\n"), "RPRT 0\n");
  EXPECT_FALSE(fake::net_client_connected(c));
}

// Between passes the frequency editor leaves what was typed in the shared
// state, refused or not; reads answer what the receiver last reported.
TEST_F(Server, ReadsAnswerWhatTheLastPassRead) {
  int c = connect();
  n_frequency = 999999999;
  EXPECT_EQ(ask(c, "f\n"), "146520000\n");
  n_frequency = 162550000;
  services_pass_done(test::reading());
  EXPECT_EQ(ask(c, "f\n"), "162550000\n");
}

// A client that floods the server gets a write's worth of answers a turn;
// the others are served in the same turn, and the loop is told not to
// sleep while input waits, so the rest comes in the next turns.
TEST_F(Server, AFloodIsServedAWritesWorthPerTurn) {
  int flood = connect();
  int other = connect();
  const int lines = 5000;
  const size_t answer = std::string("146520000\n").size();
  std::string many;
  for (int i = 0; i < lines; ++i) many += "f\n";
  fake::net_client_send(flood, many);
  fake::net_client_send(other, "f\n");
  int hurries = fake::net_hurries();
  rigctl::server_turn();
  EXPECT_EQ(fake::net_client_take(other), "146520000\n");
  std::string got = fake::net_client_take(flood);
  EXPECT_GT(got.size(), 0u);
  EXPECT_LE(got.size(), static_cast<size_t>(rigctl::ANSWER_BYTES)) << "one write's worth";
  EXPECT_EQ(fake::net_client_writes(flood), 1);
  EXPECT_GT(fake::net_hurries(), hurries) << "input left over: the next wait must not sleep";
  for (int turn = 0; turn < 100 && got.size() < lines * answer; ++turn) {
    rigctl::server_turn();
    got += fake::net_client_take(flood);
  }
  EXPECT_EQ(got.size(), lines * answer);
  hurries = fake::net_hurries();
  rigctl::server_turn();
  EXPECT_EQ(fake::net_hurries(), hurries) << "nothing left: the loop may sleep";
}

// A client's change runs at the next exchange boundary of the pass,
// between two of its reads, not after the whole pass.
TEST_F(Server, AChangeRunsBetweenTwoReadsOfThePass) {
  int c = connect();
  EXPECT_EQ(ask(c, "F 146525000\n"), "");
  EXPECT_EQ(services_between_reads(), 0);
  EXPECT_TRUE(tuned_146525());
  EXPECT_EQ(fake::net_client_take(c), "RPRT 0\n");
  size_t before = frames();
  EXPECT_EQ(services_between_passes(), 0);
  EXPECT_EQ(frames(), before) << "run once";
}

// Lines of several commands: the changes queued in order, each answered
// in its turn, the reads between them from what the changes made.
TEST_F(Server, TheChangesOfALineRunInOrder) {
  int c = connect();
  EXPECT_EQ(ask(c, "F 146525000 f M AM 0 m\n"), "");
  services_between_reads();
  rigctl::server_turn();
  services_between_reads();
  rigctl::server_turn();
  EXPECT_EQ(fake::net_client_take(c), "RPRT 0\n146525000\nRPRT 0\nAM\n8000\n");
  std::vector<std::string> r = rx.request_hex();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], "80 E0 05 00 50 52 46 01");
  EXPECT_EQ(r[1], "80 E0 06 02");
}

// A pass's reading taken before a change made inside it does not undo the
// change: a client reads back what it set.
TEST_F(Server, AChangeMadeInsideAPassOutlivesItsReading) {
  int c = connect();
  PassReading before_the_change = test::reading();
  ask(c, "F 146525000\n");
  services_between_reads();
  fake::net_client_take(c);
  services_pass_done(before_the_change);
  EXPECT_EQ(ask(c, "f\n"), "146525000\n");
  n_frequency = 146530000;  // the next pass reads what the receiver holds
  services_pass_done(test::reading());
  EXPECT_EQ(ask(c, "f\n"), "146530000\n");
}

// Started, the server answers no read until the receiver is found; what
// the start-up read is answered as soon as the link is found, the rest
// once the first pass is done. Nothing is answered RPRT -5 meanwhile.
class StartingServer : public Server {
 protected:
  StartingServer() {
    rigctl::server_stop();
    remove_services();
    rigctl::server_start(nullptr);
  }
  void at_second(double s) { fake::set_ticks(static_cast<int32_t>(s * TICKS_PER_TEN_SECONDS / 10)); }
  PassReading start_up_reading(int32_t frequency) {
    PassReading r;
    take_start_up_reading(r, frequency);
    return r;
  }
};

TEST_F(StartingServer, ReadsWaitForTheStateAndAreAnsweredFromIt) {
  at_second(0);
  int c = connect();
  EXPECT_EQ(ask(c, "f\n\\get_powerstat\n"), "") << "not found yet: it waits";
  at_second(0.2);
  services_link_found(start_up_reading(146520000));
  rigctl::server_turn();
  EXPECT_EQ(fake::net_client_take(c), "146520000\n1\n") << "the start-up read the frequency";
  EXPECT_EQ(ask(c, "l STRENGTH\n\\get_dcd\n"), "") << "no signal read yet";
  n_frequency = 146520000;
  squelch_status = 16;
  std::strcpy(signal, "85");
  services_pass_done(test::reading());
  rigctl::server_turn();
  EXPECT_EQ(fake::net_client_take(c), "-12\n1\n");
}

TEST_F(StartingServer, AStartUpThatReadNoFrequencyAnswersNone) {
  at_second(0);
  int c = connect();
  services_link_found(start_up_reading(0));
  EXPECT_EQ(ask(c, "f\n"), "") << "0 is no frequency: it waits for the pass";
  services_pass_done(test::reading());
  rigctl::server_turn();
  EXPECT_EQ(fake::net_client_take(c), "146520000\n");
}

TEST_F(StartingServer, AWaitEndsAfterASecond) {
  at_second(0);
  int c = connect();
  services_link_found(start_up_reading(146520000));
  EXPECT_EQ(ask(c, "l STRENGTH\n"), "");
  at_second(0.9);
  rigctl::server_turn();
  EXPECT_EQ(fake::net_client_take(c), "");
  at_second(1.1);
  rigctl::server_turn();
  EXPECT_EQ(fake::net_client_take(c), "RPRT -5\n");
}

TEST_F(StartingServer, NotFoundWithinASecondIsLost) {
  at_second(0);
  int c = connect();
  EXPECT_EQ(ask(c, "f\n\\get_powerstat\n"), "");
  at_second(1.1);
  rigctl::server_turn();
  EXPECT_EQ(fake::net_client_take(c), "RPRT -5\n0\n");
  EXPECT_EQ(ask(c, "f\n"), "RPRT -5\n") << "searching: at once";
}

TEST_F(StartingServer, AfterALostLinkTheFirstPassIsWaitedForAgain) {
  at_second(0);
  int c = connect();
  services_link_found(test::reading());
  EXPECT_EQ(ask(c, "l STRENGTH\n"), "-54\n");
  services_link_lost();
  EXPECT_EQ(ask(c, "l STRENGTH\n"), "RPRT -5\n") << "lost: at once";
  services_link_found(start_up_reading(146520000));
  EXPECT_EQ(ask(c, "l STRENGTH\n"), "") << "found again: the signal waits for the pass";
  services_pass_done(test::reading());
  rigctl::server_turn();
  EXPECT_EQ(fake::net_client_take(c), "-54\n");
}

}  // namespace
}  // namespace qvx
