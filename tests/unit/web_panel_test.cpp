// The web part's core against the platform's fake browsers: what each
// browser is sent when it connects, when a pass is done, when it sends a
// command or a bad message, and what reaches the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fake.h"
#include "tests/support/json_check.h"
#include "web/panel.h"

namespace qvx::web {
namespace {

using json_check::Members;

// The program's side: the changes asked wait, as on the change queue,
// until the test runs them.
struct Asked {
  // Chosen by the panel and handed back through panel_change_done, so the outcome of a change
  // finds its way to the browser that asked for it.
  int ticket;
  Command change;
};
// Shared by the free functions given to panel_start and by the test bodies, so SetUp has to put
// this state back before a test begins.
std::vector<Asked> asked;
std::vector<Command> performed;
const char* refusal = nullptr;          // what running a change answers; null: done
const char* refused_at_once = nullptr;  // what ask answers; null: asked
bool running_now = false;               // cancel finds the change running
std::vector<ChannelRow> channels;

// A refusal here stores nothing, so run_asked never reports that ticket as done; the returned
// words are the whole outcome.
const char* ask(const Command& c, int ticket) {
  if (refused_at_once) return refused_at_once;
  asked.push_back({ticket, c});
  return nullptr;
}
bool cancel(int ticket) {
  // The entry stays in the list, so run_asked still performs the change and reports its ticket
  // later, as for a change too far along to stop.
  if (running_now) return false;
  for (size_t i = 0; i < asked.size(); ++i)
    if (asked[i].ticket == ticket) {
      asked.erase(asked.begin() + static_cast<long>(i));
      return true;
    }
  // Also reached when a ticket is cancelled twice or after it has run, since both take it off the
  // list.
  ADD_FAILURE() << "cancelled a ticket never asked: " << ticket;
  return false;
}
// The program runs what was asked, oldest first.
void run_asked() {
  std::vector<Asked> now;
  // Emptied before anything runs: a change asked from within panel_change_done would land in the
  // fresh list and wait for the next call, without disturbing the loop.
  now.swap(asked);
  for (const Asked& a : now) {
    performed.push_back(a.change);
    // The refusal is read at this moment, so a test must set it before run_asked, not before the
    // command is sent.
    panel_change_done(a.ticket, refusal);
  }
}
int channel_count() { return static_cast<int>(channels.size()); }
bool channel_row(int i, ChannelRow& row) {
  if (i < 0 || i >= channel_count()) return false;
  row = channels[static_cast<size_t>(i)];
  return true;
}

// EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value;
// unreadable text fails the test and the caller goes on with what was read.
Members parsed(const std::string& text) {
  Members m;
  EXPECT_EQ(json_check::read_object(text, m), "") << text;
  return m;
}

class WebPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::reset();
    asked.clear();
    performed.clear();
    refusal = refused_at_once = nullptr;
    running_now = false;
    channels.clear();
    // Comes after the resets, so the panel starts on empty fakes and no channels.
    panel_start({ask, cancel, channel_count, channel_row});
  }
  void TearDown() override { panel_stop(); }

  // What `browser` was sent since the last look, each read as JSON.
  std::vector<Members> sent(int browser) {
    std::vector<Members> out;
    for (const std::string& text : fake::web_browser_take(browser)) out.push_back(parsed(text));
    return out;
  }
  // Takes everything that waits, so a second look finds nothing. With no message it returns an
  // empty object rather than index an empty vector.
  Members only(int browser) {
    auto all = sent(browser);
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? Members{} : all[0];
  }
  // The turn lets the panel greet the newcomer; throwing that greeting away means a later only()
  // counts just the messages the test itself caused.
  int connected() {
    int b = fake::web_connect();
    panel_turn();
    fake::web_browser_take(b);  // its whole state
    return b;
  }
  // The fields not named are zeroed, so two calls with the same frequency give equal states and a
  // publish of the second counts as no change.
  static PanelState tuned(int32_t hz) {
    PanelState s{};
    s.link = Link::connected;
    s.hz = hz;
    s.mode = MODE_NFM;
    return s;
  }
};

