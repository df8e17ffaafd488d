// The page's commands: a table of messages the page may send and of
// messages nobody should, each with what it means or why it is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "state/receiver.h"
#include "web/command.h"

namespace qvx::web {
namespace {

// Runs page messages through parse_command, with one table of accepted messages and one of refused
// ones. An accepted message becomes a Command holding an action, one integer value and an id. A
// refused one leaves its reason in the caller's buffer, while its id still reaches the Command so
// that the error can be matched to the message. Every row starts with a new Command and an empty
// reason, so no row can pass on what an earlier one left behind. The last test ties the actions to
// their names.
struct Good {
  const char* text;
  Action action;
  // One integer serves every action: hertz for tune, signed steps for step, a MODE_ or NRZ_
  // constant for mode and decoder, 1 or 0 for true/false and for remote/local. lockout has no
  // argument and gives 0.
  int64_t value;
  // -1 when the message carries no id; 0 is a valid id, so it cannot stand for none.
  int64_t id;
};

TEST(WebCommand, GoodMessagesAndWhatTheyAskFor) {
  // Several rows sit on a limit: hz 1, steps -100, levels 0 and 99, id 0 and 2147483647. The
  // second row puts hz before cmd because the order of members must not matter, and the last has
  // blanks and a line feed between its tokens.
  const Good cases[] = {
      {R"({"cmd":"tune","hz":146520000})", Action::tune, 146520000, -1},
      {R"({"hz":146520000,"cmd":"tune","id":7})", Action::tune, 146520000, 7},
      {R"({"cmd":"tune","hz":1})", Action::tune, 1, -1},
      {R"({"cmd":"step","steps":1})", Action::step, 1, -1},
      {R"({"cmd":"step","steps":-100,"id":0})", Action::step, -100, 0},
      {R"({"cmd":"mode","mode":"nfm"})", Action::mode, MODE_NFM, -1},
      {R"({"cmd":"mode","mode":"wfm"})", Action::mode, MODE_WFM, -1},
      {R"({"cmd":"mode","mode":"am"})", Action::mode, MODE_AM, -1},
      {R"({"cmd":"volume","level":0})", Action::volume, 0, -1},
      {R"({"cmd":"volume","level":99})", Action::volume, 99, -1},
      {R"({"cmd":"squelch","level":20,"id":2147483647})", Action::squelch, 20, 2147483647},
      {R"({"cmd":"levels","control":"remote"})", Action::levels, 1, -1},
      {R"({"cmd":"levels","control":"local"})", Action::levels, 0, -1},
      {R"({"cmd":"relay","on":true})", Action::relay, 1, -1},
      {R"({"cmd":"speaker","on":false})", Action::speaker, 0, -1},
      {R"({"cmd":"decoder","decoder":"dcs"})", Action::decoder, NRZ_DCS, -1},
      {R"({"cmd":"decoder","decoder":"ltr"})", Action::decoder, NRZ_LTR, -1},
      {R"({"cmd":"scan","run":true})", Action::scan, 1, -1},
      {R"({"cmd":"search","run":false})", Action::search, 0, -1},
      {R"({"cmd":"lockout"})", Action::lockout, 0, -1},
      {R"({"cmd":"channel","number":12})", Action::channel, 12, -1},
      {R"({"cmd":"channels","from":0})", Action::channels, 0, -1},
      {" {\"cmd\" : \"tune\" ,\n \"hz\" : 446006250 } ", Action::tune, 446006250, -1},
  };
  for (const Good& c : cases) {
    Command out{};
    char why[COMMAND_ERROR] = "";
    // ASSERT ends the test at the first refused row, since a refused message has no action or
    // value worth comparing.
    ASSERT_TRUE(parse_command(c.text, static_cast<int>(std::strlen(c.text)), out, why, sizeof why))
        << c.text << ": " << why;
    EXPECT_EQ(out.action, c.action) << c.text;
    EXPECT_EQ(out.value, c.value) << c.text;
    EXPECT_EQ(out.id, c.id) << c.text;
    // channels asks for rows and alters nothing, so it is the one action that must not count as a
    // change.
    EXPECT_EQ(is_change(out.action), out.action != Action::channels) << c.text;
  }
}

struct Bad {
  std::string text;
  std::string says;  // the whole reason the browser is given
  int64_t id;        // the id the error carries back, -1 none
};

TEST(WebCommand, BadMessagesAndWhatTheBrowserIsTold) {
  // Byte offsets count from 0 and tell where reading stopped: the message without its brace is 28
  // bytes long and fails at 28, and the second "hz" closes at byte 32 and is reported at 33. An
  // unknown command is quoted up to 32 bytes before the dots. The 36 characters are cut after
  // "012345"; where the two bytes of \xc3\xa9 would straddle that limit, the cut falls back to 31
  // so that no character is split.
  const Bad cases[] = {
      {"tune 146.52", "not a JSON object: not an object at byte 0", -1},
      {"", "not a JSON object: nothing at byte 0", -1},
      {R"({"cmd":"tune","hz":146520000)", "not a JSON object: ',' or '}' missing at byte 28", -1},
      {R"({"cmd":"tune","hz":146520000,"hz":1})", "not a JSON object: a name twice at byte 33", -1},
      {R"({"hz":146520000})", "no command: \"cmd\" names one", -1},
      {R"({"cmd":5})", "no command: \"cmd\" names one", -1},
      {R"({"cmd":"Tune","hz":146520000})", "unknown command \"Tune\"", -1},
      {R"({"cmd":"reboot","id":4})", "unknown command \"reboot\"", 4},
      {R"({"cmd":"tune"})", "tune needs \"hz\"", -1},
      {R"({"cmd":"tune","hz":"146520000"})", "hz of tune is a whole number from 1 to 2147483647", -1},
      {R"({"cmd":"tune","hz":146.52})", "hz of tune is a whole number from 1 to 2147483647", -1},
      {R"({"cmd":"tune","hz":0,"id":9})", "hz of tune is a whole number from 1 to 2147483647", 9},
      {R"({"cmd":"tune","hz":2147483648})", "hz of tune is a whole number from 1 to 2147483647", -1},
      {R"({"cmd":"tune","hz":146520000,"mode":"nfm"})", "tune takes no member \"mode\"", -1},
      {R"({"cmd":"tune","hz":1,"id":-1})", "id is a whole number from 0 to 2147483647", -1},
      {R"({"cmd":"tune","hz":1,"id":"7"})", "id is a whole number from 0 to 2147483647", -1},
      {R"({"cmd":"step","steps":0})", "steps of step is a whole number from -100 to 100, not 0", -1},
      {R"({"cmd":"step","steps":101})", "steps of step is a whole number from -100 to 100, not 0", -1},
      {R"({"cmd":"mode","mode":"usb"})", "mode of mode is nfm, wfm or am", -1},
      {R"({"cmd":"mode","mode":"NFM"})", "mode of mode is nfm, wfm or am", -1},
      {R"({"cmd":"volume","level":100})", "level of volume is a whole number from 0 to 99", -1},
      {R"({"cmd":"squelch","level":-1})", "level of squelch is a whole number from 0 to 99", -1},
      {R"({"cmd":"levels","control":true})", "control of levels is remote or local", -1},
      {R"({"cmd":"relay","on":1})", "on of relay is true or false", -1},
      {R"({"cmd":"speaker","on":"false"})", "on of speaker is true or false", -1},
      {R"({"cmd":"decoder","decoder":"ctcss"})", "decoder of decoder is dcs or ltr", -1},
      {R"({"cmd":"scan","run":null})", "run of scan is true or false", -1},
      {R"({"cmd":"lockout","number":3})", "lockout takes no member \"number\"", -1},
      {R"({"cmd":"channel","number":0})", "number of channel is a whole number from 1 to 999999", -1},
      {R"({"cmd":"channels","from":-1})", "from of channels is a whole number from 0 to 999999", -1},
      // Names are compared as unescaped, whole: "h\u007a" is "hz" again,
      // "hz\u0000" is not "hz".
      {R"({"cmd":"tune","hz":1,"h\u007a":2})", "not a JSON object: a name twice at byte 30", -1},
      {R"({"cmd":"tune","hz\u0000":1})", "tune takes no member \"hz?\"", -1},
      // What the browser sent comes back one line, and not without end.
      {R"({"cmd":"ch\nne"})", "unknown command \"ch?ne\"", -1},
      {R"({"cmd":"abcdefghijklmnopqrstuvwxyz0123456789"})",
       "unknown command \"abcdefghijklmnopqrstuvwxyz012345...\"", -1},
      {"{\"cmd\":\"abcdefghijklmnopqrstuvwxyz01234\xc3\xa9\"}",
       "unknown command \"abcdefghijklmnopqrstuvwxyz01234...\"", -1},
  };
  for (const Bad& c : cases) {
    Command out{};
    char why[COMMAND_ERROR] = "";
    EXPECT_FALSE(parse_command(c.text.data(), static_cast<int>(c.text.size()), out, why, sizeof why))
        << c.text;
    // Compared whole, so a reworded reason or a changed limit in the parser must be changed in the
    // table too.
    EXPECT_EQ(std::string(why), c.says) << c.text;
    // A readable id survives the refusal: reboot with id 4 gives 4, hz 0 with id 9 gives 9. An id
    // that is itself negative or a string gives -1, the same as no id.
    EXPECT_EQ(out.id, c.id) << c.text;
  }
}

// The list is written by hand and not drawn from the enum, so an Action added without a row here
// goes unchecked.
TEST(WebCommand, EveryCommandHasTheNameThePageSends) {
  struct Name {
    Action action;
    const char* name;
  } names[] = {{Action::tune, "tune"},       {Action::step, "step"},        {Action::mode, "mode"},
               {Action::volume, "volume"},   {Action::squelch, "squelch"},  {Action::levels, "levels"},
               {Action::relay, "relay"},     {Action::speaker, "speaker"},  {Action::decoder, "decoder"},
               {Action::scan, "scan"},       {Action::search, "search"},    {Action::lockout, "lockout"},
               {Action::channel, "channel"}, {Action::channels, "channels"}};
  for (const Name& n : names) EXPECT_STREQ(action_name(n.action), n.name);
}

}  // namespace
}  // namespace qvx::web
