// Whether a terminal belongs to a session: found through /proc, because the
// kernel answers TIOCGSID and TIOCGPGRP on a terminal only to the session
// whose controlling terminal it is (or on the master side of a
// pseudo-terminal, which a serial device never is to us).
//
// Pseudo-terminal numbers are given again as soon as they are free: a
// /dev/pts/N that a receiver's link (socat, the simulator) had may be the
// terminal of the next login by the time the program tries it again. Every
// process names its controlling terminal in field 7 of /proc/PID/stat
// (tty_nr), so a terminal that some process has as its controlling terminal
// is someone's login or shell. Processes that /proc hides (hidepid) cannot
// be seen; the user's own always can, and another user's terminal is not
// the user's to open anyway.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/real/serial_device.h"

namespace qvx::real {
namespace {

bool is_pid(const char* name) {
  if (!*name) return false;
  for (const char* p = name; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

// tty_nr packs the device number into 32 bits: minor bits 0-7 and 20-31,
// major bits 8-19, printed as a signed number. 0: no controlling terminal.
dev_t device_of_tty_nr(uint32_t nr) {
  return makedev((nr >> 8) & 0xFFF, (nr & 0xFF) | ((nr >> 12) & 0xFFF00));
}

// The controlling terminal of process `pid` (a name in /proc), 0 for none
// or a process that has gone. The command name in parentheses may hold
// spaces and parentheses itself, so the fields are counted from the last
// ')': state, ppid, pgrp, session, tty_nr.
dev_t controlling_terminal(int proc, const char* pid) {
  char path[32];
  size_t len = std::strlen(pid);
  if (len + sizeof "/stat" > sizeof path) return 0;
  // NOLINTNEXTLINE(bugprone-not-null-terminated-result): the next copy brings the NUL
  std::memcpy(path, pid, len);
  std::memcpy(path + len, "/stat", sizeof "/stat");
  int fd = openat(proc, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[512];
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  text[n] = 0;
  const char* p = std::strrchr(text, ')');
  if (!p) return 0;
  for (int field = 0; field < 5; ++field) {  // the space before each
    p = std::strchr(p + 1, ' ');
    if (!p) return 0;
  }
  char* end;
  long nr = std::strtol(p + 1, &end, 10);
  return end != p + 1 && nr != 0 ? device_of_tty_nr(static_cast<uint32_t>(nr)) : 0;
}

// Looks through /proc with getdents64 into a buffer of its own: this runs
// while the polling loop tries a device again, where nothing is allocated.
bool any_process_has(int proc, dev_t terminal) {
  alignas(dirent64) char entries[4096];
  for (;;) {
    ssize_t n = getdents64(proc, entries, sizeof entries);
    if (n <= 0) return false;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(entries + at);
      at += e->d_reclen;
      if (is_pid(e->d_name) && controlling_terminal(proc, e->d_name) == terminal) return true;
    }
  }
}

}  // namespace

bool is_session_terminal(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return false;
  bool found = any_process_has(proc, st.st_rdev);
  close(proc);
  return found;
}

}  // namespace qvx::real