TEST_F(WebPanel, ABrowserGetsTheWholeStateThenWhatChangedOncePerPass) {
  panel_publish(tuned(146520000));
  int first = fake::web_connect();
  panel_turn();
  Members whole = only(first);
  EXPECT_EQ(whole["type"].text, "state");
  EXPECT_EQ(whole["hz"].text, "146520000");
  EXPECT_EQ(whole["link"].text, "connected");

  // A fresh object with equal values: what counts is the content, not that a publish took place.
  panel_publish(tuned(146520000));
  EXPECT_TRUE(sent(first).empty()) << "nothing changed: nothing sent";

  int second = fake::web_connect();
  panel_turn();
  EXPECT_EQ(only(second)["hz"].text, "146520000");
  PanelState now = tuned(146550000);
  now.squelch_open = true;
  // No panel_turn follows before the browsers are looked at: publishing is itself what sends the
  // update.
  panel_publish(now);
  for (int b : {first, second}) {
    Members m = only(b);
    EXPECT_EQ(m["type"].text, "update");
    EXPECT_EQ(m["hz"].text, "146550000");
    EXPECT_EQ(m["squelch_open"].text, "true");
    EXPECT_EQ(m.size(), 3u) << "the two fields that changed and the type";
  }
}

TEST_F(WebPanel, ABadMessageGetsAnErrorThatBrowserOnlyAndNothingElseHappens) {
  int bad = connected();
  int other = connected();
  // In turn: valid JSON that is no object, a number given as a string, an unknown command, and a
  // good command with a member it does not have.
  const std::string messages[] = {
      "146.52",
      R"({"cmd":"tune","hz":"146.52"})",
      R"({"cmd":"format_disk","id":3})",
      R"({"cmd":"tune","hz":146520000,"force":true})",
  };
  for (const std::string& text : messages) {
    fake::web_browser_send(bad, text);
    panel_turn();
    Members m = only(bad);
    EXPECT_EQ(m["type"].text, "error") << text;
    EXPECT_FALSE(m["message"].text.empty()) << text;
  }
  fake::web_browser_refuse(bad, "message of 5000 bytes: at most 1024 are read");
  panel_turn();
  Members m = only(bad);
  EXPECT_EQ(m["type"].text, "error");
  EXPECT_EQ(m["message"].text, "message of 5000 bytes: at most 1024 are read");
  // Would carry out anything a bad message had managed to queue, which makes the empty list below
  // meaningful.
  run_asked();
  EXPECT_TRUE(performed.empty()) << "no change reached the program";
  EXPECT_TRUE(sent(other).empty());
  EXPECT_TRUE(sent(bad).empty());
  EXPECT_TRUE(fake::web_browser_connected(bad)) << "a bad message does not cost the connection";
}

TEST_F(WebPanel, ChangesRunBetweenPassesInOrderAndEachIsAnsweredToItsBrowser) {
  int a = connected();
  int b = connected();
  // Both browsers use id 1: an id belongs to the browser that chose it, so equal ids must not mix
  // up the answers.
  fake::web_browser_send(a, R"({"cmd":"tune","hz":146520000,"id":1})");
  fake::web_browser_send(b, R"({"cmd":"mode","mode":"am","id":1})");
  fake::web_browser_send(a, R"({"cmd":"relay","on":true})");
  panel_turn();
  EXPECT_EQ(asked.size(), 3u);
  EXPECT_TRUE(sent(a).empty()) << "answered once the program has run it";
  run_asked();
  ASSERT_EQ(performed.size(), 3u);
  EXPECT_EQ(performed[0].action, Action::tune);
  EXPECT_EQ(performed[0].value, 146520000);
  EXPECT_EQ(performed[1].action, Action::mode);
  EXPECT_EQ(performed[1].value, MODE_AM);
  EXPECT_EQ(performed[2].action, Action::relay);
  auto to_a = sent(a);
  ASSERT_EQ(to_a.size(), 2u);
  EXPECT_EQ(to_a[0]["type"].text, "done");
  EXPECT_EQ(to_a[0]["cmd"].text, "tune");
  EXPECT_EQ(to_a[0]["id"].text, "1");
  EXPECT_EQ(to_a[1]["cmd"].text, "relay");
  // A command sent without an id is answered without one, not with an empty or zero id.
  EXPECT_FALSE(to_a[1].count("id"));
  Members to_b = only(b);
  EXPECT_EQ(to_b["cmd"].text, "mode");
  EXPECT_EQ(to_b["id"].text, "1");
}

