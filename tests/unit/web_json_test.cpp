// The web panel's JSON both ways: what the writer puts out is strict JSON
// (checked by the tests' own reader) and valid UTF-8 whatever the program's
// texts hold, and is never cut; the reader of the page's commands takes
// what RFC 8259 allows of a flat object and nothing else.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/json_check.h"
#include "web/json_in.h"
#include "web/json_out.h"

namespace qvx::web {
namespace {

// Checks the writer by reading its output back with the strict reader of json_check, and the
// reader by tables of texts it must take or refuse. A JsonOut is given a fixed buffer, is filled
// by begin, key, value and end calls in the order of the text, and is then asked for ok() and
// length(). This helper does that for one string, passed with its length so that a NUL inside it
// survives. The reader tests share one global JsonObject, which each read_object call fills anew,
// so its members must be looked at before the next call.
std::string written_string(const std::string& text) {
  char buf[256];
  JsonOut j(buf, sizeof buf);
  j.begin_object();
  j.key("s");
  j.string(text.data(), static_cast<int>(text.size()));
  j.end_object();
  EXPECT_TRUE(j.ok());
  return std::string(buf, static_cast<size_t>(j.length()));
}

// Each byte that belongs to no valid sequence becomes its own U+FFFD, written \xef\xbf\xbd: the
// cut sequence of two bytes gives two, the surrogate of three gives three. Valid characters of
// two, three and four bytes pass unchanged.
TEST(WebJsonOut, StringsComeBackAsWrittenOrWithTheReplacementCharacter) {
  struct Case {
    std::string in;
    std::string read_back;  // what a strict reader makes of it
  } cases[] = {
      {"plain", "plain"},
      {"quote \" and backslash \\", "quote \" and backslash \\"},
      {"line\nfeed\ttab\x01", "line\nfeed\ttab\x01"},
      {"delete \x7f", "delete \x7f"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xbb", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xbb"},
      // Bytes that are no UTF-8: a lone continuation, a cut sequence, an
      // overlong form, a surrogate, beyond U+10FFFF.
      {"a\x80z", "a\xef\xbf\xbdz"},
      {"cut \xe2\x82", "cut \xef\xbf\xbd\xef\xbf\xbd"},
      {"overlong \xc0\xaf", "overlong \xef\xbf\xbd\xef\xbf\xbd"},
      {"surrogate \xed\xa0\x80", "surrogate \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"beyond \xf4\x90\x80\x80", "beyond \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {std::string("nul \0 inside", 12), std::string("nul \0 inside", 12)},
  };
  for (const Case& c : cases) {
    std::string out = written_string(c.in);
    json_check::Members m;
    // Stops at output that does not parse, because the member compared below would then mean
    // nothing.
    ASSERT_EQ(json_check::read_object(out, m), "") << out;
    EXPECT_EQ(m["s"].kind, json_check::Kind::string);
    EXPECT_EQ(m["s"].text, c.read_back) << out;
  }
}

TEST(WebJsonOut, NestingNumbersAndLiteralsAreStrictJson) {
  char buf[512];
  JsonOut j(buf, sizeof buf);
  j.begin_object();
  j.number_member("big", 2147483647);
  j.number_member("negative", -85);
  j.key("tenths");
  j.begin_array();
  // tenths() takes a whole number of tenths. -5 is the awkward one: -5 / 10 is 0 in integer
  // division and loses the sign, yet the text must be -0.5.
  for (int64_t t : {-855, -5, 0, 5, 1234}) j.tenths(t);
  j.end_array();
  j.bool_member("yes", true);
  j.key("none");
  j.null();
  j.key("rows");
  j.begin_array();
  j.begin_object();
  j.text_member("a", "1");
  j.end_object();
  // An empty object as second item: a comma is needed before it and none inside it. The calls
  // never write commas themselves, so the writer has to keep track at every level.
  j.begin_object();
  j.end_object();
  j.end_array();
  j.end_object();
  ASSERT_TRUE(j.ok());
  std::string out(buf, static_cast<size_t>(j.length()));
  json_check::Members m;
  ASSERT_EQ(json_check::read_object(out, m), "") << out;
  EXPECT_EQ(m["big"].text, "2147483647");
  EXPECT_EQ(m["negative"].text, "-85");
  std::vector<json_check::Member> tenths;
  // The outer reader keeps the array as raw text, so it takes a second pass to get at the items.
  ASSERT_EQ(json_check::read_array(m["tenths"].text, tenths), "");
  std::vector<std::string> as_text;
  for (const auto& t : tenths) as_text.push_back(t.text);
  EXPECT_EQ(as_text, (std::vector<std::string>{"-85.5", "-0.5", "0.0", "0.5", "123.4"}));
  EXPECT_EQ(m["yes"].text, "true");
  EXPECT_EQ(m["none"].text, "null");
  std::vector<json_check::Member> rows;
  ASSERT_EQ(json_check::read_array(m["rows"].text, rows), "");
  EXPECT_EQ(rows.size(), 2u);
}

// A text that does not fit is refused whole: never a cut message that
// the page would take for a short one.
TEST(WebJsonOut, WhatDoesNotFitIsRefusedNotCut) {
  // Sizes that run out at different places, from the opening brace to the middle of the text. The
  // calls after the overflow must do no harm and must not turn the result good again.
  for (int size : {1, 2, 10, 20, 26}) {
    char buf[64];
    JsonOut j(buf, size);
    j.begin_object();
    j.text_member("message", "twenty characters...");
    j.end_object();
    EXPECT_FALSE(j.ok()) << size;
    EXPECT_EQ(j.length(), -1) << size;
  }
  char buf[64];
  JsonOut j(buf, 35);  // {"message":"twenty characters..."} is 34, and its end
  j.begin_object();
  j.text_member("message", "twenty characters...");
  j.end_object();
  // 11 characters up to the colon, 22 for the text with its quotes and 1 for the brace make 34.
  // With the terminating byte that is exactly the 35 given, so this is the smallest buffer that
  // works.
  EXPECT_EQ(j.length(), 34);
}

// ---- The reader ----

JsonObject object;

TEST(WebJsonIn, TakesFlatObjectsAsTheGrammarAllows) {
  struct Case {
    std::string text;
    std::string name;  // a member to look at
    JsonKind kind;
    std::string value;  // its text, unescaped for strings
  } cases[] = {
      {R"({"cmd":"tune"})", "cmd", JsonKind::string, "tune"},
      {" \t\r\n{ \"cmd\" : \"tune\" } \n", "cmd", JsonKind::string, "tune"},
      {R"({"hz":146520000})", "hz", JsonKind::number, "146520000"},
      {R"({"x":-0.5e+3})", "x", JsonKind::number, "-0.5e+3"},
      {R"({"x":0})", "x", JsonKind::number, "0"},
      {R"({"on":true})", "on", JsonKind::boolean, "true"},
      {R"({"on":false})", "on", JsonKind::boolean, "false"},
      {R"({"id":null})", "id", JsonKind::null, "null"},
      {R"({"s":"a\"b\\c\/d\b\f\n\r\t"})", "s", JsonKind::string, "a\"b\\c/d\b\f\n\r\t"},
      {R"({"s":"\u00e9\u20ac"})", "s", JsonKind::string, "\xc3\xa9\xe2\x82\xac"},
      {R"({"s":"\ud83d\udcfb"})", "s", JsonKind::string, "\xf0\x9f\x93\xbb"},
      {"{\"s\":\"caf\xc3\xa9\"}", "s", JsonKind::string, "caf\xc3\xa9"},
      {R"({"c\u006dd":"tune"})", "cmd", JsonKind::string, "tune"},
      {R"({})", "", JsonKind::null, ""},
  };
  for (const Case& c : cases) {
    JsonError e{};
    ASSERT_TRUE(read_object(c.text.data(), static_cast<int>(c.text.size()), object, e))
        << c.text << ": " << e.what << " at " << e.at;
    // A row without a name stands for the empty object, which has no member to look up.
    if (c.name.empty()) {
      EXPECT_EQ(object.count, 0);
      continue;
    }
    const JsonMember* m = find_member(object, c.name.c_str());
    ASSERT_NE(m, nullptr) << c.text;
    EXPECT_EQ(m->kind, c.kind) << c.text;
    // The string is built from pointer and length, so the comparison also covers the length the
    // reader reports.
    EXPECT_EQ(std::string(m->text, static_cast<size_t>(m->length)), c.value) << c.text;
  }
}

// Not all of these are bad JSON. Nested values, repeated names and a ninth member are allowed by
// the grammar but refused here, because a command is a small flat object. The last row is 14
// characters and a NUL, 15 bytes in all: the NUL counts as text after the object and does not end
// the input.
TEST(WebJsonIn, RefusesWhatTheGrammarRefusesAndWhatNoCommandHolds) {
  struct Case {
    std::string text;
    std::string what;  // the reason, in part
  } cases[] = {
      {"", "nothing"},
      {"   ", "nothing"},
      {"tune", "not an object"},
      {"[1]", "not an object"},
      {R"("cmd")", "not an object"},
      {R"({"cmd":"tune"} x)", "text after the object"},
      {R"({"cmd":"tune"}{})", "text after the object"},
      {R"({"cmd":"tune",})", "a name must be a string"},
      {R"({cmd:"tune"})", "a name must be a string"},
      {R"({'cmd':'tune'})", "a name must be a string"},
      {R"({"cmd" "tune"})", "':' missing"},
      {R"({"cmd":"tune" "hz":1})", "',' or '}' missing"},
      {R"({"cmd":"tune")", "',' or '}' missing"},
      {R"({"cmd":"tune)", "a string without its end"},
      {R"({"hz":0146})", "leading zero"},
      {R"({"hz":-})", "without digits"},
      {R"({"hz":+1})", "not a value"},
      {R"({"hz":1.})", "no digit after the decimal point"},
      {R"({"hz":.5})", "not a value"},
      {R"({"hz":1e})", "no digit in the exponent"},
      {R"({"hz":NaN})", "not a value"},
      {R"({"on":True})", "not a value"},
      {R"({"on":})", "not a value"},
      {R"({"a":{"b":1}})", "no object or array"},
      {R"({"a":[1]})", "no object or array"},
      {R"({"a":1,"a":2})", "a name twice"},
      {R"({"cmd":"x","c\u006dd":"y"})", "a name twice"},
      {"{\"s\":\"tab\there\"}", "control character"},
      {"{\"s\":\"new\nline\"}", "control character"},
      {R"({"s":"\x41"})", "unknown escape"},
      {R"({"s":"\u12"})", "four hex digits"},
      {R"({"s":"\ud83d"})", "lone surrogate"},
      {R"({"s":"\udcfb"})", "lone surrogate"},
      {R"({"s":"\ud83d\u0041"})", "lone surrogate"},
      {"{\"s\":\"\x80\"}", "not UTF-8"},
      {"{\"s\":\"\xc3\"}", "not UTF-8"},
      {"{\"s\":\"\xc0\xaf\"}", "not UTF-8"},
      {"{\"s\":\"\xed\xa0\x80\"}", "not UTF-8"},
      {"{\"s\":\"\xf4\x90\x80\x80\"}", "not UTF-8"},
      {R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9})", "too many members"},
      {std::string("{\"cmd\":\"tune\"}\0", 15), "text after the object"},
  };
  for (const Case& c : cases) {
    JsonError e{};
    EXPECT_FALSE(read_object(c.text.data(), static_cast<int>(c.text.size()), object, e)) << c.text;
    // A part of the reason is enough here; the exact wording is compared for the messages the
    // browser gets.
    EXPECT_NE(std::string(e.what).find(c.what), std::string::npos) << c.text << ": " << e.what;
    EXPECT_GE(e.at, 0);
    // The offset may equal the size, which is where a text that ends too early fails; for the
    // empty text both are 0.
    EXPECT_LE(e.at, static_cast<int>(c.text.size())) << c.text;
  }
}

