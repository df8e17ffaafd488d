// The web part in the program: the page's changes through control's change
// queue (the frames on the line, the refusals in the panel's words, the
// order shared with the network server's clients), the page's state from
// the pass reading, the link and the transmissions, with the fake browsers
// and a scripted receiver.
#include "web/web_part.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "activity/record.h"
#include "control/change_queue.h"
#include "control/control.h"
#include "control/memory.h"
#include "control/services.h"
#include "control/step_tuning.h"
#include "link/link.h"
#include "link/notice_line.h"
#include "platform/fake/fake.h"
#include "rigctl/server.h"
#include "state/receiver.h"
#include "tests/support/json_check.h"
#include "tests/unit/support.h"

namespace qvx {
namespace {

using fake::Bytes;
using json_check::Members;

Members parsed(const std::string& text) {
  Members m;
  EXPECT_EQ(json_check::read_object(text, m), "") << text;
  return m;
}

class WebPart : public ::testing::Test, public test::ResetLine {
 protected:
  WebPart() {
    rx.otherwise([this](const Bytes&) { return refuse ? test::nak() : test::ack(); });
    notice_reset();
    set_memory({});  // no channel list, unless a test gives one
    char why[100];
    EXPECT_GT(web::web_part_start({"127.0.0.1", 8073, nullptr, nullptr, nullptr}, why, sizeof why), 0);
    n_frequency = 146'520'000;
    mode = MODE_NFM;
    nrz_mode = NRZ_DCS;
    browser = connect();
  }
  ~WebPart() override {
    services_at_exit();
    exchange_turn_hook = nullptr;
    remove_services();
    change_queue_reset();
  }
  void link_found() { services_link_found(test::reading()); }
  int connect() {
    int b = fake::web_connect();
    services_exchange_turn();
    fake::web_browser_take(b);  // its whole state
    return b;
  }
  void send(const std::string& text) {
    fake::web_browser_send(browser, text);
    services_exchange_turn();
  }
  std::vector<Members> taken(int b) {
    std::vector<Members> out;
    for (const std::string& text : fake::web_browser_take(b)) out.push_back(parsed(text));
    return out;
  }
  // The one answer to a command among what the browser was sent (the
  // updates of the state come in between).
  Members answer() {
    std::vector<Members> answers;
    for (Members& m : taken(browser))
      if (m["type"].text != "update") answers.push_back(m);
    EXPECT_EQ(answers.size(), 1u);
    return answers.empty() ? Members{} : answers.back();
  }
  std::vector<std::string> frames() const {
    std::vector<std::string> out;
    for (const std::string& s : rx.request_hex()) out.push_back(s.substr(6));  // without 80 E0
    return out;
  }
  bool refuse = false;
  int browser = 0;
};

using Frames = std::vector<std::string>;

// Each command as the receiver gets it, and each refusal in the words the
// frequency editor and the panel use; nothing on the line for a refusal.
TEST_F(WebPart, ThePagesChangesGoOnTheLineOrAreRefusedInThePanelsWords) {
  struct Case {
    const char* name;
    const char* command;
    void (*set_up)();
    bool receiver_refuses;
    const char* refusal;  // null: done
    Frames frames;
  } cases[] = {
      {"tune", R"({"cmd":"tune","hz":146520000})", [] {}, false, nullptr, {"05 00 00 52 46 01"}},
      {"above the low band", R"({"cmd":"tune","hz":600000000})", [] {}, false, "Frequency out of range", {}},
      {"cellular",
       R"({"cmd":"tune","hz":870000000})",
       [] { cellular_capable = 0; },
       false,
       "Not cellular capable",
       {}},
      {"off the raster", R"({"cmd":"tune","hz":146521000})", [] {}, false, "Invalid multiple", {}},
      {"while the receiver scans",
       R"({"cmd":"tune","hz":146520000})",
       [] { scan_mode = 1; },
       false,
       WHY_SCANNING,
       {}},
      {"speaker while it scans",
       R"({"cmd":"speaker","on":false})",
       [] { scan_mode = 1; },
       false,
       WHY_SCANNING,
       {}},
      {"step up", R"({"cmd":"step","steps":1})", [] {}, false, nullptr, {"05 00 50 52 46 01"}},
      {"step down", R"({"cmd":"step","steps":-4})", [] {}, false, nullptr, {"05 00 00 50 46 01"}},
      {"step below the low band",
       R"({"cmd":"step","steps":-1})",
       [] { n_frequency = 25'000'000; },  // the bottom of the low band, as read last
       false,
       "Frequency out of range",
       {}},
      {"mode", R"({"cmd":"mode","mode":"am"})", [] {}, false, nullptr, {"06 02"}},
      {"relay refused by the receiver", R"({"cmd":"relay","on":true})", [] {}, true, WHY_RECEIVER_REFUSED,
       Frames(4, "7F 03")},
      {"speaker off",
       R"({"cmd":"speaker","on":false})",
       [] { speaker_control = 2; },
       false,
       nullptr,
       {"7F 0B"}},
      {"levels to the computer",
       R"({"cmd":"levels","control":"remote"})",
       [] {
         std::strcpy(volume_setting, "42");
         std::strcpy(squelch_setting, "07");
       },
       false,
       nullptr,
       {"7F 13 01", "7F 15 42", "7F 17 07"}},
      {"levels to the knobs",
       R"({"cmd":"levels","control":"local"})",
       [] { volume_squelch_control_status = 1; },
       false,
       nullptr,
       {"7F 13 00"}},
      {"decoder", R"({"cmd":"decoder","decoder":"ltr"})", [] {}, false, nullptr, {"7F 11 01"}},
      {"decoder, KT418",
       R"({"cmd":"decoder","decoder":"ltr"})",
       [] { device = DEVICE_EMULATION; },
       false,
       WHY_NO_LTR,
       {}},
  };
  link_found();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scan_mode = 0;
    n_frequency = 146'520'000;
    set_tuning_step(5'000);
    device = DEVICE_NATIVE;
    cellular_capable = 1;
    speaker_control = volume_squelch_control_status = 0;
    services_pass_done(test::reading());  // read back: nothing of the last case remembered
    c.set_up();
    refuse = c.receiver_refuses;
    taken(browser);
    size_t before = frames().size();
    send(c.command);
    EXPECT_EQ(change_queue_waiting(), 1) << "answered when it has run";
    EXPECT_EQ(services_between_passes(), 0);
    Members m = answer();
    EXPECT_EQ(m["type"].text, c.refusal ? "refused" : "done");
    if (c.refusal) {
      EXPECT_EQ(m["message"].text, c.refusal);
    }
    Frames all = frames();
    EXPECT_EQ(Frames(all.begin() + static_cast<long>(before), all.end()), c.frames);
  }
}

// The page, the network server and the panel share one queue: the changes
// run in the order they were asked, whoever asked, and the same check
// refuses them both, each in its own words.
TEST_F(WebPart, ThePageAndTheNetworkServerShareOneQueue) {
  rigctl::server_start(nullptr);
  link_found();
  int client = fake::net_connect();
  int other = fake::net_connect();
  rigctl::server_turn();
  fake::net_client_send(client, "F 146525000\n");
  rigctl::server_turn();
  send(R"({"cmd":"tune","hz":146550000,"id":1})");
  fake::net_client_send(other, "F 146575000\n");
  rigctl::server_turn();
  EXPECT_EQ(change_queue_waiting(), 3);
  EXPECT_EQ(services_between_reads(), 0);
  EXPECT_EQ(frames(), (Frames{"05 00 50 52 46 01", "05 00 00 55 46 01", "05 00 50 57 46 01"}));
  EXPECT_EQ(fake::net_client_take(client), "RPRT 0\n");
  EXPECT_EQ(fake::net_client_take(other), "RPRT 0\n");
  EXPECT_EQ(answer()["id"].text, "1");

  scan_mode = 1;
  fake::net_client_send(client, "F 146525000\n");
  rigctl::server_turn();
  send(R"({"cmd":"tune","hz":146525000})");
  services_between_passes();
  EXPECT_EQ(fake::net_client_take(client), "RPRT -9\n");
  EXPECT_EQ(answer()["message"].text, WHY_SCANNING);
  rigctl::server_stop();
}

// A part that drives the receiver (the band scope's sweep takes the pass)
// has the frequency and the mode: a tune from the page is refused, not
// slipped between two of its exchanges.
TEST_F(WebPart, WhileAPartDrivesTheReceiverTunesAreRefused) {
  static bool sweeping = true;
  add_service({.take_pass = [] { return sweeping ? PASS_TAKEN : PASS_NOT_TAKEN; }});
  link_found();
  EXPECT_EQ(services_take_pass(), PASS_TAKEN);
  send(R"({"cmd":"tune","hz":146550000})");
  send(R"({"cmd":"mode","mode":"wfm"})");
  services_between_passes();
  std::vector<Members> answers;
  for (Members& m : taken(browser))
    if (m["type"].text == "refused") answers.push_back(m);
  ASSERT_EQ(answers.size(), 2u);
  for (Members& m : answers) EXPECT_EQ(m["message"].text, WHY_DRIVEN);
  EXPECT_TRUE(frames().empty());
  sweeping = false;
  EXPECT_EQ(services_take_pass(), PASS_NOT_TAKEN);
  send(R"({"cmd":"tune","hz":146550000})");
  services_between_passes();
  EXPECT_EQ(answer()["type"].text, "done");
}

// No control phase, no queue that runs: refused at once, and a change
// still waiting when the link goes is refused with it.
TEST_F(WebPart, WithoutTheReceiverChangesAreRefusedAtOnce) {
  send(R"({"cmd":"tune","hz":146520000,"id":4})");
  Members m = answer();
  EXPECT_EQ(m["type"].text, "refused");
  EXPECT_EQ(m["id"].text, "4");
  EXPECT_EQ(m["message"].text, "no receiver yet: the program is searching for it");
  link_found();
  send(R"({"cmd":"tune","hz":146520000,"id":5})");
  services_link_lost();
  m = answer();
  EXPECT_EQ(m["id"].text, "5");
  EXPECT_EQ(m["message"].text, WHY_LOST);
  send(R"({"cmd":"tune","hz":146520000,"id":6})");
  EXPECT_EQ(answer()["message"].text, WHY_LOST);
  EXPECT_EQ(change_queue_waiting(), 0);
  EXPECT_TRUE(frames().empty());
}

// A browser that leaves takes its waiting change with it.
TEST_F(WebPart, ABrowserThatLeavesTakesItsChangeOffTheQueue) {
  link_found();
  send(R"({"cmd":"tune","hz":146550000})");
  EXPECT_EQ(change_queue_waiting(), 1);
  fake::web_browser_close(browser);
  services_exchange_turn();
  services_between_passes();
  EXPECT_TRUE(frames().empty());
}

// The page's state is the pass's reading, the link's, the notice line's
// and the transmissions the tracker finished; every browser sees the same.
TEST_F(WebPart, ThePageShowsThePassReadingTheLinkAndTheTransmissions) {
  int second = connect();
  link_found();
  for (int b : {browser, second}) {
    Members m = taken(b).back();
    EXPECT_EQ(m["link"].text, "connected");
    EXPECT_EQ(m["hz"].text, "146520000");
  }
  PassReading open = test::reading();
  open.squelch_open = true;
  std::strcpy(open.signal, "72");
  std::strcpy(open.ctcss, "100.0");
  std::strcpy(open.dtmf, "911");
  open.decoder = NRZ_LTR;
  open.tape_on = true;
  services_pass_done(open);
  for (int b : {browser, second}) {
    Members m = taken(b).back();
    EXPECT_EQ(m["type"].text, "update");
    EXPECT_EQ(m["signal_dbm"].text, "-72");
    EXPECT_EQ(m["ctcss"].text, "100.0");
    EXPECT_EQ(m["dtmf"].text, "911");
    EXPECT_EQ(m["decoder"].text, "ltr");
    EXPECT_EQ(m["relay"].text, "true");
    EXPECT_FALSE(m.count("hz")) << "only what changed";
    EXPECT_FALSE(m.count("transmissions")) << "none finished yet";
  }
  // The tracker finishes one (the activity log's listener, through main):
  // on the page after the pass's keys.
  Record heard;
  heard.event = Event::transmission;
  heard.time_ms = 1'767'225'600'000;
  heard.duration_ticks = 91;  // five seconds
  heard.tuned = true;
  heard.hz = 146'520'000;
  heard.mode = MODE_NFM;
  heard.signal_count = 3;
  heard.signal_best = 72;
  std::strcpy(heard.ctcss, "100.0");
  web::web_part_transmission(heard);
  services_between_passes();
  Members m = taken(browser).back();
  std::vector<json_check::Member> list;
  ASSERT_EQ(json_check::read_array(m["transmissions"].text, list), "");
  ASSERT_EQ(list.size(), 1u);
  Members t = parsed(list[0].text);
  EXPECT_EQ(t["time_ms"].text, "1767225600000");
  EXPECT_EQ(t["hz"].text, "146520000");
  EXPECT_EQ(t["seconds"].text, "5.0");
  EXPECT_EQ(t["signal_dbm"].text, "-72");
  EXPECT_EQ(t["ctcss"].text, "100.0");
  services_link_lost();
  EXPECT_EQ(taken(browser).back()["link"].text, "lost");
}

// The channel lists and the scanner (control/memory.h, which the channels
// part provides): three channels numbered 1, 2 and 5.
const MemoryChannel LIST[] = {
    {1, 146'520'000, MODE_NFM, 885, 0, false, false, "Calling"},
    {2, 145'500'000, MODE_NFM, 0, 0, false, false, "Repeater North"},
    {5, 162'550'000, MODE_WFM, 0, 0, true, false, "Weather"},
};
struct ListAsked {
  std::vector<int32_t> tunes;
  std::vector<ScanAsk> scans;
  int lockouts = 0;
  const char* refusal = nullptr;  // what the lists answer; null: they do it
} list_asked;

Memory lists() {
  return {.channel =
              [](int32_t number, MemoryChannel* out) {
                for (const MemoryChannel& c : LIST)
                  if (c.number == number) {
                    *out = c;
                    return true;
                  }
                return false;
              },
          .numbers =
              [](int32_t* first, int32_t* last) {
                *first = 1;
                *last = 5;
                return true;
              },
          .tune =
              [](int32_t number, const char** why) {
                list_asked.tunes.push_back(number);
                *why = list_asked.refusal;
                return list_asked.refusal ? RC_REJECTED : 0;
              },
          .scan =
              [](ScanAsk ask, const char** why) {
                list_asked.scans.push_back(ask);
                *why = list_asked.refusal;
                return !list_asked.refusal;
              },
          .lockout =
              [](const char** why) {
                ++list_asked.lockouts;
                *why = list_asked.refusal;
                return !list_asked.refusal;
              }};
}

// Tune a channel, start and stop the scan and the search, lock out the
// channel: each asks the lists, and a refusal comes in their words.
TEST_F(WebPart, TheListsCommandsAskTheChannelListsAndTheScanner) {
  set_memory(lists());
  link_found();
  struct Case {
    const char* command;
    const char* refusal;  // the lists'
    bool scanning;        // the receiver's own scan
    std::vector<int32_t> tunes;
    std::vector<ScanAsk> scans;
    int lockouts;
    const char* answer;  // null: done
  } cases[] = {
      {R"({"cmd":"channel","number":2})", nullptr, false, {2}, {}, 0, nullptr},
      {R"({"cmd":"channel","number":3})", "no such channel", false, {3}, {}, 0, "no such channel"},
      {R"({"cmd":"channel","number":1})", nullptr, true, {}, {}, 0, WHY_SCANNING},
      {R"({"cmd":"scan","run":true})", nullptr, false, {}, {ScanAsk::lists}, 0, nullptr},
      {R"({"cmd":"scan","run":false})", nullptr, false, {}, {ScanAsk::stop}, 0, nullptr},
      {R"({"cmd":"search","run":true})",
       "no --search range: start the program with --search LOW:HIGH",
       false,
       {},
       {ScanAsk::search},
       0,
       "no --search range: start the program with --search LOW:HIGH"},
      {R"({"cmd":"search","run":false})", nullptr, false, {}, {ScanAsk::stop}, 0, nullptr},
      {R"({"cmd":"lockout"})", nullptr, false, {}, {}, 1, nullptr},
      {R"({"cmd":"lockout"})",
       "the program's scan is on no channel of a list",
       false,
       {},
       {},
       1,
       "the program's scan is on no channel of a list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    list_asked = {};
    list_asked.refusal = c.refusal;
    scan_mode = c.scanning ? 1 : 0;
    send(c.command);
    services_between_passes();
    Members m = answer();
    EXPECT_EQ(m["type"].text, c.answer ? "refused" : "done");
    if (c.answer) {
      EXPECT_EQ(m["message"].text, c.answer);
    }
    EXPECT_EQ(list_asked.tunes, c.tunes);
    EXPECT_EQ(list_asked.scans, c.scans);
    EXPECT_EQ(list_asked.lockouts, c.lockouts);
  }
  // Without lists or a scanner the same commands are refused so.
  scan_mode = 0;
  set_memory({});
  send(R"({"cmd":"channel","number":2})");
  services_between_passes();
  EXPECT_EQ(answer()["message"].text, WHY_NO_LIST);
  send(R"({"cmd":"scan","run":true})");
  services_between_passes();
  EXPECT_EQ(answer()["message"].text, WHY_NO_SCANNER);
}

// The page's list: the lists' channels in the order of their numbers, a
// page from any row; the program's scan as the scanner says it, with the
// channel it holds.
TEST_F(WebPart, TheChannelListAndTheProgramsScanOnThePage) {
  set_memory(lists());
  link_found();
  struct Page {
    int from;
    std::vector<std::string> numbers;
  } pages[] = {{0, {"1", "2", "5"}}, {1, {"2", "5"}}, {2, {"5"}}, {3, {}}};
  for (const Page& p : pages) {
    send(R"({"cmd":"channels","from":)" + std::to_string(p.from) + "}");
    Members m = answer();
    EXPECT_EQ(m["total"].text, "3");
    std::vector<json_check::Member> rows;
    ASSERT_EQ(json_check::read_array(m["rows"].text, rows), "");
    std::vector<std::string> numbers;
    for (const auto& r : rows) numbers.push_back(parsed(r.text)["number"].text);
    EXPECT_EQ(numbers, p.numbers) << "from " << p.from;
    if (p.from == 0) {
      EXPECT_EQ(parsed(rows[2].text)["name"].text, "Weather");
      EXPECT_EQ(parsed(rows[2].text)["locked_out"].text, "true");
    }
  }
  taken(browser);
  services_note({.kind = NoteKind::scan_started, .scope = ScanScope::list});
  PassReading held = test::reading();
  held.channel = 2;
  std::strcpy(held.name, "Repeater North");
  services_pass_done(held);
  Members scan = parsed(taken(browser).back()["scan"].text);
  EXPECT_EQ(scan["state"].text, "scan");
  EXPECT_EQ(scan["channel"].text, "2");
  EXPECT_EQ(scan["name"].text, "Repeater North");
  services_note({.kind = NoteKind::scan_stopped, .scope = ScanScope::list});
  services_note({.kind = NoteKind::scan_started, .scope = ScanScope::search});
  services_pass_done(test::reading());
  scan = parsed(taken(browser).back()["scan"].text);
  EXPECT_EQ(scan["state"].text, "search");
  EXPECT_EQ(scan["channel"].text, "null");
  services_note({.kind = NoteKind::scan_stopped, .scope = ScanScope::search});
  services_between_passes();
  EXPECT_EQ(parsed(taken(browser).back()["scan"].text)["state"].text, "off");
}

// The notice line's message: while searching as it changes, in the
// control phase after each pass's keys, not between its reads.
TEST_F(WebPart, TheNoticeLinesMessageWhileSearchingAndOnceAPass) {
  static const NoticeSource source = notice_source(35, false);
  notice_set(source, "no reply from the receiver (9600 8N1, address 80)");
  services_exchange_turn();
  EXPECT_EQ(taken(browser).back()["notice"].text, "no reply from the receiver (9600 8N1, address 80)");
  services_exchange_turn();
  EXPECT_TRUE(taken(browser).empty()) << "unchanged: not sent again";
  link_found();
  taken(browser);
  notice_set(source, "rigctld server: client 127.0.0.1 connected");
  services_between_reads();
  for (Members& m : taken(browser)) EXPECT_FALSE(m.count("notice"));
  services_between_passes();
  EXPECT_EQ(taken(browser).back()["notice"].text, "rigctld server: client 127.0.0.1 connected");
  notice_set(source, nullptr);
}

// The band scope's chart and the hits come from what main hands the part,
// after every pass's keys, also while the sweep takes the passes.
TEST_F(WebPart, TheChartWhileASweepRunsAndTheHits) {
  static bool sweeping = true;
  static int hits_calls = 0;
  web::web_part_links({.sweep =
                           [](web::Sweep& out) {
                             if (!sweeping) return false;
                             out.low_hz = 144'000'000;
                             out.step_hz = 25'000;
                             out.points = 3;
                             out.level_tenths[0] = -1200;
                             out.level_tenths[1] = -705;
                             out.level_tenths[2] = web::WEB_NO_LEVEL;
                             return true;
                           },
                       .hits =
                           [](web::Hit* out, int room) {
                             if (++hits_calls > 1) return -1;  // unchanged since
                             EXPECT_GE(room, 1);
                             out[0] = {145'500'000, "Repeater North", 4, 41'000, 1'767'225'612'300, true,
                                       -68};
                             return 1;
                           }});
  link_found();
  taken(browser);
  services_between_passes();
  Members m = taken(browser).back();
  Members sweep = parsed(m["sweep"].text);
  EXPECT_EQ(sweep["low_hz"].text, "144000000");
  EXPECT_EQ(sweep["step_hz"].text, "25000");
  EXPECT_EQ(sweep["levels"].text, "[-120.0,-70.5,null]");
  std::vector<json_check::Member> hits;
  ASSERT_EQ(json_check::read_array(m["hits"].text, hits), "");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(parsed(hits[0].text)["name"].text, "Repeater North");
  services_between_passes();
  EXPECT_TRUE(taken(browser).empty()) << "nothing changed: nothing sent";
  sweeping = false;
  services_between_passes();
  m = taken(browser).back();
  EXPECT_EQ(m["sweep"].text, "null") << "no sweep runs";
  EXPECT_FALSE(m.count("hits")) << "the hits kept";
}

}  // namespace
}  // namespace qvx
