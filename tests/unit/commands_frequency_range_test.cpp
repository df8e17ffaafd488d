// LOW:HIGH[:STEP], the range a search or a band sweep steps through,
// against the band plan (25-520 MHz and 760-1300 MHz, 5 kHz and 12.5 kHz
// rasters), and the frequencies as the messages and the band scope write
// them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "commands/decimal_text.h"
#include "commands/frequency_range.h"

namespace qvx {
namespace {

// Drives parse_frequency_range with two tables, one of accepted texts with the hertz values they
// give and one of refused texts with their messages, then checks the helpers behind the same
// rules. In an accepted range high_hz is the last point really stepped on, so low, step, point
// count and last point have to agree. A refusal returns false, fills the message buffer and leaves
// the caller's range alone. The last tests pin down raster_step, step_on_raster and band_of, and
// the decimal text that mhz, khz and band_words give.
struct Good {
  const char* text;
  // In hertz. The second is the last point reached, which can lie below the HIGH in the text.
  int32_t low, high, step;
  // Both ends count: 144 to 148 MHz in 5 kHz steps is 4,000,000 / 5,000 + 1 = 801.
  int points;
};

// Without a STEP the raster under LOW decides: 162,512,500 Hz is 32,502.5 steps of 5 kHz but
// exactly 13,001 of 12.5 kHz, so 12.5 kHz is taken. For 144:147.998 the span holds 799.6 steps, so
// 799 are used and the range ends at 147.995 MHz.
const Good GOOD[] = {
    {"144:148", 144'000'000, 148'000'000, 5'000, 801},  // the finest raster step LOW lies on
    {"144:148:12.5", 144'000'000, 148'000'000, 12'500, 321},
    {"146.52:146.62:10", 146'520'000, 146'620'000, 10'000, 11},
    {"162.5125:162.5625", 162'512'500, 162'562'500, 12'500, 5},  // on the 12.5 kHz raster only
    {"146.0125:146.1", 146'012'500, 146'100'000, 12'500, 8},
    {"118:137:25", 118'000'000, 137'000'000, 25'000, 761},
    {"146:147:12.5", 146'000'000, 147'000'000, 12'500, 81},
    // The last point below HIGH, which is a bound, not a point: it may be
    // off the raster.
    {"144:148.0125:25", 144'000'000, 148'000'000, 25'000, 161},
    {"146:146.012", 146'000'000, 146'010'000, 5'000, 3},
    {"144:147.998", 144'000'000, 147'995'000, 5'000, 800},
    {"146.52:146.52", 146'520'000, 146'520'000, 5'000, 1},
    {"25:520", 25'000'000, 520'000'000, 5'000, 99'001},  // the whole low band
    {"760:1300:12.5", 760'000'000, 1'300'000'000, 12'500, 43'201},
    {"1300:1300", 1'300'000'000, 1'300'000'000, 5'000, 1},
    {"0144.000000:148.:0012.500", 144'000'000, 148'000'000, 12'500, 321},
};

TEST(FrequencyRange, TakesRangesOnTheBandPlanAndItsRaster) {
  for (const Good& g : GOOD) {
    SCOPED_TRACE(g.text);
    FrequencyRange r;
    char why[RANGE_MESSAGE] = "";
    // The range is read below, so a failed parse has to stop here; ASSERT leaves the whole test,
    // and later rows are not tried.
    ASSERT_TRUE(parse_frequency_range(g.text, &r, why, sizeof why)) << why;
    EXPECT_EQ(r.low_hz, g.low);
    EXPECT_EQ(r.high_hz, g.high);
    EXPECT_EQ(r.step_hz, g.step);
    EXPECT_EQ(r.points(), g.points);
    // Points are numbered from 0, so index 800 of 801 is 144 MHz + 800 * 5 kHz = 148 MHz.
    EXPECT_EQ(r.point(g.points - 1), g.high);
  }
}

// What is wrong, and what is allowed.
struct Bad {
  const char* text;
  // Compared character for character, so a change of wording has to be made here too.
  const char* why;
};

// The multiples offered for a bad STEP depend on LOW: 144 MHz lies on both rasters, 146.5125 only
// on the 12.5 kHz one, 146.005 only on the 5 kHz one. The last row is over the limit by count
// alone: 540,000,000 / 5,000 + 1 = 108,001 points.
const Bad BAD[] = {
    {"", "'' is not LOW:HIGH[:STEP] (MHz, MHz, kHz), as 144:148 or 118:137:25"},
    {"144", "'144' is not LOW:HIGH[:STEP] (MHz, MHz, kHz), as 144:148 or 118:137:25"},
    {"144:148:5:1", "'144:148:5:1' is not LOW:HIGH[:STEP] (MHz, MHz, kHz), as 144:148 or 118:137:25"},
    {"abc:148", "LOW 'abc' is not a frequency in MHz"},
    {":148", "LOW '' is not a frequency in MHz"},
    {"144:", "HIGH '' is not a frequency in MHz"},
    {"-144:148", "LOW '-144' is not a frequency in MHz"},
    {"144:1.2.3", "HIGH '1.2.3' is not a frequency in MHz"},
    {"146.0000001:147",
     "LOW '146.0000001' is no whole number of hertz, off the receiver's 5/12.5 kHz raster"},
    {"144:148:x", "STEP 'x' is not a step in kHz"},
    {"144:148:", "STEP '' is not a step in kHz"},
    {"144:148:12.5001", "STEP '12.5001' kHz is no whole number of hertz"},
    {"146:147:0.0001", "STEP '0.0001' kHz is no whole number of hertz"},
    {"144:148:0", "STEP 0 kHz: the step must be above 0"},
    {"148:144", "LOW 148 MHz is above HIGH 144 MHz"},
    {"10:20", "LOW 10 MHz is outside the receiver's bands (25-520 and 760-1300 MHz)"},
    {"20:30", "LOW 20 MHz is outside the receiver's bands (25-520 and 760-1300 MHz)"},
    {"144:600", "HIGH 600 MHz is outside the receiver's bands (25-520 and 760-1300 MHz)"},
    {"500:530", "HIGH 530 MHz is outside the receiver's bands (25-520 and 760-1300 MHz)"},
    {"1299:1301", "HIGH 1301 MHz is outside the receiver's bands (25-520 and 760-1300 MHz)"},
    {"500:800", "500-800 MHz runs across the gap between the receiver's bands (25-520 and 760-1300 MHz)"},
    {"144.0021:148", "LOW 144.0021 MHz is off the receiver's 5/12.5 kHz raster"},
    {"146.0025:147", "LOW 146.0025 MHz is off the receiver's 5/12.5 kHz raster"},
    {"144:148:7",
     "a STEP of 7 kHz from 144 MHz is off the receiver's raster: from there the step is a multiple of 5 kHz "
     "or 12.5 kHz"},
    {"146:147:7.5",
     "a STEP of 7.5 kHz from 146 MHz is off the receiver's raster: from there the step is a multiple of 5 "
     "kHz or 12.5 kHz"},
    {"146.5125:147:5",
     "a STEP of 5 kHz from 146.5125 MHz is off the receiver's raster: from there the step is a multiple of "
     "12.5 kHz"},
    {"146.005:147:12.5",
     "a STEP of 12.5 kHz from 146.005 MHz is off the receiver's raster: from there the step is a multiple "
     "of 5 kHz"},
    {"760:1300",
     "760-1300 MHz in 5 kHz steps is 108001 points; at most 100000: a narrower range or a coarser step"},
};

TEST(FrequencyRange, RefusesWithWhatIsAllowed) {
  for (const Bad& b : BAD) {
    SCOPED_TRACE(b.text);
    // Values that no accepted text could give, so even a partly written range would show.
    FrequencyRange r{1, 2, 3};
    char why[RANGE_MESSAGE] = "";
    EXPECT_FALSE(parse_frequency_range(b.text, &r, why, sizeof why));
    EXPECT_STREQ(why, b.why);
    EXPECT_EQ(r.low_hz, 1);  // left as it was
    EXPECT_EQ(r.high_hz, 2);
    EXPECT_EQ(r.step_hz, 3);
  }
}

TEST(FrequencyRange, AMessageIsCutToItsBuffer) {
  FrequencyRange r;
  // Room for the 11 characters of "LOW 148 MHz" and the terminating zero; the rest of the message
  // is lost.
  char why[12];
  EXPECT_FALSE(parse_frequency_range("148:144", &r, why, sizeof why));
  EXPECT_STREQ(why, "LOW 148 MHz");
}

TEST(FrequencyRange, RasterStepsAndBands) {
  // The result is the finest raster spacing that divides the frequency, and 0 when neither does.
  EXPECT_EQ(raster_step(146'520'000), 5'000);
  EXPECT_EQ(raster_step(146'512'500), 12'500);
  EXPECT_EQ(raster_step(146'500'000), 5'000);  // on both: the finer
  EXPECT_EQ(raster_step(146'521'000), 0);
  EXPECT_TRUE(step_on_raster(146'500'000, 12'500));
  // A step may be a multiple of the raster spacing: 25 kHz is two steps of 12.5 kHz.
  EXPECT_TRUE(step_on_raster(146'512'500, 25'000));
  EXPECT_FALSE(step_on_raster(146'512'500, 5'000));  // 146.5175 is on neither raster
  EXPECT_FALSE(step_on_raster(146'520'000, 7'500));
  // Zero is a multiple of any spacing, so it needs a refusal of its own.
  EXPECT_FALSE(step_on_raster(146'520'000, 0));
  Band band{};
  // The edges belong to the band: its lowest and highest frequencies are both found.
  ASSERT_TRUE(band_of(25'000'000, band));
  EXPECT_EQ(band.bottom, 25'000'000);
  EXPECT_EQ(band.top, 520'000'000);
  ASSERT_TRUE(band_of(1'300'000'000, band));
  EXPECT_EQ(band.bottom, 760'000'000);
  EXPECT_FALSE(band_of(600'000'000, band));
}

TEST(FrequencyText, MegahertzAndKilohertz) {
  struct Case {
    int64_t hz;
    // Decimals kept even when they are zero, and decimals at which the text is cut: 146.52 MHz
    // with 3 and 6 gives "146.520", and with 0 and 0 the point goes too.
    int least, most;
    const char* mhz;
  };
  const Case cases[] = {
      {146'520'000, 0, 6, "146.52"},     {146'520'000, 4, 4, "146.5200"}, {25'000'000, 0, 6, "25"},
      {1'300'000'000, 1, 1, "1300.0"},   {146'512'500, 0, 6, "146.5125"}, {146'512'500, 0, 0, "146"},
      {146'520'000, 3, 6, "146.520"},    {162'551'000, 3, 6, "162.551"},  {146'512'500, 3, 6, "146.5125"},
      {1'296'000'000, 3, 6, "1296.000"}, {146'519'999, 4, 4, "146.5199"},  // cut, not rounded
  };
  for (const Case& c : cases) {
    Decimal d = mhz(c.hz, c.least, c.most);
    EXPECT_STREQ(d.text, c.mhz);
    // The length does not count the terminating zero.
    EXPECT_EQ(d.length, static_cast<int>(std::strlen(c.mhz)));
  }
  EXPECT_STREQ(khz(12'500).text, "12.5");
  EXPECT_STREQ(khz(5'000).text, "5");
  EXPECT_STREQ(khz(6'250).text, "6.25");
  // The refusal messages in BAD contain these same two phrases, so a changed band plan shows up in
  // both places.
  BandWords w = band_words();
  EXPECT_STREQ(w.bands, "25-520 and 760-1300 MHz");
  EXPECT_STREQ(w.raster, "5/12.5 kHz");
}

}  // namespace
}  // namespace qvx
