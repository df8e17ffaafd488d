#include "main/headless.h"

#include <limits.h>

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

// Room for any device path that can be opened (a longer one is refused
// with "path too long" and never found), so the line is never cut.
char path_line[PATH_MAX + 128];

// What was last reported of each notice source, to tell a new message.
char reported[NOTICE_SOURCES][NOTICE_WIDTH + 1];

void report_change(NoticeSource source, const char* text) {
  if (!text) text = "";
  char* last = reported[source];
  if (std::strcmp(last, text) == 0) return;
  if (*text) {
    headless_report(text);
  } else if (source == NOTICE_DEVICE) {
    std::snprintf(path_line, sizeof path_line, "%s: the device can be used again", device_path);
    headless_report(path_line);
  }
  std::snprintf(last, NOTICE_WIDTH + 1, "%s", text);
}

void link_found() {
  std::snprintf(path_line, sizeof path_line,
                "link found: the receiver answers on %s (%s command set, firmware %s)", device_path,
                device == DEVICE_EMULATION ? "emulation" : "native", firmver);
  headless_report(path_line);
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

void headless_start(const char* path) {
  device_path = path;
  add_service({link_found, nullptr, nullptr, link_lost});
}

void headless_turn() {
  error_lines_flush();
  if (platform_stop_requested() && !exit_queued) queue_exit_key();
  for (int s = NOTICE_DEVICE; s < NOTICE_SOURCES; ++s)
    if (s != NOTICE_SERVER)
      report_change(static_cast<NoticeSource>(s), notice_text(static_cast<NoticeSource>(s)));
}

// The platform writes the line without ever waiting for standard error,
// control characters escaped, whatever the message's length.
void headless_report(const char* message) {
  std::time_t now = wall_time();
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02dZ quorvix: ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  error_line(stamp, message);
}

}  // namespace qvx
