// The page's messages: the whole state a browser gets when it connects,
// the updates that carry only what changed, the answers to its commands,
// each strict JSON as the page's JSON.parse and the tests' reader take it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/json_check.h"
#include "web/encode.h"

namespace qvx::web {
namespace {

using json_check::Kind;
using json_check::Members;

// Encodes panel states, updates and command answers into this one buffer, then parses them back
// with the strict reader of json_check and compares the members. lively() gives the filled state
// that most state tests start from, by copying it and altering a few fields. read() turns the
// buffer into members; object_of() and array_of() go one level deeper from a member's raw text.
// Each encode call overwrites the buffer, so a message has to be read before the next one is made.
// The buffer has one byte more than the longest message allowed.
char out[WEB_MESSAGE_BYTES + 1];

// The size comes from the array type, so this takes real arrays and no pointers. A text that is
// too long is cut to N - 1 characters, and the end is always written; an empty text clears the
// field.
template <size_t N>
void put(char (&to)[N], const char* text) {
  std::snprintf(to, N, "%s", text);
}

// A receiver on 146.52 MHz narrow FM with a transmission open: every
// field holds something.
PanelState lively() {
  PanelState s{};
  s.link = Link::connected;
  s.hz = 146520000;
  s.mode = MODE_NFM;
  s.squelch_open = true;
  // signal_dbm counts only while this is set; with it false the number beside it is stale and is
  // neither shown nor compared.
  s.has_signal = true;
  s.signal_dbm = -85;
  s.volume = 40;
  s.squelch = 20;
  s.levels_remote = true;
  put(s.ctcss, "100.0");
  put(s.dcs, "023");
  put(s.ltr.area, "1");
  put(s.ltr.go_to, "05");
  put(s.ltr.home, "07");
  put(s.ltr.id, "123");
  put(s.ltr.free, "09");
  s.decoder_ltr = true;
  put(s.dtmf, "911*#");
  s.relay = true;
  s.speaker = false;
  s.receiver_scan = false;
  s.program_scan = ProgramScan::scan;
  s.channel = 12;
  // The quotes in the name must be escaped on the way out and come back unchanged when read.
  put(s.channel_name, "Repeater \"North\"");
  s.kt418 = false;
  put(s.firmware, "2.4");
  put(s.notice, "rigctld: client 127.0.0.1:5000 connected");
  s.transmission_count = 1;
  // The duration is in milliseconds and goes out as seconds with one decimal: 3240 becomes 3.2.
  // The flag before -72 says that the level is known.
  s.transmissions[0] = {1767225600000, 146520000, MODE_NFM, 3240, true, -72, "100.0", "", "", "55"};
  s.sweep.running = true;
  s.sweep.low_hz = 144000000;
  s.sweep.step_hz = 12500;
  s.sweep.points = 4;
  // Levels are whole tenths, so -1200 goes out as -120.0 and -855 as -85.5. WEB_NO_LEVEL marks a
  // point without a measurement and goes out as null.
  s.sweep.level_tenths[0] = -1200;
  s.sweep.level_tenths[1] = -855;
  s.sweep.level_tenths[2] = WEB_NO_LEVEL;
  s.sweep.level_tenths[3] = -1000;
  s.hit_count = 1;
  // In order: frequency, name, number of hits, airtime in milliseconds (12500 goes out as 12.5
  // seconds), time of the last hit, whether a peak is known, and the peak.
  s.hits[0] = {146520000, "Repeater North", 3, 12500, 1767225603240, true, -70};
  return s;
}

// Takes the return value of an encode call, made just before on `out`. A length of 0 or less is
// reported and then read as an empty text, since a negative one cast to size_t would ask for a
// huge string. The checks are EXPECT because ASSERT cannot be used in a function that returns a
// value.
Members read(int length) {
  EXPECT_GT(length, 0);
  Members m;
  std::string text(out, static_cast<size_t>(length > 0 ? length : 0));
  EXPECT_EQ(json_check::read_object(text, m), "") << text;
  return m;
}

// The reader hands a nested object over as raw JSON text, so it has to be parsed again here. A
// member that is null fails on its kind first.
Members object_of(const json_check::Member& member) {
  Members m;
  EXPECT_EQ(member.kind, Kind::object);
  EXPECT_EQ(json_check::read_object(member.text, m), "") << member.text;
  return m;
}

// Items that are objects keep their raw text and can go on to object_of().
std::vector<json_check::Member> array_of(const json_check::Member& member) {
  std::vector<json_check::Member> items;
  EXPECT_EQ(member.kind, Kind::array);
  EXPECT_EQ(json_check::read_array(member.text, items), "") << member.text;
  return items;
}

// Drops the kinds: a null item comes out as the text "null", just as a string of that content
// would.
std::vector<std::string> texts(const std::vector<json_check::Member>& items) {
  std::vector<std::string> t;
  for (const auto& i : items) t.push_back(i.text);
  return t;
}

// Checks the full message against lively() field by field. The values differ from the defaults
// wherever they can, so a field that was left out or mixed up with another shows.
TEST(WebEncode, TheWholeStateHasEveryFieldThePageShows) {
  Members m = read(encode_state(lively(), out, sizeof out));
  EXPECT_EQ(m["type"].text, "state");
  struct Field {
    const char* name;
    Kind kind;
    const char* text;
  } fields[] = {
      {"link", Kind::string, "connected"},
      {"hz", Kind::number, "146520000"},
      {"mode", Kind::string, "nfm"},
      {"squelch_open", Kind::literal, "true"},
      {"signal_dbm", Kind::number, "-85"},
      {"volume", Kind::number, "40"},
      {"squelch", Kind::number, "20"},
      {"levels", Kind::string, "remote"},
      {"ctcss", Kind::string, "100.0"},
      {"dcs", Kind::string, "023"},
      {"decoder", Kind::string, "ltr"},
      {"dtmf", Kind::string, "911*#"},
      {"relay", Kind::literal, "true"},
      {"speaker", Kind::literal, "false"},
      {"receiver_scan", Kind::literal, "false"},
      {"command_set", Kind::string, "native"},
      {"firmware", Kind::string, "2.4"},
      {"notice", Kind::string, "rigctld: client 127.0.0.1:5000 connected"},
  };
  for (const Field& f : fields) {
    // A missing field stops the test here under its own name, before a lookup could report it as a
    // wrong kind.
    ASSERT_TRUE(m.count(f.name)) << f.name;
    // The kind matters as much as the text: true as a literal and "true" as a string have the same
    // text but mean different things to the page.
    EXPECT_EQ(m[f.name].kind, f.kind) << f.name;
    EXPECT_EQ(m[f.name].text, f.text) << f.name;
  }
  Members ltr = object_of(m["ltr"]);
  EXPECT_EQ(ltr["area"].text, "1");
  EXPECT_EQ(ltr["goto"].text, "05");
  EXPECT_EQ(ltr["home"].text, "07");
  EXPECT_EQ(ltr["id"].text, "123");
  EXPECT_EQ(ltr["free"].text, "09");
  Members scan = object_of(m["scan"]);
  EXPECT_EQ(scan["state"].text, "scan");
  EXPECT_EQ(scan["channel"].text, "12");
  EXPECT_EQ(scan["name"].text, "Repeater \"North\"");

  auto log = array_of(m["transmissions"]);
  ASSERT_EQ(log.size(), 1u);
  Members t = object_of(log[0]);
  EXPECT_EQ(t["time_ms"].text, "1767225600000");
  EXPECT_EQ(t["hz"].text, "146520000");
  EXPECT_EQ(t["mode"].text, "nfm");
  EXPECT_EQ(t["seconds"].text, "3.2");
  EXPECT_EQ(t["signal_dbm"].text, "-72");
  EXPECT_EQ(t["ctcss"].text, "100.0");
  EXPECT_EQ(t["dtmf"].text, "55");

  Members sweep = object_of(m["sweep"]);
  EXPECT_EQ(sweep["low_hz"].text, "144000000");
  EXPECT_EQ(sweep["step_hz"].text, "12500");
  EXPECT_EQ(sweep["points"].text, "4");
  // The index of the first level in the list; a whole sweep starts at 0, an update may start
  // later.
  EXPECT_EQ(sweep["at"].text, "0");
  EXPECT_EQ(texts(array_of(sweep["levels"])),
            (std::vector<std::string>{"-120.0", "-85.5", "null", "-100.0"}));

  auto hits = array_of(m["hits"]);
  ASSERT_EQ(hits.size(), 1u);
  Members h = object_of(hits[0]);
  EXPECT_EQ(h["hz"].text, "146520000");
  EXPECT_EQ(h["name"].text, "Repeater North");
  EXPECT_EQ(h["hits"].text, "3");
  EXPECT_EQ(h["airtime_s"].text, "12.5");
  EXPECT_EQ(h["last_ms"].text, "1767225603240");
  EXPECT_EQ(h["peak_dbm"].text, "-70");
}

// What is not known or not there is null or empty, never a made-up value.
TEST(WebEncode, WhatIsNotKnownIsNull) {
  PanelState s{};  // searching: nothing read yet
  Members m = read(encode_state(s, out, sizeof out));
  EXPECT_EQ(m["link"].text, "searching");
  for (const char* name : {"hz", "mode", "signal_dbm", "ltr", "sweep"}) {
    // The kind tells a real null from a string that happens to spell it.
    EXPECT_EQ(m[name].kind, Kind::literal) << name;
    EXPECT_EQ(m[name].text, "null") << name;
  }
  // scan stays an object even when nothing runs; just its channel is null, and its state says off.
  EXPECT_EQ(object_of(m["scan"])["channel"].text, "null");
  EXPECT_EQ(object_of(m["scan"])["state"].text, "off");
  // An unknown tone is an empty string, unlike the numbers above, which are null.
  EXPECT_EQ(m["ctcss"].text, "");
  EXPECT_TRUE(array_of(m["transmissions"]).empty());
  EXPECT_TRUE(array_of(m["hits"]).empty());
  s.transmission_count = 1;
  // A negative duration has no length to show yet, so seconds must be null and not -0.0 or a small
  // negative number.
  s.transmissions[0].duration_ms = -1;  // still on the air
  EXPECT_EQ(object_of(array_of(read(encode_state(s, out, sizeof out))["transmissions"])[0])["seconds"].text,
            "null");
}

TEST(WebEncode, AnUpdateCarriesOnlyWhatChanged) {
  const PanelState was = lively();
  // 0 means that no message was made, which keeps it apart from a length.
  EXPECT_EQ(encode_update(was, was, out, sizeof out), 0) << "nothing changed, nothing to send";
  // One field of the message and a change to the state that must bring it. Groups go out as a
  // unit, so a new channel, channel name or scan state each bring "scan". signal_dbm has two rows,
  // for a new level and for a lost signal.
  struct Change {
    const char* field;
    std::function<void(PanelState&)> make;
  } changes[] = {
      {"link", [](PanelState& s) { s.link = Link::lost; }},
      {"hz", [](PanelState& s) { s.hz = 146550000; }},
      {"mode", [](PanelState& s) { s.mode = MODE_AM; }},
      {"squelch_open", [](PanelState& s) { s.squelch_open = false; }},
      {"signal_dbm", [](PanelState& s) { s.signal_dbm = -60; }},
      {"signal_dbm", [](PanelState& s) { s.has_signal = false; }},
      {"volume", [](PanelState& s) { s.volume = 41; }},
      {"squelch", [](PanelState& s) { s.squelch = 0; }},
      {"levels", [](PanelState& s) { s.levels_remote = false; }},
      {"ctcss", [](PanelState& s) { put(s.ctcss, "67.0"); }},
      {"dcs", [](PanelState& s) { put(s.dcs, "754"); }},
      {"ltr", [](PanelState& s) { put(s.ltr.free, "10"); }},
      {"decoder", [](PanelState& s) { s.decoder_ltr = false; }},
      {"dtmf", [](PanelState& s) { put(s.dtmf, "911*#0"); }},
      {"relay", [](PanelState& s) { s.relay = false; }},
      {"speaker", [](PanelState& s) { s.speaker = true; }},
      {"receiver_scan", [](PanelState& s) { s.receiver_scan = true; }},
      {"scan", [](PanelState& s) { s.channel = 13; }},
      {"scan", [](PanelState& s) { put(s.channel_name, "Other"); }},
      {"scan", [](PanelState& s) { s.program_scan = ProgramScan::search; }},
      {"command_set", [](PanelState& s) { s.kt418 = true; }},
      {"firmware", [](PanelState& s) { put(s.firmware, "2.5"); }},
      {"notice", [](PanelState& s) { put(s.notice, ""); }},
      {"transmissions", [](PanelState& s) { s.transmissions[0].duration_ms = 4000; }},
      {"transmissions", [](PanelState& s) { s.transmission_count = 0; }},
      {"sweep", [](PanelState& s) { s.sweep.level_tenths[3] = -990; }},
      {"sweep", [](PanelState& s) { s.sweep.running = false; }},
      {"hits", [](PanelState& s) { s.hits[0].hits = 4; }},
      {"hits", [](PanelState& s) { s.hit_count = 0; }},
  };
  for (const Change& c : changes) {
    // Starts from the untouched state each time, so changes do not add up from row to row.
    PanelState now = was;
    c.make(now);
    Members m = read(encode_update(was, now, out, sizeof out));
    EXPECT_EQ(m["type"].text, "update") << c.field;
    // Exactly two members, the type and the changed field: anything more means that an unchanged
    // field was sent along.
    EXPECT_EQ(m.size(), 2u) << c.field << ": " << out;
    EXPECT_TRUE(m.count(c.field)) << c.field << ": " << out;
  }
  // A signal no one reads: its stale value is no change.
  PanelState quiet = was, quieter = was;
  // Both states are without a signal and differ only in the number, -85 against -10, so nothing
  // may be sent.
  quiet.has_signal = quieter.has_signal = false;
  quieter.signal_dbm = -10;
  EXPECT_EQ(encode_update(quiet, quieter, out, sizeof out), 0);
}

// While the range stays, the points from the first that changed to the
// last; a new range (or a sweep started) comes whole.
TEST(WebEncode, TheSweepsPointsComeAsTheyChange) {
  PanelState was = lively();
  was.sweep.points = 10;
  // A flat line of ten equal points, so that any level that differs below was put there by the
  // test.
  for (int i = 0; i < 10; ++i) was.sweep.level_tenths[i] = -1200;
  PanelState now = was;
  // Points 5 and 7 change and 6 does not, yet 6 is sent too: the update is one run from first to
  // last, here three levels starting at 5.
  now.sweep.level_tenths[5] = -800;
  now.sweep.level_tenths[7] = -700;
  Members sweep = object_of(read(encode_update(was, now, out, sizeof out))["sweep"]);
  // Just "at" and "levels"; the range is not repeated while it stays the same.
  EXPECT_EQ(sweep.size(), 2u) << out;
  EXPECT_EQ(sweep["at"].text, "5");
  EXPECT_EQ(texts(array_of(sweep["levels"])), (std::vector<std::string>{"-80.0", "-120.0", "-70.0"}));

  now = was;
  // With another low end the old points belong to other frequencies, so all ten levels must come
  // again although none of them changed.
  now.sweep.low_hz = 145000000;
  sweep = object_of(read(encode_update(was, now, out, sizeof out))["sweep"]);
  EXPECT_EQ(sweep["low_hz"].text, "145000000");
  EXPECT_EQ(array_of(sweep["levels"]).size(), 10u);

  now = was;
  now.sweep.running = false;
  // A sweep that has stopped is sent as null, which tells the page to drop it; leaving the field
  // out would mean no change.
  EXPECT_EQ(read(encode_update(was, now, out, sizeof out))["sweep"].text, "null");
}

// Every text at its longest, each byte one that must be escaped: the whole
// state still fits one message, as valid JSON.
TEST(WebEncode, TheLargestStateFitsOneMessage) {
  PanelState s = lively();
  auto fill = [](char* text, size_t size) {
    std::memset(text, 0x01, size - 1);
    text[size - 1] = '\0';
  };
  fill(s.ctcss, sizeof s.ctcss);
  fill(s.dcs, sizeof s.dcs);
  fill(s.dtmf, sizeof s.dtmf);
  fill(s.channel_name, sizeof s.channel_name);
  fill(s.firmware, sizeof s.firmware);
  fill(s.notice, sizeof s.notice);
  fill(s.ltr.id, sizeof s.ltr.id);
  s.hz = INT32_MAX;
  s.transmission_count = WEB_TRANSMISSIONS;
  for (Transmission& t : s.transmissions) {
    // The assignment replaces the whole entry, texts included, so the texts are filled after it
    // and not before.
    t = {INT64_MAX, INT32_MAX, MODE_WFM, INT32_MAX - 100, true, -199, "", "", "", ""};
    fill(t.ctcss, sizeof t.ctcss);
    fill(t.dcs, sizeof t.dcs);
    fill(t.ltr_id, sizeof t.ltr_id);
    fill(t.dtmf, sizeof t.dtmf);
  }
  s.sweep.points = WEB_SWEEP_POINTS;
  // Goes out as -199.9, six characters for each point.
  for (int16_t& level : s.sweep.level_tenths) level = -1999;
  s.hit_count = WEB_HITS;
  for (Hit& h : s.hits) {
    h = {INT32_MAX, "", INT32_MAX, INT32_MAX - 100, INT64_MAX, true, -199};
    fill(h.name, sizeof h.name);
  }
  int length = encode_state(s, out, sizeof out);
  ASSERT_GT(length, 0) << "does not fit " << sizeof out << " bytes";
  // The buffer is a byte larger than the limit, so fitting into it does not by itself prove that
  // the limit is kept.
  EXPECT_LE(length, WEB_MESSAGE_BYTES);
  Members m = read(length);
  // The counts show that the message fits because there is room, not because entries were dropped.
  EXPECT_EQ(array_of(m["hits"]).size(), static_cast<size_t>(WEB_HITS));
  EXPECT_EQ(array_of(object_of(m["sweep"])["levels"]).size(), static_cast<size_t>(WEB_SWEEP_POINTS));
  // And an update from nothing to all of it too.
  EXPECT_GT(encode_update(PanelState{}, s, out, sizeof out), 0);
}

TEST(WebEncode, AnswersToCommands) {
  Members m = read(encode_done("tune", 7, out, sizeof out));
  EXPECT_EQ(m.size(), 3u);
  EXPECT_EQ(m["type"].text, "done");
  EXPECT_EQ(m["cmd"].text, "tune");
  EXPECT_EQ(m["id"].text, "7");
  // -1 stands for a command that came without an id; sending it back as a number would look like
  // an id to the page.
  m = read(encode_done("relay", -1, out, sizeof out));
  EXPECT_FALSE(m.count("id")) << "no id given, none sent back";

  // refused names the command and keeps its id, since the message itself was understood. error,
  // further down, has no "cmd": there the message could not be read as a command.
  m = read(encode_refused("tune", 8, "frequency out of range: 25-520, 760-1300 MHz", out, sizeof out));
  EXPECT_EQ(m["type"].text, "refused");
  EXPECT_EQ(m["cmd"].text, "tune");
  EXPECT_EQ(m["id"].text, "8");
  EXPECT_EQ(m["message"].text, "frequency out of range: 25-520, 760-1300 MHz");

  m = read(encode_error(-1, "not a JSON object: nothing at byte 0", out, sizeof out));
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(m["type"].text, "error");
  EXPECT_EQ(m["message"].text, "not a JSON object: nothing at byte 0");

  ChannelRow rows[2] = {{1, 146520000, MODE_NFM, "Calling", false},
                        {2, 162550000, MODE_WFM, "Weather", true}};
  // The arguments are the first index asked for, the size of the whole list, then the rows and
  // their count. The total of 120 is independent of the two rows sent, so the page can tell that
  // there are more.
  m = read(encode_channels(0, 120, rows, 2, out, sizeof out));
  EXPECT_EQ(m["type"].text, "channels");
  EXPECT_EQ(m["from"].text, "0");
  EXPECT_EQ(m["total"].text, "120");
  auto list = array_of(m["rows"]);
  ASSERT_EQ(list.size(), 2u);
  // The second row is the one examined because its mode and lockout differ from the first, so
  // values taken from the wrong row would show.
  Members second = object_of(list[1]);
  EXPECT_EQ(second["number"].text, "2");
  EXPECT_EQ(second["hz"].text, "162550000");
  EXPECT_EQ(second["mode"].text, "wfm");
  EXPECT_EQ(second["name"].text, "Weather");
  EXPECT_EQ(second["locked_out"].text, "true");
}

}  // namespace
}  // namespace qvx::web
