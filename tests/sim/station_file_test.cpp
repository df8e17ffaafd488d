// Stations as text: the lines of a stations file and of "station add",
// and a file's bad line named by its file and line number.
#include "sim/station_file.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qvx::sim {
namespace {

// Splits a line at whitespace, so runs of blanks vanish and an empty line reaches parse_station as
// no words at all. The parser's refusal comes back through `why`; the tests below check the
// returned station, or the text of that refusal, or write the station out again.
std::optional<BandStation> parse(const std::string& line, std::string& why) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return parse_station(words, why);
}

TEST(StationLine, TakesEverySetting) {
  std::string why;
  // -119 here and 0 further down are the ends of the strength range: the refusals below turn away
  // -120 and 5.
  auto s = parse("851.0125 -119", why);
  ASSERT_TRUE(s) << why;
  EXPECT_EQ(s->hz, 851'012'500u);
  EXPECT_EQ(s->dbm, -119);
  EXPECT_EQ(s->mode, Mode::NFM) << "narrow FM unless told";
  EXPECT_EQ(s->ctcss_tenths, 0);
  // No DCS is a negative code, whereas no tone is 0.
  EXPECT_LT(s->dcs_code, 0);
  EXPECT_FALSE(s->ltr);
  EXPECT_TRUE(s->dtmf.empty());
  EXPECT_EQ(s->schedule, Schedule::always);

  s = parse("146.61 -70 tone=88.5 dtmf=159*#D on=8 off=25.5", why);
  ASSERT_TRUE(s) << why;
  EXPECT_EQ(s->hz, 146'610'000u);
  // Tones are held as whole tenths of a hertz, 88.5 as 885, so they compare exactly.
  EXPECT_EQ(s->ctcss_tenths, 885);
  // Each key becomes a number: digits stand for themselves, D is 13, * is 14 and # is 15.
  EXPECT_EQ(s->dtmf, (std::vector<uint8_t>{1, 5, 9, 14, 15, 13}));
  EXPECT_EQ(s->schedule, Schedule::periodic);
  EXPECT_DOUBLE_EQ(s->on_s, 8);
  EXPECT_DOUBLE_EQ(s->off_s, 25.5);

  s = parse("1300 0 mode=AM dcs=754 silent", why);
  ASSERT_TRUE(s) << why;
  EXPECT_EQ(s->hz, 1'300'000'000u);
  EXPECT_EQ(s->dbm, 0);
  EXPECT_EQ(s->mode, Mode::AM);
  // The digits are octal, but the field holds them as a decimal number: 754 stays 754 and does not
  // become 492.
  EXPECT_EQ(s->dcs_code, 754) << "the three digits as they are written";
  EXPECT_EQ(s->schedule, Schedule::silent);

  // 25 MHz is the lowest frequency taken and 1300 above the highest; one 5 kHz step outside either
  // is refused below.
  s = parse("25 -60 mode=WFM ltr=9,20,01,254,07", why);
  ASSERT_TRUE(s) << why;
  EXPECT_EQ(s->mode, Mode::WFM);
  // Leading zeros do not make a field octal or wrong: 01 is 1 and 07 is 7.
  EXPECT_EQ(s->ltr, (std::array<int, 5>{9, 20, 1, 254, 7}));
}

TEST(StationLine, RefusesWhatIsNoStationAndSaysWhy) {
  struct Case {
    const char* line;
    const char* why;  // a part of the answer
  } cases[] = {
      {"", "FREQ_MHZ DBM"},
      {"146.52", "FREQ_MHZ DBM"},
      {"146.5225 -60", "146.5225: not a frequency"},  // off both rasters
      {"24.995 -60", "24.995: not a frequency"},
      {"600 -60", "600: not a frequency"},
      {"1300.005 -60", "1300.005: not a frequency"},
      {"146.52.1 -60", "not a frequency"},
      {"146.5200001 -60", "not a frequency"},
      {"146. -60", "not a frequency"},
      {"-146.52 -60", "not a frequency"},
      {"146.52 -120", "-120: the strength"},  // at the noise floor
      {"146.52 5", "5: the strength"},
      {"146.52 -6x", "-6x: the strength"},
      {"146.52 -60 tone=88.55", "tone=88.55: a CTCSS tone"},
      {"146.52 -60 tone=", "tone=: a CTCSS tone"},
      {"146.52 -60 dcs=089", "dcs=089: a DCS code of three octal digits"},
      {"146.52 -60 dcs=0231", "dcs=0231"},
      {"146.52 -60 ltr=1,2,3,4", "ltr=1,2,3,4: LTR"},
      {"146.52 -60 ltr=10,01,01,023,03", "ltr=10,01,01,023,03"},
      {"146.52 -60 ltr=1,01,01,1000,03", "ltr=1,01,01,1000,03"},
      {"146.52 -60 ltr=1,01,01,023,03,4", "ltr="},
      {"146.52 -60 mode=FM", "mode=FM: the mode is NFM, WFM or AM"},
      {"146.52 -60 dtmf=12E", "dtmf=12E: DTMF keys"},
      {"146.52 -60 dtmf=", "dtmf=: DTMF keys"},
      {"146.52 -60 on=5", "on= and off= go together"},
      {"146.52 -60 off=5", "on= and off= go together"},
      {"146.52 -60 on=0 off=5", "on=0: a mean period"},
      {"146.52 -60 on=5 off=0.09", "off=0.09: a mean period in seconds, 0.1 or more"},
      {"146.52 -60 on=5 off=-1", "off=-1: a mean period"},
      {"146.52 -60 on=5 off=5 silent", "silent or on= and off=, not both"},
      {"146.52 -60 tone=88.5 dcs=023", "one of tone=, dcs= and ltr="},
      {"146.52 -60 dcs=023 ltr=1,01,01,023,03", "one of tone=, dcs= and ltr="},
      {"146.52 -60 tone=88.5 tone=100", "tone given twice"},
      {"146.52 -60 silent silent", "silent given twice"},
      {"146.52 -60 silent=yes", "silent=yes: not a station setting"},
      {"146.52 -60 power=5", "power=5: not a station setting"},
      {"146.52 -60 loud", "loud: not a setting"},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so a message left by the case before cannot satisfy this one.
    std::string why;
    auto s = parse(c.line, why);
    EXPECT_FALSE(s) << '"' << c.line << '"';
    EXPECT_NE(why.find(c.why), std::string::npos) << '"' << c.line << "\" gave: " << why;
  }
}

// Holds only for lines already in the writer's own form: mode given even when it is the default,
// settings in its order, no spare zeros in the frequency, LTR fields padded. "146.610 -70" parses
// too, but would come back spelled differently.
TEST(StationLine, WrittenBackAsALineThatReadsTheSame) {
  const char* lines[] = {
      "146.52 -62 mode=NFM",
      "146.61 -70 mode=NFM tone=88.5 dtmf=12*# on=8 off=25.5",
      "860.2375 -84 mode=NFM ltr=1,05,05,150,01 on=3 off=50",
      "119.1 -82 mode=AM dcs=023 silent",
      "98.1 -45 mode=WFM",
  };
  for (const char* line : lines) {
    std::string why;
    auto s = parse(line, why);
    // Must stop the test here, since the next line dereferences the station.
    ASSERT_TRUE(s) << line << ": " << why;
    // Padding has to be restored on the way out: dcs=023 is held as the number 23.
    EXPECT_EQ(station_line(*s), line);
  }
}

TEST(StationFile, CommentsAndBlankLinesAndTheFirstBadLineByNumber) {
  std::istringstream good(
      "# a band\n"
      "\n"
      "146.52 -60   # calling\n"
      "  \t146.55 -70 dtmf=1#2 tone=100\r\n"
      "#146.58 -70\n");
  std::string why;
  auto stations = read_stations(good, "band.txt", why);
  ASSERT_TRUE(stations) << why;
  // An assertion, because the lines after it index both stations.
  ASSERT_EQ(stations->size(), 2u);
  EXPECT_EQ((*stations)[0].hz, 146'520'000u);
  EXPECT_EQ((*stations)[1].dtmf, (std::vector<uint8_t>{1, 15, 2})) << "'#' inside a word is a key";
  EXPECT_EQ((*stations)[1].ctcss_tenths, 1000) << "a DOS line end is a blank";

  struct Case {
    const char* text;
    const char* why;
  } cases[] = {
      {"146.52 -60\n\n146.55 -60 tone=x\n", "band.txt:3: tone=x: a CTCSS tone"},
      {"# only\n146.52\n", "band.txt:2: a station is FREQ_MHZ DBM"},
      {"146.52 -60\n146.55 -60\n146.520 -70\n", "band.txt:3: a station on 146.52 MHz already, on line 1"},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    EXPECT_FALSE(read_stations(in, "band.txt", why)) << c.text;
    // rfind from position 0 matches only at the start, so the file name and line number must lead
    // the message.
    EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
  }
  std::istringstream empty("");
  auto none = read_stations(empty, "empty", why);
  // No stations is a present but empty list, distinct from the nullopt of a bad file. `why` is not
  // checked, as it may still hold the last case's message.
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty()) << "an empty band is a band";
}

}  // namespace
}  // namespace qvx::sim
