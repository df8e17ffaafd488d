// The standard squelch tones and codes, and their text forms: as lists
// write them and as the receiver's CTCSS and DCS readers show them.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "scan/tones.h"

namespace qvx {
namespace {

TEST(Tones, TheFiftyStandardCtcssTonesFrom67To254Hz) {
  EXPECT_EQ(std::size(CTCSS_TONES), 50u);
  EXPECT_EQ(CTCSS_TONES[0], 670);
  EXPECT_EQ(CTCSS_TONES[49], 2541);
  for (size_t i = 1; i < std::size(CTCSS_TONES); ++i) EXPECT_LT(CTCSS_TONES[i - 1], CTCSS_TONES[i]) << i;
  for (int tone : {670, 885, 1000, 1148, 1230, 1598, 1622, 2035, 2541})
    EXPECT_TRUE(standard_ctcss(tone)) << tone;
  for (int tone : {int{NO_TONE}, 600, 671, 1005, 1149, 2542, 3000})
    EXPECT_FALSE(standard_ctcss(tone)) << tone;
}

TEST(Tones, TheStandardDcsCodesAreOctal) {
  EXPECT_EQ(std::size(DCS_CODES), 104u);
  for (size_t i = 0; i < std::size(DCS_CODES); ++i) {
    int code = DCS_CODES[i];
    EXPECT_TRUE(code / 100 < 8 && code / 10 % 10 < 8 && code % 10 < 8) << code;
    if (i) {
      EXPECT_LT(DCS_CODES[i - 1], code);
    }
  }
  for (int code : {23, 25, 114, 411, 754}) EXPECT_TRUE(standard_dcs(code)) << code;
  // 024 is octal but not in the usual set; 089 is not octal at all.
  for (int code : {int{NO_CODE}, 24, 89, 99, 755, 777}) EXPECT_FALSE(standard_dcs(code)) << code;
}

TEST(Tones, ParsedFromListsAndFromTheReceiversTexts) {
  const struct {
    const char* text;
    int tenths;
  } tones[] = {
      {"67.0", 670},    {"67", 670},    {"114.8", 1148}, {" 114.80 ", 1148}, {"254.1", 2541},
      {"100.0", 1000},  {"114.85", -1}, {"", -1},        {"abc", -1},        {"1148", -1},
      {"114.8 Hz", -1}, {"-67.0", -1},  {".5", -1},      {"114.", -1},
  };
  for (const auto& t : tones) EXPECT_EQ(parse_ctcss(t.text), t.tenths) << t.text;
  const struct {
    const char* text;
    int code;
  } codes[] = {{"023", 23}, {"23", 23}, {" 754 ", 754}, {"0023", -1}, {"", -1}, {"D023", -1}, {"02 3", -1}};
  for (const auto& c : codes) EXPECT_EQ(parse_dcs(c.text), c.code) << c.text;
}

// The receiver's readers give "67.0" (no leading zero) and "023" (always
// three digits); the texts made here must compare equal to them.
TEST(Tones, TextsInTheReceiversForms) {
  char tone[6], code[4];
  const struct {
    int tenths;
    const char* text;
  } tones[] = {{670, "67.0"}, {1000, "100.0"}, {1148, "114.8"}, {2541, "254.1"}};
  for (const auto& t : tones) {
    ctcss_text(t.tenths, tone);
    EXPECT_STREQ(tone, t.text);
    EXPECT_EQ(parse_ctcss(tone), t.tenths);
  }
  const struct {
    int code;
    const char* text;
  } codes[] = {{23, "023"}, {114, "114"}, {754, "754"}};
  for (const auto& c : codes) {
    dcs_text(c.code, code);
    EXPECT_STREQ(code, c.text);
    EXPECT_EQ(parse_dcs(code), c.code);
  }
}

}  // namespace
}  // namespace qvx
