// The receiver state shared by the readers, the panel and the keys.
#include "state/receiver.h"

#include <cstring>

namespace qvx {

int address = 0;
int device = 0;
uint8_t id[3];
char firmver[4];

int mode = MODE_NFM;
int nrz_mode = NRZ_DCS;
int scan_mode = 0;
int volume_squelch_control_status = 0;
int squelch_status = 0;
int ctcss_active = 0;
int nrz_active = 0;
int dtmf_pending = 0;
int dtmf_overrun = 0;
int tape_control = 0;
int speaker_control = 0;
int audio_status = 0;
int search_mode = 0;
int search_window = 0;
int frequency_received = 0;
int mode_received = 0;
int pipeline_received = 0;
int cellular_capable = 0;
int32_t n_frequency = 0;

// These arrays have no initialiser but still start zeroed, being at namespace scope, so each reads
// as an empty text until something is stored in it.
char frequency[20];
char signal[4];
char ctcss[6];
char dcs[4];
char ltr_area[2];
char ltr_goto[3];
char ltr_home[3];
char ltr_id[4];
char ltr_free[3];
char volume_setting[4];
char squelch_setting[5];
char dtmf_digit = 0;

namespace {

// Taking the array by reference keeps its length in the type, so sizeof covers the whole array; a
// plain pointer does not compile here.
template <typename T, size_t N>
void clear(T (&array)[N]) {
  std::memset(array, 0, sizeof array);
}

}  // namespace

// Repeats the initialisers above, so a variable added there needs a line here too, or its value
// carries over into the next test.
void receiver_reset() {
  address = device = 0;
  clear(id);
  clear(firmver);
  mode = MODE_NFM;
  nrz_mode = NRZ_DCS;
  scan_mode = volume_squelch_control_status = squelch_status = ctcss_active = nrz_active = 0;
  dtmf_pending = dtmf_overrun = tape_control = speaker_control = audio_status = 0;
  search_mode = search_window = frequency_received = mode_received = pipeline_received = 0;
  cellular_capable = 0;
  n_frequency = 0;
  clear(frequency);
  clear(signal);
  clear(ctcss);
  clear(dcs);
  clear(ltr_area);
  clear(ltr_goto);
  clear(ltr_home);
  clear(ltr_id);
  clear(ltr_free);
  clear(volume_setting);
  clear(squelch_setting);
  dtmf_digit = 0;
}

int leading_number(const char* text, int size, int none) {
  // The size test comes first, so an empty range gives `none` without reading text[0].
  if (size < 1 || text[0] < '0' || text[0] > '9') return none;
  int value = 0;
  // Bounded by size, so the text needs no terminator: "07" gives 0, then 0 * 10 + 7 = 7.
  for (int i = 0; i < size && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

}  // namespace qvx
