// Every command the receiver answers, by its short and long name. Those
// for features it lacks are named so that they get "not available" rather
// than "unknown".
#include "rigctl/table.h"

namespace qvx::rigctl {

namespace {

constexpr uint8_t NONE = 0;
constexpr uint8_t SET = PLAIN_REPORT;

const Command COMMANDS[] = {
    {"f", "get_freq", Kind::READ, 0, NONE, get_freq},
    {"F", "set_freq", Kind::CHANGE, 1, SET, set_freq},
    {"m", "get_mode", Kind::READ, 0, NONE, get_mode},
    {"M", "set_mode", Kind::CHANGE, 1, SET, set_mode},
    {"l", "get_level", Kind::READ, 1, NONE, get_level},
    {"L", "set_level", Kind::CHANGE, 1, SET, set_level},
    {"u", "get_func", Kind::READ, 1, NONE, get_func},
    {"U", "set_func", Kind::CHANGE, 1, SET, set_func},
    {"v", "get_vfo", Kind::READ, 0, NONE, get_vfo},
    {"V", "set_vfo", Kind::CHANGE, 1, SET, set_vfo},
    {"s", "get_split_vfo", Kind::READ, 0, NONE, get_split_vfo},
    {"_", "get_info", Kind::READ, 0, NONE, get_info},
    {nullptr, "get_dcd", Kind::READ, 0, NONE, get_dcd},
    {nullptr, "recv_dtmf", Kind::READ, 0, NONE, recv_dtmf},
    {"AOS", "AOS", Kind::CHANGE, 0, SET, tape_on},
    {"LOS", "LOS", Kind::CHANGE, 0, SET, tape_off},
    {nullptr, "get_powerstat", Kind::ALWAYS, 0, NONE, get_powerstat},
    {nullptr, "chk_vfo", Kind::ALWAYS, 0, BARE, chk_vfo},
    {nullptr, "dump_state", Kind::ALWAYS, 0, REPORT_AFTER_NEWLINE, dump_state},
    {nullptr, "get_lock_mode", Kind::ALWAYS, 0, PLAIN_REPORT | REPORT_AFTER_NEWLINE, get_lock_mode},
    {"q", "quit", Kind::QUIT, 0, NONE, nullptr},
    {"Q", nullptr, Kind::QUIT, 0, NONE, nullptr},
    {"T", "set_ptt", Kind::LACKING, 0, SET, nullptr},
    {"t", "get_ptt", Kind::LACKING, 0, NONE, nullptr},
    {"S", "set_split_vfo", Kind::LACKING, 0, SET, nullptr},
    {"I", "set_split_freq", Kind::LACKING, 0, SET, nullptr},
    {"i", "get_split_freq", Kind::LACKING, 0, NONE, nullptr},
    {"X", "set_split_mode", Kind::LACKING, 0, SET, nullptr},
    {"x", "get_split_mode", Kind::LACKING, 0, NONE, nullptr},
    {nullptr, "set_powerstat", Kind::LACKING, 0, SET, nullptr},
    {"b", "send_morse", Kind::LACKING, 0, SET | TEXT_ARG, nullptr},
};
constexpr int COMMAND_COUNT = sizeof COMMANDS / sizeof COMMANDS[0];

}  // namespace

const Command& table_entry(int index) { return COMMANDS[index]; }

// A word is a short name, or a long name with or without its backslash.
int find_command(Token word) {
  Token bare = word;
  if (bare.length > 1 && bare.text[0] == '\\') bare = {bare.text + 1, bare.length - 1};
  for (int i = 0; i < COMMAND_COUNT; ++i) {
    const Command& c = COMMANDS[i];
    if (c.short_name && same(word, c.short_name)) return i;
    if (c.long_name && same(bare, c.long_name)) return i;
  }
  return -1;
}

}  // namespace qvx::rigctl
