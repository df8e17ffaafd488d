// The band scope's sweep range: --sweep LOW:HIGH[:STEP] against the band
// plan (25-520 MHz and 760-1300 MHz, 5 kHz and 12.5 kHz rasters), and the
// ranges the zoom and step keys make around the cursor.
#include <gtest/gtest.h>

#include <string>

#include "scope/frequency_text.h"
#include "scope/sweep_range.h"

namespace qvx::scope {
namespace {

struct Good {
  const char* text;
  int32_t low, high, step;
  int points;
};

const Good GOOD[] = {
    {"144:148", 144'000'000, 148'000'000, 5'000, 801},  // the finest raster step LOW lies on
    {"144:148:12.5", 144'000'000, 148'000'000, 12'500, 321},
    {"146.52:146.62:10", 146'520'000, 146'620'000, 10'000, 11},
    {"162.5125:162.5625", 162'512'500, 162'562'500, 12'500, 5},  // on the 12.5 kHz raster only
    {"144:148.0125:25", 144'000'000, 148'000'000, 25'000, 161},  // the last point below HIGH
    {"146.52:146.52", 146'520'000, 146'520'000, 5'000, 1},
    {"25:520", 25'000'000, 520'000'000, 5'000, 99'001},  // the whole low band
    {"760:1300:12.5", 760'000'000, 1'300'000'000, 12'500, 43'201},
    {"1300:1300", 1'300'000'000, 1'300'000'000, 5'000, 1},
    {"0144.000000:148.:0012.500", 144'000'000, 148'000'000, 12'500, 321},
};

TEST(SweepRange, TakesRangesOnTheBandPlanAndItsRaster) {
  for (const Good& g : GOOD) {
    SCOPED_TRACE(g.text);
    SweepRange r;
    char why[RANGE_MESSAGE] = "";
    ASSERT_TRUE(parse_sweep_range(g.text, r, why, sizeof why)) << why;
    EXPECT_EQ(r.low_hz, g.low);
    EXPECT_EQ(r.high_hz, g.high);
    EXPECT_EQ(r.step_hz, g.step);
    EXPECT_EQ(sweep_points(r), g.points);
    EXPECT_EQ(point_hz(r, g.points - 1), g.high);
  }
}

struct Bad {
  const char* text;
  const char* said;  // part of the message: what is wrong or what is allowed
};

const Bad BAD[] = {
    {"", "is not LOW:HIGH[:STEP]"},
    {"144", "is not LOW:HIGH[:STEP] (MHz, MHz, kHz)"},
    {"144:148:5:1", "is not LOW:HIGH[:STEP]"},
    {"abc:148", "'abc' is not a frequency in MHz"},
    {":148", "'' is not a frequency in MHz"},
    {"144:", "'' is not a frequency in MHz"},
    {"-144:148", "'-144' is not a frequency in MHz"},
    {"144:1.2.3", "'1.2.3' is not a frequency in MHz"},
    {"144.0000001:148", "'144.0000001' is not a frequency in MHz"},  // finer than a hertz
    {"144:148:x", "'x' is not a step in kHz"},
    {"144:148:12.5001", "'12.5001' is not a step in kHz"},
    {"144:148:", "'' is not a step in kHz"},
    {"148:144", "LOW 148 MHz is above HIGH 144 MHz"},
    {"10:20", "LOW 10 MHz is outside the band plan: a sweep lies within 25-520 MHz or 760-1300 MHz"},
    {"144:600", "HIGH 600 MHz is outside the band plan: a sweep lies within 25-520 MHz or 760-1300 MHz"},
    {"1299:1301", "HIGH 1301 MHz is outside the band plan"},
    {"500:800",
     "500-800 MHz spans the gap between the bands: a sweep lies within 25-520 MHz or 760-1300 MHz"},
    {"144.0021:148", "LOW 144.0021 MHz is off the raster: frequencies are multiples of 5 kHz or 12.5 kHz"},
    {"144:147.998", "HIGH 147.998 MHz is off the raster"},
    {"144:148:7", "a step of 7 kHz is off the raster: from 144 MHz the step is a multiple of 5 kHz"},
    {"146.5125:147:5",
     "a step of 5 kHz is off the raster: from 146.5125 MHz the step is a multiple of 12.5 kHz"},
    {"146.5:147:7.5", "from 146.5 MHz the step is a multiple of 5 kHz or 12.5 kHz"},
    {"144:148:0", "a step of 0 kHz: the step is more than 0"},
    {"760:1300", "760-1300 MHz by 5 kHz is 108001 points; at most 100000: a larger step or a narrower range"},
};

TEST(SweepRange, RefusesWithWhatIsAllowed) {
  for (const Bad& b : BAD) {
    SCOPED_TRACE(b.text);
    SweepRange r{1, 2, 3};
    char why[RANGE_MESSAGE] = "";
    EXPECT_FALSE(parse_sweep_range(b.text, r, why, sizeof why));
    EXPECT_NE(std::string(why).find(b.said), std::string::npos) << why;
    EXPECT_EQ(r.low_hz, 1);  // left as it was
    EXPECT_EQ(r.high_hz, 2);
    EXPECT_EQ(r.step_hz, 3);
  }
}

TEST(SweepRange, AMessageIsCutToItsBuffer) {
  SweepRange r;
  char why[12];
  EXPECT_FALSE(parse_sweep_range("148:144", r, why, sizeof why));
  EXPECT_STREQ(why, "LOW 148 MHz");
}

struct Around {
  const char* name;
  int32_t centre;
  int64_t span;
  int32_t step;
  int32_t low, high;
};

const Around AROUND[] = {
    {"centred", 146'520'000, 1'000'000, 5'000, 146'020'000, 147'020'000},
    {"an odd number of steps puts the extra one above", 146'520'000, 15'000, 5'000, 146'515'000, 146'530'000},
    {"cut to whole steps", 146'520'000, 1'004'000, 5'000, 146'020'000, 147'020'000},
    {"moved up off the band's bottom", 25'100'000, 1'000'000, 5'000, 25'000'000, 26'000'000},
    {"moved down off the band's top", 519'900'000, 1'000'000, 5'000, 519'000'000, 520'000'000},
    {"the high band's bottom", 760'250'000, 2'000'000, 12'500, 760'000'000, 762'000'000},
    {"cut to the band when wider", 300'000'000, 1'000'000'000, 5'000, 25'000'000, 520'000'000},
    {"moved by whole steps from a centre off the band's grid", 25'012'500, 100'000, 25'000, 25'012'500,
     25'112'500},
    {"no wider than the most points", 1'000'000'000, 600'000'000, 5'000, 760'000'000, 1'259'995'000},
    {"a span of nothing is the one point", 146'520'000, 0, 5'000, 146'520'000, 146'520'000},
};

TEST(SweepRange, AroundTheCursorWithinItsBand) {
  for (const Around& a : AROUND) {
    SCOPED_TRACE(a.name);
    SweepRange r = range_around(a.centre, a.span, a.step);
    EXPECT_EQ(r.low_hz, a.low);
    EXPECT_EQ(r.high_hz, a.high);
    EXPECT_EQ(r.step_hz, a.step);
    EXPECT_EQ((a.centre - r.low_hz) % a.step, 0) << "the centre is a point";
    EXPECT_LE(sweep_points(r), SWEEP_MAX_POINTS);
  }
}

TEST(SweepRange, RasterSteps) {
  EXPECT_EQ(raster_step(146'520'000), 5'000);
  EXPECT_EQ(raster_step(146'512'500), 12'500);
  EXPECT_EQ(raster_step(146'500'000), 5'000);  // on both: the finer
  EXPECT_EQ(raster_step(146'521'000), 0);
  EXPECT_TRUE(step_on_raster(146'500'000, 12'500));
  EXPECT_TRUE(step_on_raster(146'512'500, 25'000));
  EXPECT_FALSE(step_on_raster(146'512'500, 5'000));  // 146.5175 is on neither raster
  EXPECT_FALSE(step_on_raster(146'520'000, 7'500));
  EXPECT_FALSE(step_on_raster(146'520'000, 0));
  Band band{};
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
    int decimals;
    const char* mhz;
  };
  const Case cases[] = {{146'520'000, -1, "146.52"},  {146'520'000, 4, "146.5200"},  {25'000'000, -1, "25"},
                        {1'300'000'000, 1, "1300.0"}, {146'512'500, -1, "146.5125"}, {146'512'500, 0, "146"}};
  for (const Case& c : cases) {
    char text[24];
    int len = mhz_text(c.hz, c.decimals, text, sizeof text);
    EXPECT_STREQ(text, c.mhz);
    EXPECT_EQ(len, static_cast<int>(std::string(c.mhz).size()));
  }
  char text[24];
  khz_text(12'500, text, sizeof text);
  EXPECT_STREQ(text, "12.5");
  khz_text(5'000, text, sizeof text);
  EXPECT_STREQ(text, "5");
}

}  // namespace
}  // namespace qvx::scope
