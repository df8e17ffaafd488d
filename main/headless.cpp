#include "main/headless.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "control/services.h"
#include "link/keys.h"
#include "link/link.h"
#include "link/notice_line.h"
#include "platform/platform.h"
#include "state/receiver.h"

namespace qvx {
namespace {

const char* device_path = "";
bool exit_queued = false;

// What was last reported of each notice source, to tell a new message.
char reported[NOTICE_SOURCES][NOTICE_WIDTH + 1];

void report_change(NoticeSource source, const char* text) {
  if (!text) text = "";
  char* last = reported[source];
  if (std::strcmp(last, text) == 0) return;
  if (*text) {
    headless_report(text);
  } else if (source == NOTICE_DEVICE) {
    char line[NOTICE_WIDTH + 32];
    std::snprintf(line, sizeof line, "%s: the device can be used again", device_path);
    headless_report(line);
  }
  std::snprintf(last, NOTICE_WIDTH + 1, "%s", text);
}

void link_found() {
  char line[96];
  std::snprintf(line, sizeof line, "link found: the receiver answers on %s (%s command set, firmware %s)",
                device_path, device == DEVICE_EMULATION ? "emulation" : "native", firmver);
  headless_report(line);
}

void link_lost() { headless_report("link lost: no reply from the receiver; searching again"); }

// Nothing else fills the key queue without a keyboard: the exit key waits
// there until the search attempt or the polling pass now running is over,
// and the program then leaves as it does on Ctrl-X.
void queue_exit_key() {
  put_key(KEY_CTRL_X);
  exit_queued = true;
  headless_report("stop requested: leaving at the end of the current pass");
}

}  // namespace

void headless_start(const char* device) {
  device_path = device;
  add_service({link_found, nullptr, nullptr, link_lost});
}

void headless_turn() {
  if (platform_stop_requested() && !exit_queued) queue_exit_key();
  for (int s = NOTICE_DEVICE; s < NOTICE_SOURCES; ++s)
    if (s != NOTICE_SERVER)
      report_change(static_cast<NoticeSource>(s), notice_text(static_cast<NoticeSource>(s)));
}

void headless_report(const char* message) {
  std::time_t now = wall_time();
  std::tm utc{};
  gmtime_r(&now, &utc);
  char line[256];
  int n = std::snprintf(line, sizeof line, "%04d-%02d-%02dT%02d:%02d:%02dZ quorvix: %s\n", utc.tm_year + 1900,
                        utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, message);
  if (n < 0) return;
  size_t length = static_cast<size_t>(n);
  if (length >= sizeof line) {  // cut, but still a line of its own
    length = sizeof line - 1;
    line[length - 1] = '\n';
  }
  std::fwrite(line, 1, length, stderr);
}

}  // namespace qvx