TEST_F(WebPanel, ARefusalIsSentAsARefusalWithTheProgramsWords) {
  int a = connected();
  int b = connected();
  // This text alone causes the refusal. The fake program checks no range, though 600 MHz does lie
  // in the gap between the two it names.
  refusal = "frequency out of range: 25-520, 760-1300 MHz";
  fake::web_browser_send(a, R"({"cmd":"tune","hz":600000000,"id":5})");
  panel_turn();
  run_asked();
  Members m = only(a);
  EXPECT_EQ(m["type"].text, "refused");
  EXPECT_EQ(m["cmd"].text, "tune");
  EXPECT_EQ(m["id"].text, "5");
  EXPECT_EQ(m["message"].text, "frequency out of range: 25-520, 760-1300 MHz");
  EXPECT_TRUE(sent(b).empty());
}

TEST_F(WebPanel, TheChannelListIsAnsweredAtOncePageByPage) {
  for (int i = 1; i <= 60; ++i) channels.push_back({i, 146000000 + i * 12500, MODE_NFM, "", i == 3});
  std::snprintf(channels[2].name, sizeof channels[2].name, "Three");
  int a = connected();
  struct Page {
    const char* ask;
    // A page starts at a row counted from 0, not at a channel number: row 50 holds channel 51 and
    // leaves 10 of the 60. Starting at or past the end still gets an answer, with no rows and the
    // full total.
    int from, rows, first_number;
  } pages[] = {
      {R"({"cmd":"channels","from":0})", 0, WEB_CHANNEL_ROWS, 1},
      {R"({"cmd":"channels","from":50})", 50, 10, 51},
      {R"({"cmd":"channels","from":60})", 60, 0, 0},
      {R"({"cmd":"channels","from":1000})", 1000, 0, 0},
  };
  for (const Page& p : pages) {
    fake::web_browser_send(a, p.ask);
    // No run_asked is needed: the list is answered within the turn and does not pass through ask.
    panel_turn();
    Members m = only(a);
    EXPECT_EQ(m["type"].text, "channels") << p.ask;
    EXPECT_EQ(m["from"].text, std::to_string(p.from));
    EXPECT_EQ(m["total"].text, "60");
    std::vector<json_check::Member> rows;
    ASSERT_EQ(json_check::read_array(m["rows"].text, rows), "");
    ASSERT_EQ(rows.size(), static_cast<size_t>(p.rows)) << p.ask;
    if (p.rows) {
      EXPECT_EQ(parsed(rows[0].text)["number"].text, std::to_string(p.first_number));
    }
    if (p.from == 0) {
      Members third = parsed(rows[2].text);
      EXPECT_EQ(third["name"].text, "Three");
      EXPECT_EQ(third["locked_out"].text, "true");
    }
  }
  EXPECT_TRUE(performed.empty()) << "a question is no change";
}

TEST_F(WebPanel, ABrowserThatLeavesTakesItsQueuedChangesWithIt) {
  int a = connected();
  int b = connected();
  fake::web_browser_send(a, R"({"cmd":"tune","hz":146520000})");
  fake::web_browser_send(b, R"({"cmd":"volume","level":30})");
  // Closed before the panel has had a turn, so the command is still unread when its sender is
  // gone; it must not be performed either way.
  fake::web_browser_close(a);
  panel_turn();
  run_asked();
  ASSERT_EQ(performed.size(), 1u);
  EXPECT_EQ(performed[0].action, Action::volume);
  EXPECT_EQ(only(b)["type"].text, "done");
  EXPECT_FALSE(fake::web_browser_connected(a));
  panel_publish(tuned(147000000));
  EXPECT_EQ(only(b)["hz"].text, "147000000");
}

