// Reading channel lists: what each layout's columns mean for the receiver,
// every reason a row is refused (the other rows still load), CSV as
// spreadsheets write it, and the files refused as a whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "scan/list_csv.h"
#include "scan/tones.h"
#include "state/receiver.h"
#include "tests/unit/scan_support.h"

namespace qvx {
namespace {

using test::CHIRP_HEADER;
using test::chirp_row;
using test::load_text;
using test::RADIOREFERENCE_HEADER;
using test::RADIOREFERENCE_TWO_TONES_HEADER;
using test::refusals;
using test::said;

// A channel as the tests compare it.
struct Want {
  // The channel number. A CHIRP row brings its own Location, while a RadioReference row gets its
  // place in the file, counted from 1.
  int location;
  // In hertz as a whole number, so "146.520000" MHz becomes 146'520'000 and no comparison depends
  // on floating-point rounding.
  int32_t hz;
  // FM and NFM in a CHIRP file both arrive as MODE_NFM, as do FM and FMN in a RadioReference file;
  // the cases below rely on that.
  int mode;
  // Receive tone in tenths of a hertz, so "123.0" becomes 1230 and "67.0" becomes 670. NO_TONE
  // stands for rows that name no receive tone, even when they name a transmit tone.
  int ctcss;
  // The code's three digits read as a plain decimal number: "306" is 306 and "065" is 65. Write 65
  // here, not 065, which C++ would take as octal and turn into 53.
  int dcs;
  // Comes from CHIRP's Skip column: S gives lockout, P gives priority, and an empty field gives
  // none.
  Mark mark;
  std::string name;
  std::string comment;
};

// Uses EXPECT rather than ASSERT so that one run shows all the fields that differ; `what` tells
// which row of a table failed, since the line number is the same for them all.
void expect_channel(const Channel& c, const Want& w, const std::string& what) {
  EXPECT_EQ(c.location, w.location) << what;
  EXPECT_EQ(c.hz, w.hz) << what;
  EXPECT_EQ(c.mode, w.mode) << what;
  EXPECT_EQ(c.ctcss, w.ctcss) << what;
  EXPECT_EQ(c.dcs, w.dcs) << what;
  EXPECT_EQ(c.mark, w.mark) << what;
  EXPECT_EQ(c.name, w.name) << what;
  EXPECT_EQ(c.comment, w.comment) << what;
  // Checked here for all compared channels instead of being a field of Want: loading must leave it
  // unset, even for a row with Skip S, whose lockout goes into `mark`.
  EXPECT_FALSE(c.temporary_lockout) << what;
}

class ListRead : public ::testing::Test {
 protected:
  // The fake's state lies outside the fixture, so a new fixture object alone would not renew it.
  // Without the reset, an open refused in one test could still be refused in the next.
  void SetUp() override { fake::reset(); }
  // Fresh and empty for each test, but shared by the cases of a table inside one test, so those
  // loops also prove that a load replaces the channels of the load before.
  ChannelList list;
};

// Each case loads one row and compares the whole channel, so a column that leaks into the wrong
// field fails too. The rows for transmit tones, offsets and polarity show that what concerns
// sending changes nothing in the channel.
TEST_F(ListRead, ChirpColumnsAsTheReceiverTakesThem) {
  const struct {
    const char* what;
    // Most rows come from chirp_row(), which takes only the columns that differ from its defaults.
    // The wanted channels show those defaults: location 1, "Simplex", 146.52 MHz, no receive tone,
    // no mark and no comment. The first case spells a row out in full.
    std::string row;
    // In the Cross cases the part of CrossMode after the arrow decides: "Tone->Tone" with
    // cToneFreq 67.0 wants 670 and not the 100.0 of rToneFreq, "DTCS->DTCS" wants RxDtcsCode 754
    // and not DtcsCode 023, and "Tone->" wants neither tone nor code.
    Want want;
  } cases[] = {
      {"narrow FM, no tone; transmit columns ignored",
       "7,Simplex,146.520000,+,0.600000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,,50W,Calling,,,,",
       {7, 146'520'000, MODE_NFM, NO_TONE, NO_CODE, Mark::none, "Simplex", "Calling"}},
      {"Tone is a transmit tone only",
       chirp_row({{"Tone", "Tone"}, {"rToneFreq", "100.0"}}),
       {1, 146'520'000, MODE_NFM, NO_TONE, NO_CODE, Mark::none, "Simplex", ""}},
      {"TSQL stops for cToneFreq",
       chirp_row({{"Tone", "TSQL"}, {"cToneFreq", "123.0"}}),
       {1, 146'520'000, MODE_NFM, 1230, NO_CODE, Mark::none, "Simplex", ""}},
      {"DTCS stops for DtcsCode",
       chirp_row({{"Tone", "DTCS"}, {"DtcsCode", "306"}}),
       {1, 146'520'000, MODE_NFM, NO_TONE, 306, Mark::none, "Simplex", ""}},
      {"NFM",
       chirp_row({{"Mode", "NFM"}}),
       {1, 146'520'000, MODE_NFM, NO_TONE, NO_CODE, Mark::none, "Simplex", ""}},
      {"WFM",
       chirp_row({{"Frequency", "94.600000"}, {"Mode", "WFM"}, {"Name", "Radio 4"}}),
       {1, 94'600'000, MODE_WFM, NO_TONE, NO_CODE, Mark::none, "Radio 4", ""}},
      {"AM on the 12.5 kHz raster",
       chirp_row({{"Frequency", "118.112500"}, {"Mode", "AM"}}),
       {1, 118'112'500, MODE_AM, NO_TONE, NO_CODE, Mark::none, "Simplex", ""}},
      {"a cellular frequency loads; the scanner asks the unit",
       chirp_row({{"Frequency", "870.000000"}}),
       {1, 870'000'000, MODE_NFM, NO_TONE, NO_CODE, Mark::none, "Simplex", ""}},
      {"band edges",
       chirp_row({{"Frequency", "1300"}}),
       {1, 1'300'000'000, MODE_NFM, NO_TONE, NO_CODE, Mark::none, "Simplex", ""}},
      {"Skip S: locked out",
       chirp_row({{"Skip", "S"}}),
       {1, 146'520'000, MODE_NFM, NO_TONE, NO_CODE, Mark::lockout, "Simplex", ""}},
      {"Skip P: priority",
       chirp_row({{"Skip", "P"}}),
       {1, 146'520'000, MODE_NFM, NO_TONE, NO_CODE, Mark::priority, "Simplex", ""}},
      {"Cross Tone->Tone: cToneFreq is the receive tone",
       chirp_row(
           {{"Tone", "Cross"}, {"rToneFreq", "100.0"}, {"cToneFreq", "67.0"}, {"CrossMode", "Tone->Tone"}}),
       {1, 146'520'000, MODE_NFM, 670, NO_CODE, Mark::none, "Simplex", ""}},
      {"Cross ->Tone",
       chirp_row({{"Tone", "Cross"}, {"cToneFreq", "254.1"}, {"CrossMode", "->Tone"}}),
       {1, 146'520'000, MODE_NFM, 2541, NO_CODE, Mark::none, "Simplex", ""}},
      {"Cross DTCS->Tone",
       chirp_row({{"Tone", "Cross"}, {"cToneFreq", "88.5"}, {"CrossMode", "DTCS->Tone"}}),
       {1, 146'520'000, MODE_NFM, 885, NO_CODE, Mark::none, "Simplex", ""}},
      {"Cross Tone->: nothing received",
       chirp_row({{"Tone", "Cross"}, {"CrossMode", "Tone->"}}),
       {1, 146'520'000, MODE_NFM, NO_TONE, NO_CODE, Mark::none, "Simplex", ""}},
      {"Cross DTCS->DTCS: RxDtcsCode is the receive code",
       chirp_row(
           {{"Tone", "Cross"}, {"DtcsCode", "023"}, {"RxDtcsCode", "754"}, {"CrossMode", "DTCS->DTCS"}}),
       {1, 146'520'000, MODE_NFM, NO_TONE, 754, Mark::none, "Simplex", ""}},
      {"Cross ->DTCS with the codes equal",
       chirp_row({{"Tone", "Cross"}, {"DtcsCode", "411"}, {"RxDtcsCode", "411"}, {"CrossMode", "->DTCS"}}),
       {1, 146'520'000, MODE_NFM, NO_TONE, 411, Mark::none, "Simplex", ""}},
      {"a reversed transmit polarity does not matter",
       chirp_row({{"Tone", "DTCS"}, {"DtcsCode", "065"}, {"DtcsPolarity", "RN"}}),
       {1, 146'520'000, MODE_NFM, NO_TONE, 65, Mark::none, "Simplex", ""}},
      {"quoted name with a comma and quotes",
       chirp_row({{"Name", "\"Fire, \"\"Main\"\"\""}}),
       {1, 146'520'000, MODE_NFM, NO_TONE, NO_CODE, Mark::none, "Fire, \"Main\"", ""}},
      {"UTF-8 names and a comment over two lines",
       chirp_row({{"Name", "Zürich"}, {"Comment", "\"Tower\nsouth\""}}),
       {1, 146'520'000, MODE_NFM, NO_TONE, NO_CODE, Mark::none, "Zürich", "Tower\nsouth"}},
      {"blanks around values and lower case",
       chirp_row({{"Location", " 12 "}, {"Mode", "nfm"}, {"Skip", "s"}}),
       {12, 146'520'000, MODE_NFM, NO_TONE, NO_CODE, Mark::lockout, "Simplex", ""}},
  };
  for (const auto& c : cases) {
    LoadResult r = load_text(CHIRP_HEADER + "\n" + c.row + "\n", &list);
    // An ASSERT, because the checks below would read a list left over from the previous case if
    // this load had failed; the file's own message is printed with the failure.
    ASSERT_TRUE(r.loaded) << c.what << ": " << said(r.file);
    // Compared as a list of texts rather than as a count, so a row refused by mistake shows its
    // reason in the test output. It comes before the size check, which would end the test without
    // that reason.
    EXPECT_EQ(refusals(r), std::vector<std::string>{}) << c.what;
    // Must hold before list[0] is read. It is 1 for each case although most rows share Location 1,
    // since locations of an earlier load do not count as taken.
    ASSERT_EQ(list.size(), 1) << c.what;
    expect_channel(list[0], c.want, c.what);
  }
}

// The reasons are compared word for word, so a changed message, limit or count of tones must be
// changed here as well. Values are quoted as the file has them, while frequencies are printed anew
// from hertz: "446.006250" shows as 446.00625 and "600.000000" as 600.000.
TEST_F(ListRead, ChirpRowsTheReceiverCannotTakeAreRefusedWithTheirReason) {
  // 1 << 20 is 1048576 bytes, the length the message must report, far above the 4096 bytes a field
  // may have. Comment is the 17th column, counted from 1, hence "field 17".
  std::string megabyte_field(1 << 20, 'x');
  const struct {
    // A std::string and not a C string, because one row holds a NUL byte: std::string("A\0B", 3)
    // keeps all three bytes, where a plain literal would end after the A.
    std::string row;
    const char* reason;
  } cases[] = {
      {chirp_row({{"Frequency", "162.551000"}}), "162.551 MHz is off the receiver's 5/12.5 kHz raster"},
      {chirp_row({{"Frequency", "446.006250"}}), "446.00625 MHz is off the receiver's 5/12.5 kHz raster"},
      {chirp_row({{"Frequency", "146.5200001"}}),
       "Frequency '146.5200001' is no whole number of hertz, off the receiver's 5/12.5 kHz raster"},
      {chirp_row({{"Frequency", "600.000000"}}),
       "600.000 MHz is outside the receiver's bands (25-520 and 760-1300 MHz)"},
      {chirp_row({{"Frequency", "24.995000"}}),
       "24.995 MHz is outside the receiver's bands (25-520 and 760-1300 MHz)"},
      {chirp_row({{"Frequency", "abc"}}), "Frequency 'abc' is not a frequency in MHz"},
      {chirp_row({{"Frequency", ""}}), "no Frequency"},
      {chirp_row({{"Mode", "USB"}}), "Mode 'USB' is not one the receiver has (FM, NFM, WFM and AM)"},
      {chirp_row({{"Mode", "DV"}}),
       "Mode 'DV' is a digital mode; the receiver takes FM, NFM, WFM and AM only"},
      {chirp_row({{"Mode", ""}}), "no Mode (the receiver takes FM, NFM, WFM and AM)"},
      {chirp_row({{"Tone", "TSQL"}, {"cToneFreq", "100.5"}}),
       "cToneFreq '100.5' is not one of the 50 standard CTCSS tones (67.0 to 254.1 Hz)"},
      {chirp_row({{"Tone", "DTCS"}, {"DtcsCode", "024"}}),
       "DtcsCode '024' is not one of the 104 standard DCS codes (three octal digits, 023 to 754)"},
      {chirp_row({{"Tone", "DTCS"}, {"DtcsCode", "089"}}),
       "DtcsCode '089' is not one of the 104 standard DCS codes (three octal digits, 023 to 754)"},
      {chirp_row({{"Tone", "DTCS"}, {"DtcsPolarity", "NR"}}),
       "DtcsPolarity 'NR' asks for a reversed DCS code, which the receiver cannot tell"},
      {chirp_row({{"Tone", "DTCS"}, {"DtcsPolarity", "N"}}), "DtcsPolarity 'N' is not NN, NR, RN or RR"},
      {chirp_row({{"Tone", "TSQL-R"}}), "Tone 'TSQL-R' mutes on the tone; the receiver's squelch cannot"},
      {chirp_row({{"Tone", "DTCS-R"}}), "Tone 'DTCS-R' mutes on the tone; the receiver's squelch cannot"},
      {chirp_row({{"Tone", "CTCSS"}}),
       "Tone 'CTCSS' is not one CHIRP writes (\"\", Tone, TSQL, DTCS, Cross)"},
      {chirp_row({{"Tone", "Cross"}, {"CrossMode", "Tone->DCS"}}),
       "CrossMode 'Tone->DCS' is not one CHIRP writes (Tone->Tone, ->DTCS, ...)"},
      {chirp_row({{"Tone", "Cross"}, {"CrossMode", "->"}}),
       "CrossMode '->' is not one CHIRP writes (Tone->Tone, ->DTCS, ...)"},
      {chirp_row({{"Tone", "Cross"}, {"CrossMode", "->DTCS"}, {"DtcsCode", "023"}, {"RxDtcsCode", "047"}}),
       "CrossMode '->DTCS' takes DtcsCode '023' or RxDtcsCode '047' as the radio has it; make them equal"},
      {chirp_row({{"Skip", "X"}}), "Skip 'X' is not empty, S (locked out) or P (priority)"},
      {chirp_row({{"Location", "abc"}}), "Location 'abc' is not a channel number (0 to 999999)"},
      {chirp_row({{"Location", "1000000"}}), "Location '1000000' is not a channel number (0 to 999999)"},
      {chirp_row({{"Location", "-1"}}), "Location '-1' is not a channel number (0 to 999999)"},
      {chirp_row({{"Location", "zzzzzzzzz"}}), "Location 'zzzzzzzzz' is not a channel number (0 to 999999)"},
      {chirp_row({{"Location", "9999999999"}}),
       "Location '9999999999' is not a channel number (0 to 999999)"},
      {chirp_row({{"DVCODE", "x,y"}}), "22 fields where the header has 21"},
      {chirp_row({{"Name", std::string("A\0B", 3)}}), "holds a NUL byte, so it is not text"},
      {chirp_row({{"Name", "Caf\xE9"}}), "not UTF-8 text (byte 0xE9)"},
      {chirp_row({{"Name", "\xC0\xAF"}}), "not UTF-8 text (byte 0xC0)"},      // an overlong '/'
      {chirp_row({{"Name", "\xED\xA0\x80"}}), "not UTF-8 text (byte 0xED)"},  // a surrogate
      {chirp_row({{"Comment", megabyte_field}}),
       "field 17 is 1048576 bytes long; a list reads fields of 4096 bytes at most"},
      {chirp_row({{"Name", "\"Fire\" Main"}}), "text follows the closing quote of a field"},
  };
  // Each bad row between two good ones: both good ones load, and the bad
  // one is named by its line.
  for (const auto& c : cases) {
    std::string text = CHIRP_HEADER + "\n" + chirp_row({{"Location", "1"}}) + "\n" + c.row + "\n" +
                       chirp_row({{"Location", "3"}}) + "\n";
    LoadResult r = load_text(text, &list);
    ASSERT_TRUE(r.loaded) << c.reason;
    // The whole list is compared, so a second reason for the same row, or a refusal of a good
    // neighbour, fails as well.
    EXPECT_EQ(refusals(r), std::vector<std::string>{std::string("line 3: ") + c.reason});
    EXPECT_EQ(r.refused, 1) << c.reason;
    // Guards the two index reads below, which show that reading went on after the bad row and kept
    // the file's order.
    ASSERT_EQ(list.size(), 2) << c.reason;
    EXPECT_EQ(list[0].location, 1);
    EXPECT_EQ(list[1].location, 3);
  }
}

// The first row with a number wins, and the later one is dropped instead of replacing it. Both
// rows have chirp_row()'s Location 1, and the names tell which one stayed.
TEST_F(ListRead, ASecondRowWithTheSameLocationIsRefused) {
  LoadResult r = load_text(
      CHIRP_HEADER + "\n" + chirp_row({{"Name", "First"}}) + "\n" + chirp_row({{"Name", "Second"}}) + "\n",
      &list);
  EXPECT_EQ(refusals(r), std::vector<std::string>{"line 3: Location 1 is already an earlier row's"});
  ASSERT_EQ(list.size(), 1);
  EXPECT_STREQ(list[0].name, "First");
}

// A quoted line break makes a row longer than a line: a row's line is
// where it starts, and the rows after it count every line before them.
TEST_F(ListRead, LinesCountAsTheFileHasThem) {
  std::string text = "\xEF\xBB\xBF" + CHIRP_HEADER + "\r\n\r\n" +
                     chirp_row({{"Location", "1"}, {"Comment", "\"one\r\ntwo\nthree\""}}) + "\r\n" +
                     chirp_row({{"Location", "2"}, {"Mode", "\"US\nB\""}}) + "\r\n\r\n" +
                     chirp_row({{"Location", "3"}, {"Frequency", "600"}});  // no final line break
  LoadResult r = load_text(text, &list);
  // The line break inside the quoted mode shows as '?', which keeps the message on one line. The
  // frequency written as "600" shows as 600.000, with at least three decimals.
  EXPECT_EQ(refusals(r), (std::vector<std::string>{
                             "line 6: Mode 'US?B' is not one the receiver has (FM, NFM, WFM and AM)",
                             "line 9: 600.000 MHz is outside the receiver's bands (25-520 and 760-1300 MHz)",
                         }));
  ASSERT_EQ(list.size(), 1);
  // Line breaks inside a quoted field are data and stay as written, the CRLF and the lone LF
  // alike.
  EXPECT_STREQ(list[0].comment, "one\r\ntwo\nthree");
}

TEST_F(ListRead, AnUnclosedQuoteRefusesTheRestOfTheFileAsOneRow) {
  std::string text = CHIRP_HEADER + "\n" + chirp_row({{"Location", "1"}}) + "\n" +
                     chirp_row({{"Location", "2"}, {"Name", "\"Open"}}) + "\n" +
                     chirp_row({{"Location", "3"}}) + "\n";
  LoadResult r = load_text(text, &list);
  EXPECT_EQ(refusals(r),
            std::vector<std::string>{"line 3: a quoted field is not closed before the end of the file"});
  EXPECT_EQ(list.size(), 1);
}

TEST_F(ListRead, OlderChirpFilesLackSomeColumnsAndExtraColumnsAreKept) {
  // No DtcsPolarity, RxDtcsCode, CrossMode, Power, Skip or D-STAR columns;
  // an extra column of the user's own.
  std::string text =
      "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,Mode,TStep,Comment,Mine\n"
      "0,Calling,146.520000,,0.000000,TSQL,88.5,100.0,023,FM,5.00,note,anything\n"
      "5,Rptr,147.000000,+,0.600000,DTCS,88.5,88.5,047,FM,5.00,,\n";
  LoadResult r = load_text(text, &list);
  ASSERT_TRUE(r.loaded) << said(r.file);
  EXPECT_EQ(refusals(r), std::vector<std::string>{});
  ASSERT_EQ(list.size(), 2);
  // Location 0 is a valid channel number. With TSQL the tone is cToneFreq, 100.0, and not the 88.5
  // in rToneFreq.
  expect_channel(list[0], {0, 146'520'000, MODE_NFM, 1000, NO_CODE, Mark::none, "Calling", "note"}, "TSQL");
  // The file has no DtcsPolarity column, and the DTCS row still loads: only a polarity that is
  // present can ask for a reversed code.
  expect_channel(list[1], {5, 147'000'000, MODE_NFM, NO_TONE, 47, Mark::none, "Rptr", ""}, "DTCS");
  // False because the header has no Skip column, so the file has no place for lockout or priority
  // marks.
  EXPECT_FALSE(list.keeps_marks());
  EXPECT_EQ(list.layout(), ListLayout::chirp);
}

TEST_F(ListRead, RadioReferenceRowsAreNumberedInFileOrder) {
  std::string text = RADIOREFERENCE_HEADER + "\r\n" +
                     "154.43000,,KAB123,County Fire,Fire Dispatch,FD Disp,114.8 PL,FM,BM,Fire Dispatch\r\n"
                     "155.47500,,,State,Statewide Mutual Aid,,CSQ,FMN,FB2,Interop\r\n"
                     "851.01250,,,County,Sheriff,SO P25,,P25,FB2,Law Dispatch\r\n"
                     "453.25000,458.25000,,City,\"Public Works, North\",PW,023 DPL,FMN,FB2,Public Works\r\n"
                     "122.95000,,,Airport,Unicom,UNICOM,,AM,FB,Aircraft\r\n"
                     "460.05000,,,City,Police,PD,NAC 293,FM,FB2,Law Dispatch\r\n"
                     "460.10000,,,City,Police 2,PD2,,FM,FB2,Law Dispatch\r\n";
  LoadResult r = load_text(text, &list);
  ASSERT_TRUE(r.loaded) << said(r.file);
  EXPECT_EQ(list.layout(), ListLayout::radioreference);
  EXPECT_EQ(refusals(r),
            (std::vector<std::string>{
                "line 4: Mode 'P25' is a digital mode; the receiver takes FM, FMN and AM only",
                "line 7: PL Tone 'NAC 293' is not a CTCSS tone (114.8 PL), a DCS code (023 DPL) or CSQ",
            }));
  ASSERT_EQ(list.size(), 5);
  expect_channel(list[0], {1, 154'430'000, MODE_NFM, 1148, NO_CODE, Mark::none, "FD Disp", "Fire Dispatch"},
                 "PL");
  // With no alpha tag the description becomes the name, and the comment stays empty instead of
  // repeating it. In the other rows the tag is the name and the description is the comment. CSQ
  // means no tone is asked for.
  expect_channel(list[1],
                 {2, 155'475'000, MODE_NFM, NO_TONE, NO_CODE, Mark::none, "Statewide Mutual Aid", ""},
                 "no alpha tag");
  // "023 DPL" becomes a DCS code and leaves the tone unset; the number before the suffix is read
  // differently for PL and DPL.
  expect_channel(list[2], {4, 453'250'000, MODE_NFM, NO_TONE, 23, Mark::none, "PW", "Public Works, North"},
                 "DPL");
  expect_channel(list[3], {5, 122'950'000, MODE_AM, NO_TONE, NO_CODE, Mark::none, "UNICOM", "Unicom"}, "AM");
  expect_channel(list[4], {7, 460'100'000, MODE_NFM, NO_TONE, NO_CODE, Mark::none, "PD2", "Police 2"},
                 "after");
  EXPECT_FALSE(list.keeps_marks());
}

TEST_F(ListRead, RadioReferenceWithOutputAndInputTonesListensForTheOutputTone) {
  // The input tone is CSQ in each row, so a reader that took the wrong column would load all three
  // without a tone and refuse none. The "089" in the last row can be no DCS code, as 8 and 9 are
  // not octal digits.
  std::string text = RADIOREFERENCE_TWO_TONES_HEADER + "\n" +
                     "453.50000,458.50000,,City,Fire,FD,127.3 PL,CSQ,FM,RM,Fire\n"
                     "453.60000,458.60000,,City,Fire 2,FD2,114.9 PL,CSQ,FM,RM,Fire\n"
                     "453.70000,458.70000,,City,Fire 3,FD3,089 DPL,CSQ,FM,RM,Fire\n";
  LoadResult r = load_text(text, &list);
  EXPECT_EQ(
      refusals(r),
      (std::vector<std::string>{
          "line 3: PL Output Tone '114.9 PL' is not one of the 50 standard CTCSS tones (67.0 to 254.1 Hz)",
          "line 4: PL Output Tone '089 DPL' is not one of the 104 standard DCS codes (three octal digits, "
          "023 to 754)",
      }));
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list[0].ctcss, 1273);
}

TEST_F(ListRead, FilesThatAreNoListAreRefusedWithOneMessage) {
  std::string too_many = CHIRP_HEADER + "\n";
  // The loop runs to i <= LIST_MAX_ROWS and so adds one row more than allowed. The rows are
  // worthless on purpose: the limit must be reported, not a refusal for each "x".
  for (int i = 0; i <= LIST_MAX_ROWS; ++i) too_many += "x\n";
  const struct {
    // A std::string so that the sample with NUL bytes keeps its full length of 10. Its literal is
    // split after \x7F because the E that follows is a hex digit and would become part of the
    // escape.
    std::string text;
    const char* message;
  } cases[] = {
      {"", "the file is empty"},
      {"\xEF\xBB\xBF\r\n\n", "the file holds blank lines only"},
      {"hello, world\n1,2\n",
       "line 1: not a channel list: the first line is neither a CHIRP header (Location,Name,Frequency,...) "
       "nor a RadioReference one (Frequency Output,...)"},
      {"{\"channels\": [146.52]}\n",
       "line 1: not a channel list: the first line is neither a CHIRP header (Location,Name,Frequency,...) "
       "nor a RadioReference one (Frequency Output,...)"},
      {std::string("\x7F"
                   "ELF\x02\x01\x01\0\0\0",
                   10),
       "line 1: not a channel list (its header: holds a NUL byte, so it is not text)"},
      {"Location,Frequency,\"Mode\n",
       "line 1: not a channel list (its header: a quoted field is not closed before "
       "the end of the file)"},
      {"Location,N\xE4me,Frequency,Mode\n",
       "line 1: not a channel list (its header: not UTF-8 text (byte 0xE4))"},
      {"\n\nLocation,Name,Frequency\n1,A,146.52\n", "line 3: the CHIRP header has no Mode column"},
      {"Frequency Output,Description\n154.43,Fire\n", "line 1: the RadioReference header has no Mode column"},
      {"Location,Frequency,Mode,frequency\n", "line 1: the CHIRP header names the column Frequency twice"},
      {too_many, "more than 100000 rows; split the list over several files"},
      {std::string(LIST_FILE_BYTES + 1, '\n'), "larger than 32 MiB, more than a channel list can be"},
  };
  for (const auto& c : cases) {
    LoadResult r = load_text(c.text, &list);
    EXPECT_FALSE(r.loaded) << c.message;
    EXPECT_EQ(said(r.file), c.message);
    // A file refused as a whole reports that one message and no rows, even where rows follow the
    // header.
    EXPECT_EQ(r.noted, 0) << c.message;
  }
}

// A repeated column is refused only if the layout in use reads it. Description belongs to the
// RadioReference layout, so in a CHIRP file two of them are merely extra columns, whereas
// Frequency twice is refused even when one is in lower case.
TEST_F(ListRead, AColumnOnlyTheOtherLayoutReadsMayRepeat) {
  LoadResult r = load_text("Location,Frequency,Mode,Description,Description\n1,146.52,FM,a,b\n", &list);
  ASSERT_TRUE(r.loaded) << said(r.file);
  EXPECT_EQ(list.size(), 1);
}

TEST_F(ListRead, AFileThatCannotBeReadGivesTheSystemsReasonAndKeepsTheListLoaded) {
  // Puts one channel in the list first; the checks at the end would prove nothing on an empty
  // list.
  ASSERT_TRUE(load_text(CHIRP_HEADER + "\n" + chirp_row() + "\n", &list).loaded);
  // A path other than the loaded one, so that the last check can tell whether a failed load
  // overwrites the list's path.
  LoadResult missing = load_channel_list("/lists/none.csv", &list);
  EXPECT_FALSE(missing.loaded);
  EXPECT_EQ(said(missing.file), "No such file or directory");
  // From here on the loaded file itself cannot be opened, which is the case of a reload that
  // fails.
  fake::refuse_open(test::LIST_PATH, "Permission denied");
  LoadResult refused = load_channel_list(test::LIST_PATH, &list);
  EXPECT_EQ(said(refused.file), "Permission denied");
  char text[200];
  format_list_message(test::LIST_PATH, refused.file, text, sizeof text);
  // A message about the whole file has no line to name, so the reason follows the path directly; a
  // message about a row has "line N: " between them.
  EXPECT_STREQ(text, "/lists/bank.csv: Permission denied");
  ASSERT_EQ(list.size(), 1) << "a failed load leaves the list as it was";
  EXPECT_STREQ(list.path(), test::LIST_PATH);
}

TEST_F(ListRead, MessagesNameTheFileAndTheLine) {
  LoadResult r = load_text(CHIRP_HEADER + "\n" + chirp_row({{"Frequency", "162.551"}}) + "\n", &list);
  ASSERT_EQ(r.noted, 1);
  char text[200];
  format_list_message(list.path(), r.rows[0], text, sizeof text);
  EXPECT_STREQ(text, "/lists/bank.csv: line 2: 162.551 MHz is off the receiver's 5/12.5 kHz raster");
}

// The result keeps the first LIST_NOTES refusals in full but counts them all, so a hopeless file
// cannot overrun the fixed room for notes. A file whose rows are all refused still counts as
// loaded, with an empty list.
TEST_F(ListRead, ManyRefusedRowsAreCountedAndTheFirstNamed) {
  std::string text = CHIRP_HEADER + "\n";
  for (int i = 0; i < LIST_NOTES + 10; ++i)
    text += chirp_row({{"Location", std::to_string(i)}, {"Mode", "LSB"}}) + "\n";
  LoadResult r = load_text(text, &list);
  ASSERT_TRUE(r.loaded);
  EXPECT_EQ(r.refused, LIST_NOTES + 10);
  ASSERT_EQ(r.noted, LIST_NOTES);
  EXPECT_EQ(r.rows[0].line, 2);
  EXPECT_EQ(r.rows[LIST_NOTES - 1].line, LIST_NOTES + 1);
  EXPECT_EQ(list.size(), 0);
}

// The most rows a list may have, with locations in no order: every one is
// found by its number, and numbers no row has are not.
TEST_F(ListRead, TheLongestListLoadsAndEveryChannelIsFoundByItsLocation) {
  std::vector<int> locations;
  // Read as ((i * 7) % LIST_MAX_ROWS) * 3 + 2: 2, 23, 44 and so on, wrapping round. 7 shares no
  // factor with 100000, so no location repeats and no row is refused as a duplicate. The step of 3
  // leaves gaps for the absent numbers below, and the largest, 299999, is still a valid location.
  for (int i = 0; i < LIST_MAX_ROWS; ++i) locations.push_back(i * 7 % LIST_MAX_ROWS * 3 + 2);
  std::string text = CHIRP_HEADER + "\n";
  for (int location : locations) {
    std::string n = std::to_string(location);
    text += chirp_row({{"Location", n}, {"Name", "C" + n}}) + "\n";
  }
  LoadResult r = load_text(text, &list);
  ASSERT_TRUE(r.loaded) << said(r.file);
  ASSERT_EQ(list.size(), LIST_MAX_ROWS);
  // Indexing follows the order of the file, not that of the locations, so whatever find() uses to
  // search must not reorder the channels. ASSERT stops at the first mismatch instead of printing
  // up to 100000 of them.
  for (int i = 0; i < LIST_MAX_ROWS; ++i) ASSERT_EQ(list[i].location, locations[static_cast<size_t>(i)]);
  for (int location : locations) {
    const Channel* c = list.find(location);
    ASSERT_NE(c, nullptr) << location;
    // Checks that the channel found is the right one, not just that one was found. The std::string
    // on the right makes this a comparison of the text and not of pointers.
    ASSERT_EQ(c->name, "C" + std::to_string(location));
  }
  // The locations present all leave 2 when divided by 3. So 0 and 1 lie below the smallest, 3 and
  // 4 in the first gap, and LIST_MAX_ROWS * 3 + 2 is the next in the series after the largest; -1
  // is no location at all.
  for (int absent : {0, 1, 3, 4, LIST_MAX_ROWS * 3 + 2, LIST_MAX_LOCATION, -1})
    EXPECT_EQ(list.find(absent), nullptr) << absent;
}

// find() must cope with no channels both before any load and after a file that has a header and no
// rows. Such a file loads, unlike an empty one or one of blank lines, which is refused.
TEST_F(ListRead, AnEmptyListFindsNothing) {
  EXPECT_EQ(list.size(), 0);
  EXPECT_EQ(list.find(1), nullptr);
  ASSERT_TRUE(load_text(CHIRP_HEADER + "\n", &list).loaded);
  EXPECT_EQ(list.size(), 0);
  EXPECT_EQ(list.find(0), nullptr);
}

}  // namespace
}  // namespace qvx
