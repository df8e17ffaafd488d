// Real clients' sessions replayed: the lines CQRLOG, WSJT-X and fldigi
// (through Hamlib's network client), gpredict, SDR++ and gqrx-scanner send
// on connect, each poll and on a retune (tests/data/rigctld/sessions/),
// sent to the program run headless against the simulator, each answer
// checked against the one rigctld -m 1 gave to the same line: its layout,
// its number of lines and its RPRT codes, with this receiver's values.
// Where this receiver answers otherwise, as a receiver of 25-1300 MHz in
// FM, WFM and AM with one VFO and no transmitter must, the table below
// says what and why. Where rigctld is installed the same lines go to it as
// well, so that the files are seen to be still what it answers.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "tests/support/process.h"
#include "tests/support/quorvix.h"
#include "tests/support/rig_client.h"
#include "tests/support/rigctld_data.h"
#include "tests/support/simulator.h"

namespace e2e {
namespace {

using rigdata::Exchange;
using rigdata::Expected;

// This receiver's answer where it is not rigctld -m 1's, found by the
// line sent and the first line rigctld answered ("" when none).
struct Deviation {
  const char* file;
  const char* sent;
  const char* rigctld_first;
  std::vector<const char*> ours;
  const char* why;
};

const char* const kOutOfBand = "outside the receiver's bands (25-520 and 760-1300 MHz)";
const char* const kNoSuchMode = "a mode the receiver does not have (AM, FM and WFM only)";
const char* const kNoTransmitter = "no transmitter: PTT is a feature the receiver lacks";

const std::vector<Deviation> kDeviations = {
    {"cqrlog.txt", "F 3510000", "RPRT 0", {"RPRT -1"}, kOutOfBand},
    {"cqrlog.txt", "M CW 500", "RPRT 0", {"RPRT -1"}, kNoSuchMode},
    {"cqrlog.txt",
     "F 7100000 M LSB 2400",
     "RPRT 0",
     {"RPRT -1", "RPRT -1"},
     "HF and LSB: neither is this receiver's"},
    {"cqrlog.txt", "M USB 0", "RPRT 0", {"RPRT -1"}, kNoSuchMode},
    {"cqrlog.txt", "V VFOB", "RPRT 0", {"RPRT -11"}, "one VFO: VFOB is not there"},
    {"cqrlog.txt", "L KEYSPD 25", "RPRT 0", {"RPRT -11"}, "no CW keyer: the level is not there"},
    {"cqrlog.txt", "b CQ TEST", "RPRT 0", {"RPRT -11"}, "no transmitter: no Morse"},
    {"cqrlog.txt", "\\set_powerstat 1", "RPRT 0", {"RPRT -11"}, "no power switch"},
    // rigctld skips the byte after the letter and waits for a value on the
    // next line; here the line bounds the command and "1" is its value.
    // (The power byte 0x87 with its "1" comes without a newline: no line,
    // no answer, here as from rigctld.)
    {"cqrlog.txt", "T1", "", {"RPRT -11"}, kNoTransmitter},
    {"cqrlog.txt", "T0", "", {"RPRT -11"}, kNoTransmitter},
    {"fldigi.txt", "F 14070000.000000", "RPRT 0", {"RPRT -1"}, kOutOfBand},
    {"fldigi.txt", "M USB 3000", "RPRT 0", {"RPRT -1"}, kNoSuchMode},
    {"fldigi.txt", "T 1", "RPRT -1", {"RPRT -11"}, kNoTransmitter},
    {"fldigi.txt", "T 0", "RPRT -1", {"RPRT -11"}, kNoTransmitter},
    {"wsjtx.txt", "F 14074000.000000", "RPRT 0", {"RPRT -1"}, kOutOfBand},
    {"wsjtx.txt", "M USB 2400", "RPRT 0", {"RPRT -1"}, kNoSuchMode},
    {"wsjtx.txt", "S 1 VFOB", "RPRT 0", {"RPRT -11"}, "no split"},
    {"wsjtx.txt", "I 14075500.000000", "RPRT 0", {"RPRT -11"}, "no split"},
    {"wsjtx.txt", "V Main", "RPRT 0", {"RPRT -11"}, "one VFO, VFOA: the dummy's names are not its"},
    {"wsjtx.txt", "T 1", "RPRT -1", {"RPRT -11"}, kNoTransmitter},
    {"wsjtx.txt", "T 0", "RPRT -1", {"RPRT -11"}, kNoTransmitter},
    // rigctld answers \set_vfo_opt with -11 and switches all the same;
    // here VFO mode is accepted as asked, and a command without its VFO
    // (gpredict's old style after it) is for the one VFO there is.
    {"gpredict.txt", "\\set_vfo_opt 1", "RPRT -11", {"RPRT 0"}, "VFO mode is accepted, not refused"},
    {"gpredict.txt", "f", "", {"{}"}, "in VFO mode a read without its VFO reads the one VFO"},
    {"gpredict.txt", "F 145801234", "RPRT 0", {"RPRT -1"}, "off the receiver's 5 and 12.5 kHz rasters"},
    {"gpredict.txt", "F 145801100", "RPRT 0", {"RPRT -1"}, "off the receiver's 5 and 12.5 kHz rasters"},
    // AOS and LOS are this program's own: the tape relay at a pass's ends.
    {"gpredict.txt", "AOS", "RPRT -18", {"RPRT 0"}, "AOS closes the tape relay"},
    {"gpredict.txt", "LOS", "", {"RPRT 0"}, "LOS opens the tape relay"},
    {"gpredict.txt", "f", "RPRT -11", {"{}"}, "after LOS the frequency, not rigctld's set_level report"},
    {"gpredict.txt", "S 1 Sub", "RPRT 0", {"RPRT -11"}, "no split"},
    {"gpredict.txt", "i", "{146000000}", {"RPRT -11"}, "no split: no TX frequency"},
    {"gpredict.txt", "I 435300000", "RPRT 0", {"RPRT -11"}, "no split"},
    {"gpredict.txt", "i", "{435300000}", {"RPRT -11"}, "no split: no TX frequency"},
    {"gqrx-scanner.txt", "L SQL -60.0", "RPRT 0", {"RPRT -1"}, "the squelch is a level of 0.0-1.0"},
};

std::string first_line(const Exchange& e) {
  if (e.no_answer || e.answer.empty()) return "";
  return e.answer.front().text;
}

// The answer this receiver gives: rigctld's, or the table's.
std::vector<Expected> ours(const std::string& file, const Exchange& e, std::vector<const Deviation*>& used) {
  for (const Deviation& d : kDeviations)
    if (file == d.file && e.sent_text == d.sent && first_line(e) == d.rigctld_first) {
      used.push_back(&d);
      std::vector<Expected> lines;
      for (const char* l : d.ours) lines.push_back({Expected::Kind::LINE, l});
      return lines;
    }
  return e.answer;
}

// One server, its state kept across reconnections as a session's is.
// `fresh` gives the port of a server started anew for each reconnection
// (nullptr: the same server).
class Replay {
 public:
  Replay(int port, std::function<int()> fresh) : port_(port), fresh_(std::move(fresh)) { connect(); }
  void connect() { client_ = std::make_unique<NetClient>("127.0.0.1", port_); }

