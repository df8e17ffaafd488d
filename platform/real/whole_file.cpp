// Whole files: read at once with the size they have, replaced at once by
// rename, so that a reader of the file sees the old bytes or the new ones,
// never a mixture, and a failure at any step leaves the old file alone.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace qvx {
namespace {

const char* kind_refused(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory, not a file";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe), not a file";
  if (S_ISSOCK(mode)) return "a socket, not a file";
  return "a device, not a file";
}

bool write_all(int fd, const char* data, int64_t size, const char** why) {
  while (size > 0) {
    ssize_t n = write(fd, data, static_cast<size_t>(size));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *why = std::strerror(n < 0 ? errno : ENOSPC);
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}

// The file a save is to replace: the target of a symbolic link, so that the
// link stays a link; the path itself when there is nothing to resolve.
void resolve(const char* path, char* out) {
  if (!realpath(path, out)) std::snprintf(out, PATH_MAX, "%s", path);
}

// The permissions of a file made where none was: what the umask allows.
mode_t default_mode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Makes the directory entry of the rename durable too. A failure here comes
// after the rename, when the new file is already in place: nothing to undo.
void sync_folder(const char* file) {
  char folder[PATH_MAX];
  std::snprintf(folder, sizeof folder, "%s", file);
  char* slash = std::strrchr(folder, '/');
  if (!slash)
    std::snprintf(folder, sizeof folder, ".");
  else if (slash == folder)
    folder[1] = '\0';
  else
    *slash = '\0';
  int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

bool system_reason(const char** why) {
  *why = std::strerror(errno);
  return false;
}

// The new bytes in the temporary file, with the old file's owner (where the
// program may give it; a failure keeps the program's own) and then its
// permissions (a change of owner would clear set-user-ID bits), on the disk.
bool fill(int fd, const struct stat* old, const char* data, int64_t size, const char** why) {
  if (!write_all(fd, data, size, why)) return false;
  if (old) {
    int ignored = fchown(fd, old->st_uid, old->st_gid);
    (void)ignored;
  }
  if (fchmod(fd, old ? old->st_mode & 07777 : default_mode()) != 0) return system_reason(why);
  if (fsync(fd) != 0) return system_reason(why);
  return true;
}

}  // namespace

bool file_exists(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

int file_open_read(const char* path, int64_t* size, const char** why) {
  int fd;
  // Non-blocking: opening a FIFO for reading must not wait for a writer.
  do fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *why = std::strerror(errno);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *why = std::strerror(errno);
    close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    *why = kind_refused(st.st_mode);
    close(fd);
    return -1;
  }
  *size = st.st_size;
  return fd;
}

bool file_read(int handle, char* data, int64_t size, const char** why) {
  int64_t got = 0;
  for (;;) {
    // One byte more than expected tells a file that grew.
    char extra;
    char* to = got < size ? data + got : &extra;
    size_t want = got < size ? static_cast<size_t>(size - got) : 1;
    ssize_t n = read(handle, to, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    got += n;
    if (got > size) break;
  }
  if (got != size) {
    *why = "the file changed while it was read";
    return false;
  }
  return true;
}

bool file_replace(const char* path, const char* data, int64_t size, const char** why) {
  char target[PATH_MAX];
  resolve(path, target);
  struct stat old;
  bool existed = stat(target, &old) == 0;
  if (existed && !S_ISREG(old.st_mode)) {
    *why = kind_refused(old.st_mode);
    return false;
  }
  // In the same folder, so that the rename never crosses file systems.
  char temp[PATH_MAX + 16];
  const char* slash = std::strrchr(target, '/');
  int folder = slash ? static_cast<int>(slash - target + 1) : 0;
  std::snprintf(temp, sizeof temp, "%.*s.%s.XXXXXX", folder, target, slash ? slash + 1 : target);
  int fd = mkostemp(temp, O_CLOEXEC);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  bool ok = fill(fd, existed ? &old : nullptr, data, size, why);
  if (close(fd) != 0 && ok) ok = system_reason(why);
  if (ok && rename(temp, target) != 0) ok = system_reason(why);
  if (!ok) {
    unlink(temp);
    return false;
  }
  sync_folder(target);
  return true;
}

}  // namespace qvx