// The form decides, not the value: 1.0 and 1e3 are refused although they equal whole numbers.
// Eighteen nines fit into int64_t, while nineteen exceed its maximum of 9223372036854775807 and
// must be refused, not wrapped. -0 is taken as 0.
TEST(WebJsonIn, WholeNumbersAreOnlyThoseWithoutFractionThatFit) {
  struct Case {
    const char* text;
    bool whole;
    int64_t value;
  } cases[] = {
      {R"({"n":0})", true, 0},
      {R"({"n":-0})", true, 0},
      {R"({"n":146520000})", true, 146520000},
      {R"({"n":-100})", true, -100},
      {R"({"n":999999999999999999})", true, 999999999999999999},
      {R"({"n":9999999999999999999})", false, 0},
      {R"({"n":1.0})", false, 0},
      {R"({"n":1e3})", false, 0},
      {R"({"n":"5"})", false, 0},
      {R"({"n":true})", false, 0},
  };
  for (const Case& c : cases) {
    JsonError e{};
    ASSERT_TRUE(read_object(c.text, static_cast<int>(std::strlen(c.text)), object, e)) << c.text;
    // No row expects -1, so a result that was never written would be noticed.
    int64_t v = -1;
    EXPECT_EQ(whole_number(object.members[0], v), c.whole) << c.text;
    // The value is compared just for accepted numbers; what a refusal leaves in v is not laid down
    // here.
    if (c.whole) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(WebJsonIn, AMessageLongerThanACommandMayBeIsRefusedUnread) {
  // The text around the x's adds 10 bytes, so the message is over the limit by that much while
  // being valid JSON otherwise. Its length alone must get it refused.
  std::string text = R"({"cmd":")" + std::string(WEB_INPUT_BYTES, 'x') + R"("})";
  JsonError e{};
  EXPECT_FALSE(read_object(text.data(), static_cast<int>(text.size()), object, e));
  EXPECT_STREQ(e.what, "longer than a command may be");
  // The longest that may be, its strings all escapes, fits the room.
  std::string longest = R"({"s":")";
  while (longest.size() + 6 + 2 <= static_cast<size_t>(WEB_INPUT_BYTES)) longest += "\\u00e9";
  // The loop left room for these two characters, so the finished text is at most WEB_INPUT_BYTES
  // long.
  longest += "\"}";
  ASSERT_TRUE(read_object(longest.data(), static_cast<int>(longest.size()), object, e)) << e.what;
  // Without the 8 characters around the string, every 6 characters of escape become 2 bytes of
  // UTF-8. A text of 20 characters would hold two escapes and give a length of 4.
  EXPECT_EQ(object.members[0].length, static_cast<int>((longest.size() - 8) / 6 * 2));
}

}  // namespace
}  // namespace qvx::web
