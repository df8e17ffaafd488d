// Every command rigctld 4.5.4 knows, by its letter or one-byte code and
// its long name, with the words each takes as rigctld takes them. Those
// for features the receiver lacks answer "not available" (RPRT -11), as
// rigctld answers for a radio without the feature. AOS and LOS are this
// program's own, for satellite trackers and SDR programs.
#include "rigctl/table.h"

#include "rigctl/memory_scan.h"

namespace qvx::rigctl {

namespace {

constexpr uint8_t NONE = 0;
constexpr uint8_t SET = PLAIN_REPORT;
constexpr uint8_t V = TAKES_VFO;
constexpr Kind READ = Kind::READ;
constexpr Kind ALWAYS = Kind::ALWAYS;
constexpr Kind CHANGE = Kind::CHANGE;
constexpr Kind LACKING = Kind::LACKING;

// One-byte codes of the commands that have no letter.
constexpr char code(int byte) { return static_cast<char>(byte); }

// The memory and scan commands (E e h g), the step commands (G N n) take
// the program's channel lists for the receiver's memory and its scanner
// for the receiver's scan (rigctl/memory_scan.h); setting a bank or a
// channel (B H) the receiver cannot.
const Command COMMANDS[] = {
    // Tuning and reading the receiver.
    {'F', "set_freq", CHANGE, 1, 1, SET | V, set_freq},
    {'f', "get_freq", READ, 0, 0, V, get_freq},
    {'M', "set_mode", CHANGE, 2, 1, SET | V | LISTS, set_mode},
    {'m', "get_mode", READ, 0, 0, V, get_mode},
    {'L', "set_level", CHANGE, 2, 2, SET | V | LISTS, set_level},
    {'l', "get_level", READ, 1, 1, V | LISTS, get_level},
    {'U', "set_func", CHANGE, 2, 2, SET | V | LISTS, set_func},
    {'u', "get_func", READ, 1, 1, V | LISTS, get_func},
    {'V', "set_vfo", CHANGE, 1, 1, SET | LISTS, set_vfo},
    {'v', "get_vfo", READ, 0, 0, NONE, get_vfo},
    {'S', "set_split_vfo", CHANGE, 2, 2, SET | V, set_split_vfo},
    {'s', "get_split_vfo", READ, 0, 0, V, get_split_vfo},
    {'_', "get_info", READ, 0, 0, NONE, get_info},
    {code(0x8b), "get_dcd", READ, 0, 0, V, get_dcd},
    {code(0x8a), "recv_dtmf", READ, 0, 0, NONE, recv_dtmf},
    {'c', "get_ctcss_tone", READ, 0, 0, V, get_ctcss},
    {code(0x91), "get_ctcss_sql", READ, 0, 0, V, get_ctcss},
    {'d', "get_dcs_code", READ, 0, 0, V, get_dcs},
    {code(0x93), "get_dcs_sql", READ, 0, 0, V, get_dcs},
    {code(0xf3), "get_vfo_info", READ, 1, 0, NONE, get_vfo_info},
    {code(0xf5), "get_rig_info", READ, 0, 0, NONE, get_rig_info},
    // The channel lists, the scanner and step tuning.
    {'E', "set_mem", CHANGE, 1, 1, SET | V, set_mem},
    {'e', "get_mem", READ, 0, 0, V, get_mem},
    {'h', "get_channel", ALWAYS, 2, 2, SET, get_channel},
    {'g', "scan", CHANGE, 2, 2, SET | V | LISTS, scan},
    {'G', "vfo_op", CHANGE, 1, 1, SET | V | LISTS, vfo_op},
    {'N', "set_ts", ALWAYS, 1, 1, SET | V, set_ts},
    {'n', "get_ts", ALWAYS, 0, 0, V, get_ts},
    {0, "AOS", CHANGE, 0, 0, SET, tape_on},
    {0, "LOS", CHANGE, 0, 0, SET, tape_off},
    // What a client needs to connect, and rigctld's own.
    {code(0x88), "get_powerstat", ALWAYS, 0, 0, NONE, get_powerstat},
    {0, "chk_vfo", ALWAYS, 0, 0, BARE, chk_vfo},
    {0, "set_vfo_opt", ALWAYS, 1, 1, SET, set_vfo_opt},
    {0, "dump_state", ALWAYS, 0, 0, NONE, dump_state},
    {'1', "dump_caps", ALWAYS, 0, 0, SET, dump_caps},
    {'3', "dump_conf", ALWAYS, 0, 0, SET, dump_conf},
    {0, "get_modes", ALWAYS, 0, 0, NONE, get_modes},
    {0, "get_mode_bandwidths", ALWAYS, 1, 1, SET, get_mode_bandwidths},
    {0, "get_vfo_list", ALWAYS, 0, 0, NONE, get_vfo_list},
    {0, "get_lock_mode", ALWAYS, 0, 0, SET, get_lock_mode},
    {0, "set_lock_mode", CHANGE, 1, 1, SET, set_lock_mode},
    {0, "get_clock", ALWAYS, 0, 0, SET, get_clock},
    {0, "get_twiddle", ALWAYS, 0, 0, SET, get_twiddle},
    {0, "get_cache", ALWAYS, 0, 0, SET, get_cache},
    {0, "get_separator", ALWAYS, 0, 0, SET, get_separator},
    {0, "set_separator", ALWAYS, 1, 1, SET, set_separator},
    {'A', "set_trn", ALWAYS, 1, 0, SET, deprecated},
    {'a', "get_trn", ALWAYS, 0, 0, NONE, deprecated},
    {'q', "quit", Kind::QUIT, 0, 0, NONE, nullptr},
    {'Q', nullptr, Kind::QUIT, 0, 0, NONE, nullptr},
    // Features the receiver lacks.
    {'T', "set_ptt", LACKING, 1, 1, SET | V, nullptr},
    {'t', "get_ptt", LACKING, 0, 0, V, nullptr},
    {'I', "set_split_freq", LACKING, 1, 1, SET | V, nullptr},
    {'i', "get_split_freq", LACKING, 0, 0, V, nullptr},
    {'X', "set_split_mode", LACKING, 2, 2, SET | V | LISTS, nullptr},
    {'x', "get_split_mode", LACKING, 0, 0, V, nullptr},
    {'K', "set_split_freq_mode", LACKING, 3, 3, SET | V, nullptr},
    {'k', "get_split_freq_mode", LACKING, 0, 0, V, nullptr},
    {'P', "set_parm", LACKING, 2, 2, SET | LISTS, nullptr},
    {'p', "get_parm", LACKING, 1, 1, LISTS, nullptr},
    {'R', "set_rptr_shift", LACKING, 1, 1, SET | V, nullptr},
    {'r', "get_rptr_shift", LACKING, 0, 0, V, nullptr},
    {'O', "set_rptr_offs", LACKING, 1, 1, SET | V, nullptr},
    {'o', "get_rptr_offs", LACKING, 0, 0, V, nullptr},
    {'C', "set_ctcss_tone", LACKING, 1, 1, SET | V, nullptr},
    {'D', "set_dcs_code", LACKING, 1, 1, SET | V, nullptr},
    {code(0x90), "set_ctcss_sql", LACKING, 1, 1, SET | V, nullptr},
    {code(0x92), "set_dcs_sql", LACKING, 1, 1, SET | V, nullptr},
    {'B', "set_bank", LACKING, 1, 1, SET | V, nullptr},
    {'H', "set_channel", LACKING, 1, 1, SET, nullptr},
    {'J', "set_rit", LACKING, 1, 1, SET | V, nullptr},
    {'j', "get_rit", LACKING, 0, 0, V, nullptr},
    {'Z', "set_xit", LACKING, 1, 1, SET | V, nullptr},
    {'z', "get_xit", LACKING, 0, 0, V, nullptr},
    {'Y', "set_ant", LACKING, 2, 2, SET | V, nullptr},
    {'y', "get_ant", LACKING, 1, 1, V, nullptr},
    {code(0x87), "set_powerstat", LACKING, 1, 1, SET, nullptr},
    {code(0x89), "send_dtmf", LACKING, 1, 1, SET | V, nullptr},
    {'b', "send_morse", LACKING, 1, 1, SET | TEXT_ARG, nullptr},
    {0, "stop_morse", LACKING, 0, 0, SET, nullptr},
    {0, "wait_morse", LACKING, 0, 0, SET, nullptr},
    {0, "send_voice_mem", LACKING, 1, 1, SET, nullptr},
    {0, "reset", LACKING, 1, 1, SET, nullptr},
    {'w', "send_cmd", LACKING, 1, 1, SET, nullptr},
    {'W', "send_cmd_rx", LACKING, 2, 2, SET, nullptr},
    {0, "send_raw", LACKING, 2, 2, SET, nullptr},
    {'2', "power2mW", LACKING, 3, 3, NONE, nullptr},
    {'4', "mW2power", LACKING, 3, 3, NONE, nullptr},
    {0, "set_twiddle", LACKING, 1, 1, SET, nullptr},
    {0, "set_cache", LACKING, 1, 1, SET, nullptr},
    {0, "uplink", LACKING, 1, 1, SET, nullptr},
    {0, "set_clock", LACKING, 1, 1, SET, nullptr},
    {0, "password", LACKING, 1, 1, SET, nullptr},
    {0, "pause", LACKING, 1, 1, SET, nullptr},
    {0, "halt", LACKING, 0, 0, SET, nullptr},
};
constexpr int COMMAND_COUNT = sizeof COMMANDS / sizeof COMMANDS[0];

}  // namespace

const Command& table_entry(int index) { return COMMANDS[index]; }

int find_code(char code) {
  if (code == 0) return -1;
  for (int i = 0; i < COMMAND_COUNT; ++i)
    if (COMMANDS[i].code == code) return i;
  return -1;
}

// No long name is shorter than three letters: "f" is never looked for here.
int find_long_name(Token name) {
  if (name.length < 3) return -1;
  for (int i = 0; i < COMMAND_COUNT; ++i)
    if (COMMANDS[i].long_name && same(name, COMMANDS[i].long_name)) return i;
  return -1;
}

}  // namespace qvx::rigctl
