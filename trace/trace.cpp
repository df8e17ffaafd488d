#include "trace/trace.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "commands/frame_text.h"
#include "control/services.h"
#include "link/link.h"
#include "link/notice_line.h"
#include "platform/platform.h"
#include "state/utc_time.h"
#include "state/words.h"

namespace qvx {
namespace {

// The column where a frame's words begin, as the simulator's trace has it.
constexpr int WORDS_COLUMN = 35;

int64_t started_us = 0;
uint32_t dropped_seen = 0;  // input_bytes_dropped() at the last request
uint32_t heard_at_request = 0;
char noticed[MAX_NOTICE_SOURCES][NOTICE_TEXT + 1];  // each source's text as last traced

// A network line with its client's address makes the longest line.
char line[NOTICE_TEXT + 2048];

// "12.345678 " and the mark: seconds since the trace began.
int stamp(const char* mark) {
  int64_t us = monotonic_us() - started_us;
  return std::snprintf(line, sizeof line, "%" PRId64 ".%06" PRId64 " %s ", us / 1000000, us % 1000000, mark);
}

void note(const char* text) {
  int n = stamp("~~");
  std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%s", text);
  trace_line(line);
}

// The frame whose `length` bytes start at `frame` (an end FD left out),
// in hex and in words, after the mark.
void frame(const char* mark, const uint8_t* frame_bytes, int length) {
  if (length > 0 && frame_bytes[length - 1] == END_OF_FRAME) --length;
  int n = stamp(mark);
  char hex[3 * FRAME_BUFFER + 1];
  frame_hex(frame_bytes, length, hex, sizeof hex);
  n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%-*s ", WORDS_COLUMN, hex);
  if (static_cast<size_t>(n) < sizeof line) describe_frame(frame_bytes, length, line + n, sizeof line - static_cast<size_t>(n));
  trace_line(line);
}

// The notices that changed since the last request: what the search made of
// the line, the device's trouble and its end, the parts' messages.
void notices() {
  for (NoticeSource s = NOTICE_DEVICE; s < notice_source_count(); ++s) {
    const char* text = notice_text(s);
    if (std::strcmp(text, noticed[s]) == 0) continue;
    if (*text)
      note(text);
    else if (s == NOTICE_DEVICE)
      note("the device can be used again");
    std::snprintf(noticed[s], sizeof noticed[s], "%s", text);
  }
}

void request(int length) {
  notices();
  uint32_t dropped = input_bytes_dropped();
  if (dropped != dropped_seen) {
    char text[96];
    std::snprintf(text, sizeof text, "%u bytes dropped before the request: they came after the last window",
                  static_cast<unsigned>(dropped - dropped_seen));
    note(text);
    dropped_seen = dropped;
  }
  heard_at_request = serial_bytes_heard();
  // The preamble (FE FE) is the line's, not the frame's.
  int from = length >= PREAMBLE_BYTES && command[0] == PREAMBLE && command[1] == PREAMBLE ? PREAMBLE_BYTES : 0;
  frame("->", command + from, length - from);
}

void timed_out(int length) {
  char text[96];
  std::snprintf(text, sizeof text, "no reply within the exchange's window, %u bytes heard%s",
                static_cast<unsigned>(serial_bytes_heard() - heard_at_request), length > 0 ? "; what came of one:" : "");
  note(text);
  if (length > 0) frame("~~", response, length);
}

void exchange_step(ExchangeStep step, int length) {
  switch (step) {
    case ExchangeStep::request:
      request(length);
      break;
    case ExchangeStep::reply:
      frame("<-", response, length);
      break;
    case ExchangeStep::timeout:
      timed_out(length);
      break;
    case ExchangeStep::passed_over:
      frame("..", response, length);
      break;
  }
}

void link_found(const PassReading& reading) {
  char text[96];
  std::snprintf(text, sizeof text, "link found: %s command set, firmware %s", command_set_name(reading.device),
                reading.firmware);
  note(text);
}

void link_lost() {
  char text[96];
  std::snprintf(text, sizeof text, "link lost: %d exchanges unanswered; searching again", LINK_LOST);
  note(text);
}

// Each line of `text` on a line of its own: an answer may hold several.
void net_line(const char* peer, bool in, const char* text, int length) {
  const char* mark = in ? "net<" : "net>";
  for (int at = 0; at < length || (at == 0 && length == 0);) {
    const char* end = static_cast<const char*>(std::memchr(text + at, '\n', static_cast<size_t>(length - at)));
    int piece = end ? static_cast<int>(end - (text + at)) : length - at;
    int n = stamp(mark);
    std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%s %.*s", peer, piece, text + at);
    trace_line(line);
    at += piece + 1;
    if (!end) break;
  }
}

void at_exit() { note("the program ends"); }

}  // namespace

bool trace_start(const char* path, bool beside_panel, const char** why) {
  if (!trace_open(path, beside_panel, why)) return false;
  started_us = monotonic_us();
  char when[48];
  format_utc(wall_time_ms(), UtcDigits::milliseconds, when, sizeof when);
  std::snprintf(line, sizeof line,
                "# quorvix %s trace, started %s; times in seconds since then; -> to the receiver, <- from it, "
                ".. passed over, ~~ what the link finds, net< and net> a network client's lines and answers",
                QVX_VERSION, when);
  trace_line(line);
  dropped_seen = input_bytes_dropped();
  add_service({.exchange_step = exchange_step,
               .net_line = net_line,
               .link_found = link_found,
               .link_lost = link_lost,
               .at_exit = at_exit});
  return true;
}

void trace_reset() {
  started_us = 0;
  dropped_seen = heard_at_request = 0;
  std::memset(noticed, 0, sizeof noticed);
}

}  // namespace qvx