  // Sends the exchange's line and matches the answer; "" or what failed.
  std::string exchange(const Exchange& e, const std::vector<Expected>& want, bool closes) {
    for (const std::string& d : e.directives) {
      if (d == "reconnect" && fresh_) {
        client_.reset();
        port_ = fresh_();
      }
      if (d == "reconnect") connect();
      if (d.rfind("pause ", 0) == 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(std::stod(d.substr(6))));
    }
    if (!client_->send(e.sent)) return "the server has gone";
    std::vector<std::string> got;
    std::string wrong = rigdata::match_answer(
        want, [&] { return client_->line(); }, "done", &got);
    if (wrong.empty() && closes && !client_->closed_by_server()) wrong = "the connection was not closed";
    if (closes) connect();
    return wrong;
  }

  // After the last exchange nothing more: a quit answers RPRT 0, closes.
  std::string end() {
    if (!client_->send("q\n")) return "the server has gone";
    auto line = client_->line();
    if (line != "RPRT 0") return "the quit at the end was answered \"" + line.value_or("nothing") + "\"";
    return client_->closed_by_server() ? "" : "not closed after the quit";
  }

 private:
  int port_;
  std::function<int()> fresh_;
  std::unique_ptr<NetClient> client_;
};

std::string replay_on(int port, const std::string& file, std::function<int()> fresh,
                      std::vector<const Deviation*>* used) {
  std::vector<Exchange> session = rigdata::read_file("sessions/" + file);
  Replay r(port, std::move(fresh));
  bool closed = false;
  for (const Exchange& e : session) {
    std::vector<Expected> want = used ? ours(file, e, *used) : e.answer;
    std::string wrong = r.exchange(e, want, e.closed);
    if (!wrong.empty()) return file + ":" + std::to_string(e.line) + " " + e.sent_text + ": " + wrong;
    closed = e.closed;
  }
  if (!closed) return r.end();
  return "";
}

class Sessions : public ::testing::TestWithParam<const char*> {};

TEST_P(Sessions, EachLineIsAnsweredAsRigctldAnswersItWithThisReceiversValues) {
  const std::string file = GetParam();
  auto sim = std::make_unique<Simulator>();
  std::unique_ptr<Process> p;
  int port = 0;
  for (int attempt = 0; attempt < 3 && !p; ++attempt) {
    port = free_port();
    p = std::make_unique<Process>(std::vector<std::string>{
        QVX_PROGRAM, "--headless", "--rigctld=127.0.0.1:" + std::to_string(port), sim->pty()});
    if (!p->wait_err([](const std::string& e) { return e.find("link found") != std::string::npos; }))
      p.reset();
  }
  ASSERT_TRUE(p) << "the program never served";
  std::vector<const Deviation*> used;
  EXPECT_EQ(replay_on(port, file, nullptr, &used), "");
  for (const Deviation& d : kDeviations)
    if (file == d.file) {
      bool applied = false;
      for (const Deviation* u : used) applied = applied || u == &d;
      EXPECT_TRUE(applied) << "the table's line \"" << d.sent << "\" is not in the session: " << d.why;
    }
  p->signal(SIGTERM);
  EXPECT_TRUE(p->wait_exit());
}

// One rigctld -m 1 on a free loopback port, up once it answers.
class Rigctld {
 public:
  explicit Rigctld(const std::string& path) : path_(path) {}
  int start() {
    probe_.reset();
    daemon_.reset();
    for (int attempt = 0; attempt < 3; ++attempt) {
      int port = free_port();
      daemon_ = std::make_unique<Process>(
          std::vector<std::string>{path_, "-m", "1", "-T", "127.0.0.1", "-t", std::to_string(port)});
      for (int i = 0; i < 100 && daemon_->running(); ++i) {
        try {
          // Kept open: a connection that closes may cut the next one.
          probe_ = std::make_unique<NetClient>("127.0.0.1", port);
          if (probe_->send("\\chk_vfo\n") && probe_->line() == "0") return port;
        } catch (const std::exception&) {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
      }
    }
    return 0;
  }

 private:
  std::string path_;
  std::unique_ptr<Process> daemon_;
  std::unique_ptr<NetClient> probe_;
};

// The captured answers are still rigctld's own, line for line in layout.
// rigctld 4.5.4 may cut a connection opened right after another one
// closed: its probe stays open, and each reconnection goes to a rigctld
// started anew, whose state the layouts do not depend on.
TEST_P(Sessions, TheCapturedAnswersAreRigctldsOwn) {
  std::string path = program_path("rigctld");
  if (path.empty()) GTEST_SKIP() << "Hamlib's rigctld is not installed (package libhamlib-utils)";
  Rigctld rigctld(path);
  int port = rigctld.start();
  ASSERT_NE(port, 0) << "rigctld never answered";
  EXPECT_EQ(replay_on(
                port, GetParam(), [&] { return rigctld.start(); }, nullptr),
            "");
}

INSTANTIATE_TEST_SUITE_P(Clients, Sessions,
                         ::testing::Values("cqrlog.txt", "wsjtx.txt", "fldigi.txt", "gpredict.txt",
                                           "sdrpp.txt", "gqrx-scanner.txt"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           name = name.substr(0, name.find('.'));
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace e2e
