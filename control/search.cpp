// One attempt of the device search: a single identity query without
// failure accounting, then, unless the receiver answered, a look for
// Ctrl-X in the key queue. Between attempts the notice line says what the
// line has heard, so that a silent cable, a wrong speed and a wrong device
// each look different.
#include <cstdio>
#include <cstring>

#include "commands/commands.h"
#include "control/control.h"
#include "link/link.h"
#include "link/notice_line.h"
#include "platform/platform.h"
#include "screen/console_text.h"
#include "screen/notice_place.h"

namespace qvx {

namespace {

// The least urgent of the notice line's sources.
constexpr int LINE_URGENCY = 40;

uint32_t heard_at_start = 0;  // serial_bytes_heard() when the search pass began
bool stranger = false;        // a complete reply not from the receiver came in this pass

// "COM1 /dev/ttyS0: <text>": which port, and the device behind it, so
// that a silent line names the device that was tried. The device's path
// is shortened so that the whole fits the notice line.
void tell(const char* text) {
  int com = com_number(base);
  int room = NOTICE_WIDTH - static_cast<int>(std::strlen(text)) - static_cast<int>(sizeof "COMn : ") + 1;
  char device[NOTICE_WIDTH + 1];
  com_device_name(com, room, device, sizeof device);
  char line[2 * NOTICE_WIDTH + 16];  // the room left for the device makes it fit the notice
  if (*device)
    std::snprintf(line, sizeof line, "COM%d %s: %s", com, device, text);
  else
    std::snprintf(line, sizeof line, "COM%d: %s", com, text);
  notice_set(search_notices(), line);
}

// What the line has heard is counted from here, and nothing is said yet.
void start_account() {
  heard_at_start = serial_bytes_heard();
  stranger = false;
  notice_set(search_notices(), nullptr);
}

void tell_timeout() {
  if (stranger) return;  // its reply says more than the bytes around it
  char text[NOTICE_WIDTH + 1];
  uint32_t heard = serial_bytes_heard() - heard_at_start;
  if (heard == 0)
    std::snprintf(text, sizeof text, "no reply from the receiver (9600 8N1, address %02X)", ADDR_RECEIVER);
  else
    std::snprintf(text, sizeof text, "%u bytes heard, no frame - wrong speed or a noisy cable?",
                  static_cast<unsigned>(heard));
  tell(text);
}

// A complete reply that is not the receiver's: some other device.
void tell_stranger() {
  stranger = true;
  char text[NOTICE_WIDTH + 1];
  char shown[sizeof id + 1];
  for (size_t i = 0; i < sizeof id; ++i)
    shown[i] = id[i] >= 0x20 && id[i] < 0x7F ? static_cast<char>(id[i]) : '.';
  shown[sizeof id] = 0;
  std::snprintf(text, sizeof text, "answered as %02X %02X %02X \"%s\", not as a Quorvix receiver", id[0],
                id[1], id[2], shown);
  tell(text);
}

}  // namespace

NoticeSource search_notices() {
  static const NoticeSource line = notice_source(LINE_URGENCY);
  return line;
}

void search_reset() {
  heard_at_start = 0;
  stranger = false;
}

void search_started() { start_account(); }

int search_for_product() {
  address = ADDR_RECEIVER;
  // A device that cannot be used at the start or the end of the attempt
  // may have sent nothing: the platform's notice says why, and the line
  // has nothing to tell until the device is back.
  bool usable = !device_notice();
  int result = get_id();
  if (result == RC_FRAME_OK) {
    put_blanks(24, 12, 39);  // the banner, in the colours current now
    if (device_identified()) {
      // A Ctrl-X typed meanwhile stays queued for the control phase.
      notice_set(search_notices(), nullptr);
      return RC_FRAME_OK;
    }
    tell_stranger();
  } else if (result == RC_REJECTED) {
    stranger = true;
    tell("the identity query was refused (FA)");
  } else if (!usable || device_notice()) {
    start_account();
  } else {
    tell_timeout();
  }
  // After a failed attempt and after a stranger's reply, which may come as
  // long as that device is on the port.
  // Deliberate: any other key waiting is taken here and dropped.
  if (read_kb() == KEY_CTRL_X) return RC_EXIT;
  return result == RC_FRAME_OK ? RC_FRAME_OK : RC_TIMEOUT;
}

}  // namespace qvx
