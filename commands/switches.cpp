// The switch commands: fixed bytes, answered only by FB or FA. None of them
// changes the program's picture of the receiver; the next status reply shows
// what the receiver did.
#include "commands/commands.h"
#include "commands/patterns.h"

namespace qvx {

int Enable_speaker_audio() { return acknowledged({0x7F, 0x0A}); }
int Disable_speaker_audio() { return acknowledged({0x7F, 0x0B}); }
int Enable_remote_volume_squelch() { return acknowledged({0x7F, 0x13, 0x01}); }
int Enable_local_volume_squelch() { return acknowledged({0x7F, 0x13, 0x00}); }
int Enable_DCS_mode() { return acknowledged({0x7F, 0x11, 0x00}); }
int Enable_LTR_mode() { return acknowledged({0x7F, 0x11, 0x01}); }
// The mode bytes are those of the mode reply: 02 AM, 05 narrow FM, 06 wide FM.
int Enable_AM_mode() { return acknowledged({0x06, 0x02}); }
int Enable_NFM_mode() { return acknowledged({0x06, 0x05}); }
int Enable_WFM_mode() { return acknowledged({0x06, 0x06}); }
int Enable_scan_mode() { return acknowledged({0x7F, 0x18, 0x01}); }
int Disable_scan_mode() { return acknowledged({0x7F, 0x18, 0x00}); }
int Store_operating_parameters() { return acknowledged({0x7F, 0xD3}); }
int Enable_tape_recorder() { return acknowledged({0x7F, 0x03}); }
int Disable_tape_recorder() { return acknowledged({0x7F, 0x04}); }

}  // namespace qvx
