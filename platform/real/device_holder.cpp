// Which program holds a serial device that the program finds in use, found
// through /proc, so that the notice can say "in use by minicom (pid 1234)"
// and the operator knows what to end.
//
// A program that locks the device as this one does (flock: picocom, tio,
// another quorvix) is in /proc/locks, by the device node's file system and
// inode, whoever it runs as. Otherwise the holder is a process that has
// the device open: every process lists its open files as links in
// /proc/PID/fd, and a stat of one gives the device it is open on; only the
// user's own processes (all, for root) can be looked into. Several may
// have it open (a pseudo-terminal's maker keeps its other end too): the
// lock says who holds it, so it is asked first. Runs when the search first
// meets the device in use, inside the polling loop: /proc is read into
// buffers of its own, so nothing is allocated.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/real/serial_device.h"

namespace qvx::real {
namespace {

bool is_number(const char* name) {
  if (!*name) return false;
  for (const char* p = name; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

// Whether one of the open files in the fd folder `fds` is the device.
bool holds(int fds, dev_t device) {
  alignas(dirent64) char entries[2048];
  for (;;) {
    ssize_t n = getdents64(fds, entries, sizeof entries);
    if (n <= 0) return false;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(entries + at);
      at += e->d_reclen;
      struct stat st;
      if (is_number(e->d_name) && fstatat(fds, e->d_name, &st, 0) == 0 && S_ISCHR(st.st_mode) &&
          st.st_rdev == device)
        return true;
    }
  }
}

// Process `pid`'s command name (/proc/PID/comm, without its newline).
void command_name(int proc, const char* pid, char* out, size_t size) {
  char path[sizeof(dirent64::d_name) + 8];
  std::snprintf(path, sizeof path, "%s/comm", pid);
  out[0] = '\0';
  int fd = openat(proc, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ssize_t n = read(fd, out, size - 1);
  close(fd);
  if (n <= 0) n = 0;
  out[n] = '\0';
  out[std::strcspn(out, "\n")] = '\0';
}

// "1: FLOCK  ADVISORY  WRITE 1234 00:1e:11 0 EOF": the pid and the lock's
// file system (major:minor in hex) and inode. Waiters ("1: -> FLOCK ...")
// hold nothing.
bool lock_of(const char* line, const struct stat& node, long* pid) {
  char kind[16], mode[16], access[16];
  unsigned major = 0, minor = 0;
  unsigned long inode = 0;
  long holder = 0;
  if (std::sscanf(line, "%*d: %15s %15s %15s %ld %x:%x:%lu", kind, mode, access, &holder, &major, &minor,
                  &inode) != 7)
    return false;
  if (std::strcmp(kind, "->") == 0 || holder <= 0) return false;
  if (makedev(major, minor) != node.st_dev || inode != node.st_ino) return false;
  *pid = holder;
  return true;
}

// The process with a lock on the device node, from /proc/locks, read a
// piece at a time; 0 when none.
long lock_holder(const struct stat& node) {
  int fd = open("/proc/locks", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[4096];
  size_t kept = 0;
  long pid = 0;
  for (ssize_t n; pid == 0 && (n = read(fd, text + kept, sizeof text - 1 - kept)) > 0;) {
    size_t len = kept + static_cast<size_t>(n);
    text[len] = '\0';
    char* line = text;
    for (char* end; pid == 0 && (end = std::strchr(line, '\n')) != nullptr; line = end + 1) {
      *end = '\0';
      lock_of(line, node, &pid);
    }
    kept = len - static_cast<size_t>(line - text);
    if (kept == sizeof text - 1) kept = 0;  // no line is that long: a piece of nonsense
    std::memmove(text, line, kept);
  }
  close(fd);
  return pid;
}

bool process_holds(int proc, const char* pid, dev_t device) {
  char path[sizeof(dirent64::d_name) + 8];
  std::snprintf(path, sizeof path, "%s/fd", pid);
  int fds = openat(proc, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fds < 0) return false;  // gone, or another user's
  bool found = holds(fds, device);
  close(fds);
  return found;
}

// The first process other than this one that has the device open.
bool open_holder(int proc, dev_t device, char (&pid)[32]) {
  char self[24];
  std::snprintf(self, sizeof self, "%d", static_cast<int>(getpid()));
  alignas(dirent64) char entries[4096];
  for (ssize_t n; (n = getdents64(proc, entries, sizeof entries)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(entries + at);
      at += e->d_reclen;
      if (!is_number(e->d_name) || std::strcmp(e->d_name, self) == 0) continue;
      if (!process_holds(proc, e->d_name, device)) continue;
      std::snprintf(pid, sizeof pid, "%.20s", e->d_name);  // a pid has at most 20 digits
      return true;
    }
  }
  return false;
}

}  // namespace

bool device_holder(const char* path, char* out, size_t size) {
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return false;
  char pid[32] = "";
  long locker = lock_holder(st);
  if (locker > 0 && locker != getpid())
    std::snprintf(pid, sizeof pid, "%ld", locker);
  else if (!open_holder(proc, st.st_rdev, pid))
    pid[0] = '\0';
  if (*pid) {
    char name[32];
    command_name(proc, pid, name, sizeof name);
    std::snprintf(out, size, "%s (pid %s)", *name ? name : "a program", pid);
  }
  close(proc);
  return *pid != '\0';
}

}  // namespace qvx::real
