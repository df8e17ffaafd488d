// The activity log over the fake platform: records from the shared state
// after each pass, the file's header (only at the top of the file, also
// when another program or a rotation got there first), tones as numbers,
// write failures that never stop the panel, alerts, and the end of the
// program.
#include "activity/activity_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "activity/alert.h"
#include "control/services.h"
#include "link/notice_line.h"
#include "platform/platform.h"
#include "state/receiver.h"
#include "state/channel_tag.h"
#include "tests/support/json_check.h"
#include "tests/unit/support.h"

namespace qvx {
namespace {

constexpr const char* PATH = "/var/log/quorvix.csv";
constexpr const char* HEADER =
    "event,time,duration_s,frequency_hz,mode,peak_dbm,mean_dbm,ctcss_hz,dcs,ltr_area,ltr_goto,ltr_home,ltr_"
    "id,"
    "ltr_free,dtmf,command_set,lost,channel,name,scan,scan_state,detail\n";
constexpr int64_t SECOND = 1'000'000;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}
// Works on CSV rows; the header's first column is called "event", so a header shows up as "event"
// in the lists below.
std::string event_of(const std::string& line) { return line.substr(0, line.find(',')); }
std::vector<std::string> events() {
  std::vector<std::string> out;
  for (const std::string& l : lines(fake::file_text(PATH))) out.push_back(event_of(l));
  return out;
}

class ActivityLog : public ::testing::Test, public test::Reset {
 protected:
  void SetUp() override {
    remove_services();
    notice_reset();
    alerts_clear();
    activity_reset();
    test::receiver_found();  // as a search leaves it; these tests skip the search
    // This second count is 2027-01-15T08:00:00Z, the base of every time stamp expected below.
    fake::set_wall_time(1'800'000'000);
    n_frequency = 146'520'000;
    std::strcpy(signal, "85");
  }
  void TearDown() override {
    activity_reset();
    remove_services();
    alerts_clear();
  }

  void start(LogFormat format = LogFormat::csv) {
    const char* why = nullptr;
    ASSERT_TRUE(activity_open(PATH, format, &why)) << why;
    activity_start();
  }
  // A pass `seconds` after the last one, the squelch as given.
  void pass(bool open, double seconds = 0.5) {
    fake::advance_us(static_cast<int64_t>(seconds * SECOND));
    squelch_status = open ? 16 : 0;
    services_pass_done(test::reading(digit_));
    digit_ = 0;
  }
  // The next pass collects `d`.
  void digit(char d) {
    dtmf_digit = d;
    digit_ = d;
  }
  char digit_ = 0;
  void transmission() {
    pass(true);
    pass(true);
    pass(false);
  }
};

TEST_F(ActivityLog, ANewFileGetsTheHeaderThenTheRecordsOfTheRun) {
  start();
  services_link_found(test::reading());
  pass(false);
  pass(true);
  digit('4');
  pass(true);
  pass(false);
  services_link_lost();
  activity_finish();
  activity_finish();  // a second end writes nothing more
  EXPECT_EQ(events(),
            (std::vector<std::string>{"event", "start", "link-found", "transmission", "link-lost", "exit"}));
  std::vector<std::string> l = lines(fake::file_text(PATH));
  ASSERT_EQ(l.size(), 6u);
  EXPECT_EQ(l[1], "start,2027-01-15T08:00:00.000Z,,,,,,,,,,,,,,,,,,,,");
  EXPECT_EQ(l[3], "transmission,2027-01-15T08:00:01.000Z,1.0,146520000,FM,-85,-85.0,,,,,,,,4,native,,,,,,");
}

// The earlier row must stay in place, with the new start record straight after it.
TEST_F(ActivityLog, AnExistingFileIsAppendedToWithoutAHeader) {
  fake::put_file(PATH, "start,2027-01-14T08:00:00.000Z,,,,,,,,,,,,,,,\n");
  start();
  EXPECT_EQ(events(), (std::vector<std::string>{"start", "start"}));
}

// Two programs started at once on a new file: the other one's header and
// start record land between this one's opening and its first write.
TEST_F(ActivityLog, AFileThatIsNoLongerEmptyAtTheFirstWriteGetsNoHeader) {
  const char* why = nullptr;
  ASSERT_TRUE(activity_open(PATH, LogFormat::csv, &why)) << why;
  fake::put_file(PATH, std::string(HEADER) + "start,2027-01-15T08:00:00.000Z,,,,,,,,,,,,,,,\n");
  activity_start();
  EXPECT_EQ(events(), (std::vector<std::string>{"event", "start", "start"}));
}

// logrotate's copytruncate: the file is copied away and emptied in place,
// under the open handle. A CSV file starts with its header again; JSON
// Lines have none.
TEST_F(ActivityLog, AFileEmptiedUnderTheProgramStartsAgainWithItsHeader) {
  start();
  services_link_found(test::reading());
  pass(false);
  fake::put_file(PATH, "");
  transmission();
  EXPECT_EQ(events(), (std::vector<std::string>{"event", "transmission"}));

  activity_reset();
  remove_services();
  fake::remove_file(PATH);
  start(LogFormat::jsonl);
  fake::put_file(PATH, "");
  transmission();
  EXPECT_EQ(fake::file_text(PATH).rfind("{\"event\":\"transmission\",", 0), 0u) << fake::file_text(PATH);
}

// The reader gives a tone as the receiver's digits with the first of them
// dropped when it is a zero: 00 67 reads "06.7" and 00 00 "00.0", which
// are no JSON numbers. Every form has the number.
TEST_F(ActivityLog, TonesWithLeadingZerosAreWrittenAsNumbers) {
  const struct {
    const char* read;
    const char* number;
  } tones[] = {{"06.7", "6.7"}, {"00.0", "0.0"}, {"67.0", "67.0"}, {"100.0", "100.0"}};
  start(LogFormat::jsonl);
  services_link_found(test::reading());
  ctcss_active = 32;
  for (const auto& tone : tones) {
    std::strcpy(ctcss, tone.read);
    transmission();
  }
  std::vector<std::string> l = lines(fake::file_text(PATH));
  ASSERT_EQ(l.size(), 2 + std::size(tones));
  for (size_t i = 0; i < std::size(tones); ++i) {
    json_check::Members record;
    EXPECT_EQ(json_check::read_object(l[2 + i], record), "") << l[2 + i];
    EXPECT_EQ(record["ctcss_hz"].kind, json_check::Kind::number) << l[2 + i];
    EXPECT_EQ(record["ctcss_hz"].text, tones[i].number) << l[2 + i];
  }
}

TEST_F(ActivityLog, JsonLinesHaveNoHeader) {
  start(LogFormat::jsonl);
  EXPECT_EQ(fake::file_text(PATH), "{\"event\":\"start\",\"time\":\"2027-01-15T08:00:00.000Z\"}\n");
}

TEST_F(ActivityLog, OnlyWhatThePassReadIsTaken) {
  start();
  services_link_found(test::reading());
  // Left standing from an earlier transmission; this pass read none of it.
  std::strcpy(ctcss, "88.5");
  std::strcpy(dcs, "023");
  transmission();
  ctcss_active = 32;
  nrz_active = 64;
  transmission();
  std::vector<std::string> l = lines(fake::file_text(PATH));
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[3], "transmission,2027-01-15T08:00:00.500Z,1.0,146520000,FM,-85,-85.0,,,,,,,,,native,,,,,,");
  EXPECT_EQ(l[4], "transmission,2027-01-15T08:00:02.000Z,1.0,146520000,FM,-85,-85.0,88.5,023,,,,,,,native,,,,,,");
}

TEST_F(ActivityLog, AFullDiskShowsOneNoticeCountsTheLossAndSaysSoWhenItCan) {
  fake::fail_writes("No space left on device");
  start();  // header and start record: the first write fails too
  EXPECT_STREQ(notice_text(activity_log_notices()), "Activity log: No space left on device; 1 record lost");
  services_link_found(test::reading());
  pass(false);  // link-found
  transmission();
  EXPECT_STREQ(notice_text(activity_log_notices()), "Activity log: No space left on device; 3 records lost");
  EXPECT_EQ(fake::file_text(PATH), "");

  fake::fail_writes(nullptr);
  pass(false, 1);  // before the retry time: nothing tried
  EXPECT_EQ(fake::file_writes(), 0);
  pass(false, 5);  // then what was lost is said, and the notice goes
  EXPECT_STREQ(notice_text(activity_log_notices()), "");
  EXPECT_EQ(events(), (std::vector<std::string>{"event", "records-lost"}));
  EXPECT_EQ(lines(fake::file_text(PATH))[1].substr(0, 14), "records-lost,2");
  EXPECT_EQ(lines(fake::file_text(PATH))[1].substr(37), ",,,,,,,,,,,,,,,3,,,,,");
  transmission();
  EXPECT_EQ(events(), (std::vector<std::string>{"event", "records-lost", "transmission"}));
}

TEST_F(ActivityLog, ARemovedFileIsMadeAgainWithItsHeader) {
  start();
  fake::remove_file(PATH);
  services_link_found(test::reading());
  pass(false);
  EXPECT_EQ(events(), (std::vector<std::string>{"event", "link-found"}));
}

TEST_F(ActivityLog, AFileThatCannotBeOpenedAgainIsAWriteFailure) {
  start();
  fake::remove_file(PATH);
  fake::refuse_open(PATH, "No such file or directory");
  services_link_found(test::reading());
  pass(false);
  EXPECT_STREQ(notice_text(activity_log_notices()), "Activity log: No such file or directory; 1 record lost");
  fake::refuse_open(PATH, nullptr);
  transmission();
  EXPECT_EQ(events(), (std::vector<std::string>{"event", "records-lost", "transmission"}));
}

TEST_F(ActivityLog, AFileThatCannotBeOpenedIsRefusedWithTheReason) {
  fake::refuse_open(PATH, "Permission denied");
  const char* why = nullptr;
  EXPECT_FALSE(activity_open(PATH, LogFormat::csv, &why));
  EXPECT_STREQ(why, "Permission denied");
}

TEST_F(ActivityLog, AMatchingTransmissionRingsAndShowsItsSummaryForAFewSeconds) {
  char why[100];
  ASSERT_TRUE(alert_add("DTMF=.*911", why, sizeof why));
  ASSERT_TRUE(alert_add("CTCSS=(67|71)\\.9", why, sizeof why));
  start();
  services_link_found(test::reading());
  pass(true);
  digit('9');
  pass(true);
  digit('1');
  pass(true);
  pass(false);
  EXPECT_EQ(fake::bells(), 0) << "912 is not 911";
  pass(true);
  for (char d : {'5', '9', '1', '1'}) {
    digit(d);
    pass(true);
  }
  pass(false);
  EXPECT_EQ(fake::bells(), 1);
  EXPECT_STREQ(notice_text(activity_alert_notices()), "Alert: 146.5200 MHz FM 2.5 s -85 dBm DTMF=5911");
  pass(false, 4);
  EXPECT_STRNE(notice_text(activity_alert_notices()), "");
  pass(false, 1.5);
  EXPECT_STREQ(notice_text(activity_alert_notices()), "");

  ctcss_active = 32;
  std::strcpy(ctcss, "71.9");
  transmission();
  EXPECT_EQ(fake::bells(), 2);
  EXPECT_STREQ(notice_text(activity_alert_notices()), "Alert: 146.5200 MHz FM 1.0 s -85 dBm CTCSS=71.9");
}

TEST_F(ActivityLog, AlertsWorkWithoutAFile) {
  char why[100];
  ASSERT_TRUE(alert_add("DTMF=1", why, sizeof why));
  activity_start();
  services_link_found(test::reading());
  pass(true);
  digit('1');
  pass(true);
  pass(false);
  EXPECT_EQ(fake::bells(), 1);
  EXPECT_EQ(fake::file_writes(), 0);
}

// The unclosed parenthesis makes the expression invalid, and the reason must land in the caller's
// buffer.
TEST_F(ActivityLog, ABadPatternIsRefusedWithTheReason) {
  char why[100] = "";
  EXPECT_FALSE(alert_add("DTMF=(", why, sizeof why));
  EXPECT_STRNE(why, "");
}

TEST_F(ActivityLog, ASignalDuringATransmissionLeavesItInTheFile) {
  start();
  services_link_found(test::reading());
  pass(true);
  pass(true);
  ASSERT_NE(fake::at_quit_hook(), nullptr);
  fake::advance_us(SECOND);
  fake::at_quit_hook()();
  EXPECT_EQ(events(), (std::vector<std::string>{"event", "start", "link-found", "transmission", "exit"}));
  EXPECT_EQ(lines(fake::file_text(PATH))[3].substr(0, 48),
            "transmission,2027-01-15T08:00:00.500Z,1.5,146520");
}


// A transmission on a channel the program tuned carries it; a note of the
// scanner becomes a scan or found record in its turn.
TEST_F(ActivityLog, TheScansNotesAndAChannelsTransmission) {
  start();
  services_link_found(test::reading());
  pass(false);
  PartNote started;
  started.time_ms = 1'800'000'001'000;
  started.detail = "/lists/bank.csv";
  services_note(started);
  channel_tag_set(12, 146'520'000, "Simplex");
  transmission();
  PartNote found;
  found.kind = NoteKind::found;
  found.scope = ScanScope::search;
  found.time_ms = 1'800'000'002'000;
  found.hz = 146'550'000;
  found.mode = MODE_NFM;
  found.channel = 4;
  services_note(found);
  PartNote stopped;
  stopped.kind = NoteKind::scan_stopped;
  stopped.scope = ScanScope::search;
  stopped.time_ms = 1'800'000'003'000;
  stopped.detail = "the operator";
  services_note(stopped);
  std::vector<std::string> l = lines(fake::file_text(PATH));
  ASSERT_EQ(l.size(), 7u);
  EXPECT_EQ(l[3], "scan,2027-01-15T08:00:01.000Z,,,,,,,,,,,,,,,,,,list,start,/lists/bank.csv");
  EXPECT_EQ(l[4], "transmission,2027-01-15T08:00:01.000Z,1.0,146520000,FM,-85,-85.0,,,,,,,,,native,,12,Simplex,,,");
  EXPECT_EQ(l[5], "found,2027-01-15T08:00:02.000Z,,146550000,FM,,,,,,,,,,,,,4,,search,,");
  EXPECT_EQ(l[6], "scan,2027-01-15T08:00:03.000Z,,,,,,,,,,,,,,,,,,search,stop,the operator");
}

}  // namespace
}  // namespace qvx
