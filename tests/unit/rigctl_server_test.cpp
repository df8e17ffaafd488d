// The network server's glue over the fake sockets: reads answered in the
// turn, changes answered after the pass, the client's order, clients that
// go away or stop reading, and the limit of clients.
#include <gtest/gtest.h>

#include <string>

#include "control/services.h"
#include "link/link.h"
#include "link/notice_line.h"
#include "platform/fake/fake.h"
#include "platform/platform.h"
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
    services_link_found();  // a control phase runs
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
  // The receiver was told to tune 146.525 MHz: command 05, the hertz in
  // packed decimal, least significant pair first.
  bool tuned_146525() {
    for (const std::string& r : rx.request_hex())
      if (r == "80 E0 05 00 50 52 46 01") return true;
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

TEST_F(Server, EachAnswerIsOneWrite) {
  int c = connect();
  fake::net_client_send(c, "f\nm\n\\dump_state\n");
  rigctl::server_turn();
  std::string got = fake::net_client_take(c);
  EXPECT_EQ(got.rfind("146520000\nFM\n", 0), 0u) << got;
  EXPECT_EQ(fake::net_client_writes(c), 3);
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
  int others[NET_MAX_CLIENTS];
  for (int& o : others) o = connect();
  for (int o : others) EXPECT_NE(ask(o, "f\n"), "");
}

TEST_F(Server, AClientGoneBeforeItsChangeRanTakesTheChangeWithIt) {
  int a = connect();
  ask(a, "F 146525000\n");
  fake::net_client_close(a);
  rigctl::server_turn();
  services_between_passes();
  EXPECT_EQ(frames(), 0u);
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
  services_link_found();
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
  EXPECT_NE(std::string(notice_text(NOTICE_SERVER)).find("dropped"), std::string::npos)
      << notice_text(NOTICE_SERVER);
  EXPECT_EQ(ask(working, "f\n"), "146520000\n");
}

TEST_F(Server, MoreClientsThanPlacesAreTurnedAway) {
  int clients[NET_MAX_CLIENTS];
  for (int& c : clients) c = connect();
  int late = connect();
  EXPECT_EQ(ask(late, "f\n"), "");
  EXPECT_NE(std::string(notice_text(NOTICE_SERVER)).find("turned away"), std::string::npos);
  for (int c : clients) EXPECT_EQ(ask(c, "f\n"), "146520000\n");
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
  services_pass_done();
  EXPECT_EQ(ask(c, "f\n"), "162550000\n");
}

TEST_F(Server, AFloodIsServedAFewLinesPerTurn) {
  int flood = connect();
  int other = connect();
  std::string lines;
  for (int i = 0; i < 200; ++i) lines += "f\n";
  fake::net_client_send(flood, lines);
  fake::net_client_send(other, "f\n");
  rigctl::server_turn();
  EXPECT_EQ(fake::net_client_take(other), "146520000\n");
  std::string got = fake::net_client_take(flood);
  EXPECT_GT(got.size(), 0u);
  EXPECT_LT(got.size(), 200 * std::string("146520000\n").size()) << "the rest waits for later turns";
  for (int i = 0; i < 200; ++i) rigctl::server_turn();
  got += fake::net_client_take(flood);
  EXPECT_EQ(got.size(), 200 * std::string("146520000\n").size());
}

}  // namespace
}  // namespace qvx
