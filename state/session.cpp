/*
 * Defines the control phase's shared variables with their starting values; session_reset() repeats
 * those values by hand, so a new variable or a changed start needs both places.
 */
#include "state/session.h"

#include <cstring>

#include "state/channel_tag.h"

namespace qvx {

char dtmf_buffer[DTMF_HISTORY + 1];
int dtmf_buffer_pointer = 0;
char temp_dtmf_digit = 0;
int32_t now = 0;
int32_t last_dtmf_call = 0;

int MemoryZeroEmpty = 0;
int tallymeter_present = 0;

int volume_squelch_control_indicator = VOLUME_SELECTED;

int32_t tuning_step = TUNING_STEP_DEFAULT;
bool tuning_step_shown = false;

char key_buf[KEY_BUF];
int pos = 0;
int entry = 0;
int input_error = 0;

void session_reset() {
  std::memset(dtmf_buffer, 0, sizeof dtmf_buffer);
  dtmf_buffer_pointer = 0;
  temp_dtmf_digit = 0;
  now = last_dtmf_call = 0;
  MemoryZeroEmpty = tallymeter_present = 0;
  volume_squelch_control_indicator = VOLUME_SELECTED;
  tuning_step = TUNING_STEP_DEFAULT;
  tuning_step_shown = false;
  std::memset(key_buf, 0, sizeof key_buf);
  pos = entry = input_error = 0;
  // The channel tag is kept outside these variables, so its own function clears it.
  channel_tag_clear();
}

}  // namespace qvx
