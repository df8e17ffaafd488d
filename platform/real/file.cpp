// Files opened for appending records: one write per record, flushed to the
// disk before the call returns, and never half a record left behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace qvx {

int file_open_append(const char* path, bool* empty, const char** why) {
  int fd;
  // Non-blocking: a FIFO without a reader is refused instead of waited on.
  do fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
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
  // A record appended to a terminal or a pipe could not be taken back, and
  // the terminal belongs to the panel.
  if (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) {
    *why = "not a regular file";
    close(fd);
    return -1;
  }
  if (isatty(fd)) {
    *why = "a terminal; the panel owns the terminal";
    close(fd);
    return -1;
  }
  *empty = st.st_size == 0;
  return fd;
}

bool file_append(int handle, const char* data, int size, const char** why) {
  struct stat st;
  if (fstat(handle, &st) != 0) {
    *why = std::strerror(errno);
    return false;
  }
  ssize_t written;
  do written = write(handle, data, static_cast<size_t>(size));
  while (written < 0 && errno == EINTR);
  if (written != size) {
    *why = std::strerror(written < 0 ? errno : ENOSPC);
    // Half a record would spoil the line after it; take it back.
    if (written > 0 && S_ISREG(st.st_mode)) {
      int ignored = ftruncate(handle, st.st_size);
      (void)ignored;
    }
    return false;
  }
  // Flushed at once: a crash or a power cut loses at most what is not yet a
  // record. Character devices (such as /dev/full in tests) have nothing to sync.
  if (S_ISREG(st.st_mode) && fdatasync(handle) != 0) {
    *why = std::strerror(errno);
    return false;
  }
  return true;
}

bool file_moved(int handle, const char* path) {
  struct stat open_file, named;
  if (fstat(handle, &open_file) != 0) return true;
  if (stat(path, &named) != 0) return true;
  return open_file.st_dev != named.st_dev || open_file.st_ino != named.st_ino;
}

void file_close(int handle) {
  if (handle >= 0) close(handle);
}

}  // namespace qvx
