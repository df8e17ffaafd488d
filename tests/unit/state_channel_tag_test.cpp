// The channel the receiver is on: its name kept whole characters at a
// time, and a pass's reading that carries it only while the receiver is
// on its frequency.
#include <gtest/gtest.h>

#include <string>

#include "control/control.h"
#include "state/channel_tag.h"
#include "state/receiver.h"
#include "tests/unit/support.h"

namespace qvx {
namespace {

TEST(ChannelTag, ANameIsCutBeforeTheCharacterThatWouldNotFit) {
  struct {
    const char* text;
    int size;
    const char* kept;
  } cases[] = {
      {"Simplex", 8, "Simplex"},
      {"Simplex", 7, "Simple"},
      {"Caf\xC3\xA9", 6, "Caf\xC3\xA9"},
      {"Caf\xC3\xA9", 5, "Caf"},  // é is two bytes: not half of it
      {"\xE2\x82\xAC\xE2\x82\xAC", 6, "\xE2\x82\xAC"},
      {"ab", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    char out[16] = "unchanged";
    copy_utf8(out, c.size, c.text);
    EXPECT_STREQ(out, c.kept);
  }
  std::string long_name(100, 'x');
  channel_tag_set(12, 146'520'000, long_name.c_str());
  EXPECT_EQ(std::string(channel_tag.name), std::string(CHANNEL_NAME_BYTES - 1, 'x'));
}

TEST(ChannelTag, APassCarriesTheChannelOnlyOnItsFrequency) {
  test::reset_all();
  n_frequency = 146'520'000;
  EXPECT_EQ(test::reading().channel, -1) << "no channel tuned";
  channel_tag_set(12, 146'520'000, "Simplex");
  PassReading on = test::reading();
  EXPECT_EQ(on.channel, 12);
  EXPECT_STREQ(on.name, "Simplex");
  n_frequency = 146'525'000;  // tuned elsewhere: by hand, from the front panel
  PassReading off = test::reading();
  EXPECT_EQ(off.channel, -1);
  EXPECT_STREQ(off.name, "");
  test::reset_all();
  EXPECT_EQ(channel_tag.number, -1) << "a reset forgets it";
}

}  // namespace
}  // namespace qvx
