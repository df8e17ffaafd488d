// Where the trace goes (platform.h, trace_line): a file of its own, or the
// program's standard error, through the same never-waiting line output as
// the lines of a program run headless. Lines are queued as they come and
// written when the program sleeps in the line's wait (ports.cpp), after its
// request has gone out.
#include <unistd.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/real/error_lines.h"
#include "platform/real/real.h"

namespace qvx {
namespace real {
namespace {

LineOutput* out = nullptr;

LineOutput& file_output() {
  static LineOutput file;
  return file;
}

}  // namespace

LineOutput* trace_output() { return out; }

void trace_finish(int timeout_ms) {
  if (out && out->waiting()) out->flush_within(timeout_ms);
}

}  // namespace real

bool trace_open(const char* path, bool beside_panel, const char** why) {
  using namespace real;
  if (std::strcmp(path, "-") == 0) {
    if (beside_panel && isatty(STDERR_FILENO)) {
      *why = "'-' is standard error, the panel's terminal here; redirect it (2>FILE) or name a file";
      return false;
    }
    LineOutput& err = error_output();
    if (!err.attached()) err.attach(STDERR_FILENO);
    out = &err;
    return true;
  }
  int fd = file_open_append(path, why);
  if (fd < 0) return false;
  file_output().attach(fd);
  out = &file_output();
  return true;
}

void trace_line(const char* text) {
  if (real::out) real::out->queue("", text);
}

void trace_flush() {
  if (real::out && real::out->waiting()) real::out->flush();
}

int64_t monotonic_us() { return real::mono_us(); }

}  // namespace qvx
