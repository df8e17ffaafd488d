// The activity log's text: UTC time stamps, the CSV and JSON Lines forms of
// each kind of record, and the findings the alerts are matched against.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "activity/format.h"
#include "state/receiver.h"

namespace qvx {
namespace {

// The text is built from the returned length, and a negative result becomes a marker that no
// expected row equals.
std::string csv(const Record& r) {
  char text[RECORD_TEXT];
  int n = format_record(r, LogFormat::csv, text, sizeof text);
  return n < 0 ? "(too long)" : std::string(text, static_cast<size_t>(n));
}
std::string jsonl(const Record& r) {
  char text[RECORD_TEXT];
  int n = format_record(r, LogFormat::jsonl, text, sizeof text);
  return n < 0 ? "(too long)" : std::string(text, static_cast<size_t>(n));
}

// 2026-03-01T09:05:07.042Z
constexpr int64_t T = 1772355907042;

// A full record that the tests alter field by field. Signal values are stored as positive numbers
// and printed negated: best 80 becomes -80, and the sum 256 over 3 readings becomes -85.3. The
// empty LTR and DCS texts stand for nothing heard.
Record heard() {
  Record r;
  r.event = Event::transmission;
  r.time_ms = T;
  r.duration_ticks = 91;  // five seconds
  r.tuned = true;
  r.hz = 146'520'000;
  r.mode = MODE_NFM;
  r.signal_count = 3;
  r.signal_best = 80;
  r.signal_sum = 256;  // mean -85.3
  std::strcpy(r.ctcss, "100.0");
  std::strcpy(r.dtmf, "911*#");
  r.device = DEVICE_NATIVE;
  return r;
}

// The cases cover the epoch, a leap day in 2000, the last millisecond before a new year, and 2100,
// which has no 29 February although it divides by four.
TEST(ActivityFormat, TimesAreUtcWithMilliseconds) {
  const struct {
    int64_t ms;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {951782400000, "2000-02-29T00:00:00.000Z"},
      {946684799999, "1999-12-31T23:59:59.999Z"},
      {T, "2026-03-01T09:05:07.042Z"},
      {4107542400001, "2100-03-01T00:00:00.001Z"},
  };
  for (const auto& c : cases) {
    char text[32];
    format_time(c.ms, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.ms;
  }
}

// The 17 names fix the column order, so every CSV row below has 16 commas whatever it leaves
// blank.
TEST(ActivityFormat, HeaderNamesEveryColumnInOrder) {
  char text[RECORD_TEXT];
  ASSERT_GT(format_header(text, sizeof text), 0);
  EXPECT_STREQ(text,
               "event,time,duration_s,frequency_hz,mode,peak_dbm,mean_dbm,ctcss_hz,dcs,ltr_area,ltr_goto,"
               "ltr_home,ltr_id,ltr_free,dtmf,command_set,lost\n");
}

TEST(ActivityFormat, ATransmissionInBothForms) {
  Record r = heard();
  // Values not present leave an empty CSV column but are missing from the JSON object altogether.
  // Frequency, duration and levels are bare JSON numbers, while the DTMF digits are a string.
  EXPECT_EQ(csv(r),
            "transmission,2026-03-01T09:05:07.042Z,5.0,146520000,FM,-80,-85.3,100.0,,,,,,,911*#,native,\n");
  EXPECT_EQ(
      jsonl(r),
      "{\"event\":\"transmission\",\"time\":\"2026-03-01T09:05:07.042Z\",\"duration_s\":5.0,"
      "\"frequency_hz\":146520000,\"mode\":\"FM\",\"peak_dbm\":-80,\"mean_dbm\":-85.3,\"ctcss_hz\":100.0,"
      "\"dtmf\":\"911*#\",\"command_set\":\"native\"}\n");

  // The same record goes on with other fields set, so what is not changed here, such as time and
  // frequency, must come out as before.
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
  // Best and sum still hold 80 and 256; a count of zero alone must blank both levels.
  r.signal_count = 0;
  EXPECT_EQ(csv(r),
            "transmission,2026-03-01T09:05:07.042Z,1.1,146520000,WFM,,,,,3,12,05,023,11,,emulation,\n");
  EXPECT_EQ(jsonl(r),
            "{\"event\":\"transmission\",\"time\":\"2026-03-01T09:05:07.042Z\",\"duration_s\":1.1,"
            "\"frequency_hz\":146520000,\"mode\":\"WFM\",\"ltr_area\":\"3\",\"ltr_goto\":\"12\","
            "\"ltr_home\":\"05\",\"ltr_id\":\"023\",\"ltr_free\":\"11\",\"command_set\":\"emulation\"}\n");

  // The LTR fields are still set, so DCS and LTR appear side by side. One reading of 5 gives peak
  // -5 and mean -5.0, the mean keeping its decimal.
  std::strcpy(r.dcs, "023");
  r.mode = MODE_AM;
  r.signal_count = 1;
  r.signal_best = 5;
  r.signal_sum = 5;
  EXPECT_EQ(
      csv(r),
      "transmission,2026-03-01T09:05:07.042Z,1.1,146520000,AM,-5,-5.0,,023,3,12,05,023,11,,emulation,\n");
}

// Events that are not transmissions use the same 17 columns. A record never tuned shows neither
// frequency nor mode, and the lost count goes in the last column.
TEST(ActivityFormat, TheProgramsEvents) {
  Record r;
  r.time_ms = T;
  r.event = Event::start;
  EXPECT_EQ(csv(r), "start,2026-03-01T09:05:07.042Z,,,,,,,,,,,,,,,\n");
  EXPECT_EQ(jsonl(r), "{\"event\":\"start\",\"time\":\"2026-03-01T09:05:07.042Z\"}\n");
  r.event = Event::exit;
  EXPECT_EQ(csv(r), "exit,2026-03-01T09:05:07.042Z,,,,,,,,,,,,,,,\n");
  r.event = Event::records_lost;
  r.lost = 3;
  EXPECT_EQ(csv(r), "records-lost,2026-03-01T09:05:07.042Z,,,,,,,,,,,,,,,3\n");
  EXPECT_EQ(jsonl(r), "{\"event\":\"records-lost\",\"time\":\"2026-03-01T09:05:07.042Z\",\"lost\":3}\n");
  // The count is cleared because the record is reused. Link events carry frequency, mode and
  // command set, but no duration or levels.
  r.lost = 0;
  r.tuned = true;
  r.hz = 98'100'000;
  r.mode = MODE_WFM;
  r.device = DEVICE_NATIVE;
  for (Event e : {Event::link_found, Event::link_lost}) {
    r.event = e;
    std::string name = e == Event::link_found ? "link-found" : "link-lost";
    EXPECT_EQ(csv(r), name + ",2026-03-01T09:05:07.042Z,,98100000,WFM,,,,,,,,,,,native,\n");
  }
}

// CSV wraps the field in quotes and doubles those inside, so 1,"2" becomes "1,""2""". JSON needs
// only a backslash before each quote.
TEST(ActivityFormat, TextThatNeedsItIsQuotedOrEscaped) {
  Record r = heard();
  std::strcpy(r.dtmf, "1,\"2\"");
  std::string line = csv(r);
  EXPECT_NE(line.find(",\"1,\"\"2\"\"\",native,"), std::string::npos) << line;
  line = jsonl(r);
  EXPECT_NE(line.find("\"dtmf\":\"1,\\\"2\\\"\""), std::string::npos) << line;
}

// The event name and time alone take 37 characters, so the row cannot fit in 40. The buffer must
// come back empty, not holding a cut-off row that could be written to the log.
TEST(ActivityFormat, ARecordTooLongForTheBufferIsNoneAtAll) {
  Record r = heard();
  char text[40];
  EXPECT_EQ(format_record(r, LogFormat::csv, text, sizeof text), -1);
  EXPECT_STREQ(text, "");
}

// Findings come in a fixed order, CTCSS, DCS, LTR, DTMF, with unset ones skipped; alert patterns
// match this text. LTR shows the ID only.
TEST(ActivityFormat, FindingsAndSummary) {
  Record r = heard();
  char text[RECORD_TEXT];
  format_findings(r, text, sizeof text);
  EXPECT_STREQ(text, "CTCSS=100.0 DTMF=911*#");
  std::strcpy(r.dcs, "023");
  std::strcpy(r.ltr_id, "123");
  format_findings(r, text, sizeof text);
  EXPECT_STREQ(text, "CTCSS=100.0 DCS=023 LTR=123 DTMF=911*#");
  format_summary(r, text, sizeof text);
  // The summary gives MHz with four decimals and the peak level: 146520000 Hz reads 146.5200, and
  // the level is the peak -80, not the mean -85.3.
  EXPECT_STREQ(text, "146.5200 MHz FM 5.0 s -80 dBm CTCSS=100.0 DCS=023 LTR=123 DTMF=911*#");
  format_findings(Record{}, text, sizeof text);
  EXPECT_STREQ(text, "");
}

}  // namespace
}  // namespace qvx