TEST_F(WebPanel, TooManyChangesAtOnceAreTurnedAwayAsBusy) {
  int a = connected();
  // One more than the limit, with ids from 0, so the id of the last equals WEB_PENDING_CHANGES and
  // is the one turned away.
  for (int i = 0; i <= WEB_PENDING_CHANGES; ++i)
    fake::web_browser_send(
        a, R"({"cmd":"volume","level":)" + std::to_string(i) + R"(,"id":)" + std::to_string(i) + "}");
  panel_turn();
  Members busy = only(a);
  EXPECT_EQ(busy["type"].text, "error");
  EXPECT_EQ(busy["id"].text, std::to_string(WEB_PENDING_CHANGES));
  run_asked();
  EXPECT_EQ(performed.size(), static_cast<size_t>(WEB_PENDING_CHANGES));
  // The busy error was already taken above, so these are the answers to the accepted changes
  // alone.
  EXPECT_EQ(sent(a).size(), static_cast<size_t>(WEB_PENDING_CHANGES));
}

// Refused before it could be asked (no receiver yet, the queue full): the
// answer comes at once, and its place is free for the next.
TEST_F(WebPanel, AChangeTheProgramCannotTakeIsRefusedAtOnce) {
  int a = connected();
  refused_at_once = "no receiver yet: the program is searching for it";
  // Goes one past the limit, one change at a time. If a refused change kept its place, the last
  // would come back as an error for being busy instead of as refused.
  for (int i = 0; i <= WEB_PENDING_CHANGES; ++i) {
    fake::web_browser_send(a, R"({"cmd":"tune","hz":146520000,"id":)" + std::to_string(i) + "}");
    panel_turn();
    Members m = only(a);
    EXPECT_EQ(m["type"].text, "refused");
    EXPECT_EQ(m["id"].text, std::to_string(i));
    EXPECT_EQ(m["message"].text, refused_at_once);
  }
  refused_at_once = nullptr;
  fake::web_browser_send(a, R"({"cmd":"relay","on":true})");
  panel_turn();
  EXPECT_EQ(asked.size(), 1u) << "every refused change gave its place back";
}

// A change that runs when its browser leaves ends unanswered, and its
// ticket is not given to another until it has ended.
TEST_F(WebPanel, AChangeRunningWhenItsBrowserLeavesEndsUnanswered) {
  int a = connected();
  fake::web_browser_send(a, R"({"cmd":"tune","hz":146520000})");
  panel_turn();
  ASSERT_EQ(asked.size(), 1u);
  // Makes cancel answer false, so the change stays listed after its browser has gone.
  running_now = true;
  fake::web_browser_close(a);
  panel_turn();
  int b = connected();
  fake::web_browser_send(b, R"({"cmd":"volume","level":30,"id":9})");
  panel_turn();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_NE(asked[1].ticket, asked[0].ticket) << "the running change keeps its ticket";
  running_now = false;
  // Ends the departed browser's change first, then the volume. Since only() demands a single
  // message, an answer meant for the first must not reach the second browser.
  run_asked();
  Members m = only(b);
  EXPECT_EQ(m["cmd"].text, "volume");
  EXPECT_EQ(m["id"].text, "9");
}

// A browser that stops reading is dropped once its queue is full; the
// others go on getting every update.
TEST_F(WebPanel, ABrowserThatStopsReadingIsDroppedAndTheOthersGoOn) {
  int slow = connected();
  int fine = connected();
  fake::web_browser_stop_reading(slow);
  // Each step publishes a different frequency, so each causes an update, and the count goes one
  // beyond what a queue holds.
  for (int i = 1; i <= WEB_QUEUE_MESSAGES + 1; ++i) {
    panel_publish(tuned(146000000 + i * 12500));
    // Reading on every step keeps this browser's queue from filling, which is the only difference
    // between the two.
    EXPECT_EQ(sent(fine).size(), 1u) << i;
  }
  EXPECT_FALSE(fake::web_browser_connected(slow));
  EXPECT_TRUE(fake::web_browser_connected(fine));
}

}  // namespace
}  // namespace qvx::web
