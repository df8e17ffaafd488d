// The activity log's text: UTC time stamps, the CSV and JSON Lines forms of
// each kind of record, numbers that are JSON numbers whatever the receiver
// read, and the findings the alerts are matched against.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "activity/format.h"
#include "state/receiver.h"
#include "state/utc_time.h"
#include "tests/support/json_check.h"

namespace qvx {
namespace {

std::string csv(const Record& r) {
  char text[RECORD_TEXT];
  // A negative result means the record did not fit. It becomes a text no expected line equals, so
  // a comparison fails with a readable message.
  int n = format_record(r, LogFormat::csv, text, sizeof text);
  return n < 0 ? "(too long)" : std::string(text, static_cast<size_t>(n));
}
// The line keeps its newline, as in csv(); tests that parse it as JSON cut that last character off
// first.
std::string jsonl(const Record& r) {
  char text[RECORD_TEXT];
  int n = format_record(r, LogFormat::jsonl, text, sizeof text);
  return n < 0 ? "(too long)" : std::string(text, static_cast<size_t>(n));
}

// 2026-03-01T09:05:07.042Z
constexpr int64_t T = 1772355907042;

Record heard() {
  Record r;
  r.event = Event::transmission;
  r.time_ms = T;
  // Ticks run at 18.2 to the second: 91 / 18.2 = 5.0.
  r.duration_ticks = 91;  // five seconds
  r.tuned = true;
  r.hz = 146'520'000;
  r.mode = MODE_NFM;
  r.signal_count = 3;
  // Levels are held as positive numbers and written negated, so 80 reads as -80 dBm, and the
  // smaller number is the stronger signal. The mean is sum over count: 256 / 3 = 85.33, written
  // -85.3.
  r.signal_best = 80;
  r.signal_sum = 256;  // mean -85.3
  std::strcpy(r.ctcss, "100.0");
  std::strcpy(r.dtmf, "911*#");
  r.device = DEVICE_NATIVE;
  return r;
}

// The log's times carry milliseconds; the lines of the program run
// headless are stamped to the second, the milliseconds dropped, not rounded.
TEST(ActivityFormat, TimesAreUtcWithMillisecondsOrWholeSeconds) {
  // The dates sit on calendar edges: 2000 has a 29 February, while in 2100 the day after 28
  // February is 1 March. The last millisecond of 1999 must not carry into the next year.
  const struct {
    int64_t ms;
    const char* text;
    const char* seconds;
  } cases[] = {
      {0, "1970-01-01T00:00:00.000Z", "1970-01-01T00:00:00Z"},
      {951782400000, "2000-02-29T00:00:00.000Z", "2000-02-29T00:00:00Z"},
      {946684799999, "1999-12-31T23:59:59.999Z", "1999-12-31T23:59:59Z"},
      {T, "2026-03-01T09:05:07.042Z", "2026-03-01T09:05:07Z"},
      {4107542400001, "2100-03-01T00:00:00.001Z", "2100-03-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    char text[32];
    format_utc(c.ms, UtcDigits::milliseconds, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.ms;
    // The same buffer is used again for a shorter text, so this also needs the terminator written
    // right after the Z.
    format_utc(c.ms, UtcDigits::seconds, text, sizeof text);
    EXPECT_STREQ(text, c.seconds) << c.ms;
  }
}

TEST(ActivityFormat, HeaderNamesEveryColumnInOrder) {
  char text[RECORD_TEXT];
  // An assertion rather than an expectation: without a header there is no text worth comparing.
  ASSERT_GT(format_header(text, sizeof text), 0);
  // There are 22 columns, so each CSV record carries 21 commas however many of its fields are
  // empty. A new column changes every expected CSV line in these tests.
  EXPECT_STREQ(text,
               "event,time,duration_s,frequency_hz,mode,peak_dbm,mean_dbm,ctcss_hz,dcs,ltr_area,ltr_goto,"
               "ltr_home,ltr_id,ltr_free,dtmf,command_set,lost,channel,name,scan,scan_state,detail\n");
}

TEST(ActivityFormat, ATransmissionInBothForms) {
  Record r = heard();
  EXPECT_EQ(csv(r),
            "transmission,2026-03-01T09:05:07.042Z,5.0,146520000,FM,-80,-85.3,100.0,,,,,,,911*#,native,,,,,,\n");
  EXPECT_EQ(
      jsonl(r),
      "{\"event\":\"transmission\",\"time\":\"2026-03-01T09:05:07.042Z\",\"duration_s\":5.0,"
      "\"frequency_hz\":146520000,\"mode\":\"FM\",\"peak_dbm\":-80,\"mean_dbm\":-85.3,\"ctcss_hz\":100.0,"
      "\"dtmf\":\"911*#\",\"command_set\":\"native\"}\n");

  // The same record goes on with other fields filled. An emptied text leaves an empty CSV field,
  // while in JSON Lines the member is left out altogether.
  r.ctcss[0] = '\0';
  std::strcpy(r.ltr_area, "3");
  std::strcpy(r.ltr_goto, "12");
  std::strcpy(r.ltr_home, "05");
  std::strcpy(r.ltr_id, "023");
  std::strcpy(r.ltr_free, "11");
  r.dtmf[0] = '\0';
  r.mode = MODE_WFM;
  r.device = DEVICE_EMULATION;
  r.duration_ticks = 20;  // 1.0989 s
  // No readings: peak and mean both stay blank although signal_best and signal_sum still hold 80
  // and 256. The count decides, and it is also the divisor of the mean.
  r.signal_count = 0;
  EXPECT_EQ(csv(r),
            "transmission,2026-03-01T09:05:07.042Z,1.1,146520000,WFM,,,,,3,12,05,023,11,,emulation,,,,,,\n");
  EXPECT_EQ(jsonl(r),
            "{\"event\":\"transmission\",\"time\":\"2026-03-01T09:05:07.042Z\",\"duration_s\":1.1,"
            "\"frequency_hz\":146520000,\"mode\":\"WFM\",\"ltr_area\":\"3\",\"ltr_goto\":\"12\","
            "\"ltr_home\":\"05\",\"ltr_id\":\"023\",\"ltr_free\":\"11\",\"command_set\":\"emulation\"}\n");

  // Everything not set here carries over from above, so DCS and LTR stand side by side. With one
  // reading, peak and mean are equal but written differently: -5 and -5.0.
  std::strcpy(r.dcs, "023");
  r.mode = MODE_AM;
  r.signal_count = 1;
  r.signal_best = 5;
  r.signal_sum = 5;
  EXPECT_EQ(
      csv(r),
      "transmission,2026-03-01T09:05:07.042Z,1.1,146520000,AM,-5,-5.0,,023,3,12,05,023,11,,emulation,,,,,,\n");
}

TEST(ActivityFormat, TheProgramsEvents) {
  // Nothing is tuned in a fresh record, so frequency, mode and command set stay blank instead of
  // showing their defaults.
  Record r;
  r.time_ms = T;
  r.event = Event::start;
  EXPECT_EQ(csv(r), "start,2026-03-01T09:05:07.042Z,,,,,,,,,,,,,,,,,,,,\n");
  EXPECT_EQ(jsonl(r), "{\"event\":\"start\",\"time\":\"2026-03-01T09:05:07.042Z\"}\n");
  r.event = Event::exit;
  EXPECT_EQ(csv(r), "exit,2026-03-01T09:05:07.042Z,,,,,,,,,,,,,,,,,,,,\n");
  r.event = Event::records_lost;
  r.lost = 3;
  EXPECT_EQ(csv(r), "records-lost,2026-03-01T09:05:07.042Z,,,,,,,,,,,,,,,3,,,,,\n");
  EXPECT_EQ(jsonl(r), "{\"event\":\"records-lost\",\"time\":\"2026-03-01T09:05:07.042Z\",\"lost\":3}\n");
  // Put back to zero because the record is used again; the link records below must leave the lost
  // column empty.
  r.lost = 0;
  r.tuned = true;
  r.hz = 98'100'000;
  r.mode = MODE_WFM;
  r.device = DEVICE_NATIVE;
  // Both link events fill the same columns. With no readings and no duration set, only frequency,
  // mode and command set follow the time.
  for (Event e : {Event::link_found, Event::link_lost}) {
    r.event = e;
    std::string name = e == Event::link_found ? "link-found" : "link-lost";
    EXPECT_EQ(csv(r), name + ",2026-03-01T09:05:07.042Z,,98100000,WFM,,,,,,,,,,,native,,,,,,\n");
  }
}

TEST(ActivityFormat, TextThatNeedsItIsQuotedOrEscaped) {
  Record r = heard();
  // The text 1,"2" has both a comma and quotes. CSV wraps the field in quotes and doubles those
  // inside; JSON puts a backslash before each quote and leaves the comma alone.
  std::strcpy(r.dtmf, "1,\"2\"");
  std::string line = csv(r);
  EXPECT_NE(line.find(",\"1,\"\"2\"\"\",native,"), std::string::npos) << line;
  line = jsonl(r);
  EXPECT_NE(line.find("\"dtmf\":\"1,\\\"2\\\"\""), std::string::npos) << line;
}

TEST(ActivityFormat, ARecordTooLongForTheBufferIsNoneAtAll) {
  Record r = heard();
  // The event, its comma and the time already take 12 + 1 + 24 = 37 characters, so the duration
  // overflows the 40. The result must be -1 with an empty text, not a record cut short.
  char text[40];
  EXPECT_EQ(format_record(r, LogFormat::csv, text, sizeof text), -1);
  EXPECT_STREQ(text, "");
}

// The strict reader the JSON Lines are checked with: what JSON allows, and
// what it does not.
TEST(StrictJson, TakesTheGrammarAndNothingElse) {
  // Each refused case breaks one rule, such as a leading zero, a bare minus, a point without
  // digits on one side or a trailing comma. A repeated name and a top-level array are refused as
  // well, since the reader takes one object with distinct names. The tab case is not a raw string,
  // so it holds a real tab byte.
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {R"({"a":0.0,"b":-85,"c":6.7,"d":1e3,"e":"x\"y","f":[true,null,{}]})", true},
      {R"({})", true},
      {R"({"a":00.0})", false},
      {R"({"a":06.7})", false},
      {R"({"a":-})", false},
      {R"({"a":1.})", false},
      {R"({"a":.5})", false},
      {R"({"a":NaN})", false},
      {R"({"a":1,})", false},
      {R"({"a":1,"a":2})", false},
      {R"({"a":"\x"})", false},
      {"{\"a\":\"\t\"}", false},
      {R"({"a":1} x)", false},
      {R"([1])", false},
  };
  for (const auto& c : cases) {
    json_check::Members members;
    // read_object returns an empty string when it accepts the text and a reason otherwise, so
    // empty() must equal valid.
    EXPECT_EQ(json_check::read_object(c.text, members).empty(), c.valid) << c.text;
  }
}

// Each numeric column at the edges of what the receiver can report, in
// JSON Lines: every line strict JSON, each number a number and each text a
// string, as the columns are documented.
TEST(ActivityFormat, EveryNumberIsAJsonNumber) {
  // Columns not named here must come out as strings. The channel is a number too, but none of the
  // records below has one; a record with a channel would need it added.
  const std::set<std::string> numbers = {"duration_s", "frequency_hz", "peak_dbm",
                                         "mean_dbm",   "ctcss_hz",     "lost"};
  Record quiet = heard();  // 0 dBm, no duration
  quiet.signal_best = 0;
  quiet.signal_sum = 0;
  // A count of 1 is what tells a real reading of 0 dBm from no reading at all.
  quiet.signal_count = 1;
  quiet.duration_ticks = 0;
  std::strcpy(quiet.ctcss, "00.0");
  Record faint = heard();  // a mean just below 0 dBm, LTR data of zeros
  faint.signal_best = 0;
  // 1 / 3 = 0.33, so the mean is -0.3 while the peak is a plain 0.
  faint.signal_sum = 1;
  faint.signal_count = 3;
  std::strcpy(faint.ctcss, "06.7");
  std::strcpy(faint.dcs, "023");
  std::strcpy(faint.ltr_area, "0");
  std::strcpy(faint.ltr_goto, "00");
  std::strcpy(faint.ltr_home, "00");
  std::strcpy(faint.ltr_id, "000");
  std::strcpy(faint.ltr_free, "00");
  Record floor = heard();  // the noise floor, no frequency
  floor.signal_best = 120;
  // 361 / 3 = 120.33, written as -120.3.
  floor.signal_sum = 361;
  floor.signal_count = 3;
  // The record is still tuned, so the zero is written as a frequency and not left out.
  floor.hz = 0;
  Record lost;
  lost.event = Event::records_lost;
  lost.lost = 1000;
  for (const Record& r : {quiet, faint, floor, lost}) {
    std::string line = jsonl(r);
    line.pop_back();  // the newline
    json_check::Members record;
    // Stops the test here, since the members of a line that did not parse could not be judged.
    ASSERT_EQ(json_check::read_object(line, record), "") << line;
    // Works in both directions: a quoted number fails, and so does a code such as "023" written
    // bare, which would lose its meaning as text.
    for (const auto& [name, member] : record)
      EXPECT_EQ(member.kind, numbers.count(name) ? json_check::Kind::number : json_check::Kind::string)
          << name << " in " << line;
  }
  EXPECT_NE(jsonl(quiet).find(R"("duration_s":0.0,)"), std::string::npos) << jsonl(quiet);
  // Negating zero must not leave a sign: 0 and 0.0, not -0 and -0.0. The tone "00.0" keeps one
  // digit before the point.
  EXPECT_NE(jsonl(quiet).find(R"("peak_dbm":0,"mean_dbm":0.0,"ctcss_hz":0.0,)"), std::string::npos)
      << jsonl(quiet);
  // The tone loses its leading zero because it is a number, while the DCS and LTR codes are
  // strings and keep theirs.
  EXPECT_NE(jsonl(faint).find(R"("mean_dbm":-0.3,"ctcss_hz":6.7,"dcs":"023","ltr_area":"0")"),
            std::string::npos)
      << jsonl(faint);
  EXPECT_NE(jsonl(floor).find(R"("frequency_hz":0,)"), std::string::npos) << jsonl(floor);
  EXPECT_NE(jsonl(floor).find(R"("peak_dbm":-120,"mean_dbm":-120.3,)"), std::string::npos) << jsonl(floor);
}

// A tone read with a leading zero is the same number in CSV and in the
// findings: 6.7, as the JSON has it.
TEST(ActivityFormat, ATonesLeadingZerosAreDroppedInEveryForm) {
  Record r = heard();
  std::strcpy(r.ctcss, "06.7");
  EXPECT_EQ(csv(r),
            "transmission,2026-03-01T09:05:07.042Z,5.0,146520000,FM,-80,-85.3,6.7,,,,,,,911*#,native,,,,,,\n");
  char text[RECORD_TEXT];
  // The findings must give the same 6.7 as the log, since alert patterns are matched against this
  // text.
  format_findings(r, text, sizeof text);
  EXPECT_STREQ(text, "CTCSS=6.7 DTMF=911*#");
  // A tone of zeros is still a tone: it shows as 0.0 and is not dropped like an empty text.
  std::strcpy(r.ctcss, "00.0");
  format_summary(r, text, sizeof text);
  EXPECT_STREQ(text, "146.5200 MHz FM 5.0 s -80 dBm CTCSS=0.0 DTMF=911*#");
}

TEST(ActivityFormat, FindingsAndSummary) {
  Record r = heard();
  char text[RECORD_TEXT];
  format_findings(r, text, sizeof text);
  EXPECT_STREQ(text, "CTCSS=100.0 DTMF=911*#");
  // DCS and LTR are set last but appear between CTCSS and DTMF: the order of the findings is
  // fixed, and patterns that span two of them depend on it. For LTR the id is shown.
  std::strcpy(r.dcs, "023");
  std::strcpy(r.ltr_id, "123");
  format_findings(r, text, sizeof text);
  EXPECT_STREQ(text, "CTCSS=100.0 DCS=023 LTR=123 DTMF=911*#");
  // The summary puts frequency in MHz, mode, duration and peak level before the same findings. The
  // level is the peak of -80, not the mean of -85.3.
  format_summary(r, text, sizeof text);
  EXPECT_STREQ(text, "146.5200 MHz FM 5.0 s -80 dBm CTCSS=100.0 DCS=023 LTR=123 DTMF=911*#");
  // A record with no findings must overwrite the earlier text with an empty string.
  format_findings(Record{}, text, sizeof text);
  EXPECT_STREQ(text, "");
}


// A transmission on a channel names it: its number and its name, last in
// CSV so that older readers go on reading their columns.
TEST(ActivityFormat, ATransmissionOnAChannelAndTheScansRecords) {
  Record r = heard();
  r.channel = 12;
  // A comma and quotes in the name put it through the quoting of both forms.
  std::strcpy(r.name, "Fire, \"North\"");
  EXPECT_EQ(csv(r),
            "transmission,2026-03-01T09:05:07.042Z,5.0,146520000,FM,-80,-85.3,100.0,,,,,,,911*#,native,,12,"
            "\"Fire, \"\"North\"\"\",,,\n");
  EXPECT_EQ(jsonl(r),
            "{\"event\":\"transmission\",\"time\":\"2026-03-01T09:05:07.042Z\",\"duration_s\":5.0,"
            "\"frequency_hz\":146520000,\"mode\":\"FM\",\"peak_dbm\":-80,\"mean_dbm\":-85.3,\"ctcss_hz\":100.0,"
            "\"dtmf\":\"911*#\",\"command_set\":\"native\",\"channel\":12,\"name\":\"Fire, \\\"North\\\"\"}\n");
  json_check::Members members;
  std::string line = jsonl(r);
  // Reading the line back shows that the escapes undo to the original name, beyond the spelling
  // compared above.
  EXPECT_EQ(json_check::Reader(line.substr(0, line.size() - 1)).object(members), "");
  EXPECT_EQ(members["name"].text, "Fire, \"North\"");

  // scan_stop is not set, so the state reads "start". Nothing is tuned, and the frequency and mode
  // columns stay empty.
  Record scan;
  scan.time_ms = T;
  scan.event = Event::scan;
  scan.scan = ScanWhat::list;
  std::strcpy(scan.detail, "/lists/bank.csv");
  EXPECT_EQ(csv(scan), "scan,2026-03-01T09:05:07.042Z,,,,,,,,,,,,,,,,,,list,start,/lists/bank.csv\n");
  EXPECT_EQ(jsonl(scan),
            "{\"event\":\"scan\",\"time\":\"2026-03-01T09:05:07.042Z\",\"scan\":\"list\",\"scan_state\":\"start\","
            "\"detail\":\"/lists/bank.csv\"}\n");
  // The record is used again with another scope and a reason for stopping; the detail column holds
  // the list's path at a start and the reason at a stop.
  scan.scan = ScanWhat::priority;
  scan.scan_stop = true;
  std::strcpy(scan.detail, "every priority channel is locked out");
  EXPECT_EQ(csv(scan),
            "scan,2026-03-01T09:05:07.042Z,,,,,,,,,,,,,,,,,,priority,stop,every priority channel is locked out\n");

  // A found record shares the scan column with scan records but leaves scan_state empty. It has no
  // duration or levels, as no ticks or readings were set.
  Record found;
  found.time_ms = T;
  found.event = Event::found;
  found.tuned = true;
  found.hz = 146'550'000;
  found.mode = MODE_NFM;
  found.scan = ScanWhat::search;
  found.channel = 7;
  EXPECT_EQ(csv(found), "found,2026-03-01T09:05:07.042Z,,146550000,FM,,,,,,,,,,,,,7,,search,,\n");
  EXPECT_EQ(jsonl(found),
            "{\"event\":\"found\",\"time\":\"2026-03-01T09:05:07.042Z\",\"frequency_hz\":146550000,"
            "\"mode\":\"FM\",\"channel\":7,\"scan\":\"search\"}\n");
  found.channel = -1;  // not stored: no autostore list, or the list had it
  EXPECT_EQ(csv(found), "found,2026-03-01T09:05:07.042Z,,146550000,FM,,,,,,,,,,,,,,,search,,\n");
}

// The longest record fits: names and details of control characters, each
// six bytes escaped in JSON.
TEST(ActivityFormat, TheLongestRecordFits) {
  Record r = heard();
  r.channel = 999'999;
  // The last byte of each array is left alone; it must already be the null that ends the text.
  std::memset(r.name, 1, sizeof r.name - 1);
  std::memset(r.dtmf, '9', sizeof r.dtmf - 1);
  std::memset(r.detail, 2, sizeof r.detail - 1);
  // The detail is written for a transmission as well as for a scan, so both events are tried with
  // every long text in place.
  for (Event e : {Event::transmission, Event::scan}) {
    r.event = e;
    std::string line = jsonl(r);
    json_check::Members members;
    EXPECT_EQ(json_check::Reader(line.substr(0, line.size() - 1)).object(members), "") << line;
    // Comparing the full length shows that the detail was not cut to make the record fit.
    EXPECT_EQ(members["detail"].text, std::string(sizeof r.detail - 1, '\x02'));
    EXPECT_NE(csv(r), "(too long)");
  }
}

}  // namespace
}  // namespace qvx
