// The switch commands: fixed bytes, answered only by FB or FA. None of them
// changes the program's picture of the receiver; the next status reply shows
// what the receiver did.
#include "commands/commands.h"
#include "commands/patterns.h"

namespace qvx {

int Enable_speaker_audio() { return acknowledged(SPEAKER_ON); }
int Disable_speaker_audio() { return acknowledged(SPEAKER_OFF); }
int Enable_remote_volume_squelch() { return acknowledged(LEVELS_REMOTE); }
int Enable_local_volume_squelch() { return acknowledged(LEVELS_LOCAL); }
int Enable_DCS_mode() { return acknowledged(DECODER_DCS); }
int Enable_LTR_mode() { return acknowledged(DECODER_LTR); }
int Enable_AM_mode() { return acknowledged(SET_MODE_AM); }
int Enable_NFM_mode() { return acknowledged(SET_MODE_NFM); }
int Enable_WFM_mode() { return acknowledged(SET_MODE_WFM); }
int Enable_scan_mode() { return acknowledged(SCAN_ON); }
int Disable_scan_mode() { return acknowledged(SCAN_OFF); }
int Store_operating_parameters() { return acknowledged(STORE_SETTINGS); }
int Enable_tape_recorder() { return acknowledged(TAPE_ON); }
int Disable_tape_recorder() { return acknowledged(TAPE_OFF); }

}  // namespace qvx
