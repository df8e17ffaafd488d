// Files opened for appending records: one write per record, flushed to the
// disk before the call returns, and never half a record left behind.
//
// The log may live in a folder that others can write to (/tmp, a shared
// folder) while the program runs as root, so a name is not trusted to lead
// where it says: a file is made anew only with O_EXCL and O_NOFOLLOW, and a
// symbolic link is followed only when its owner is the user running the
// program or root. That is the rule fs.protected_symlinks has the kernel
// keep in sticky folders, here kept whatever the sysctl says and in every
// folder, since a folder writable by a group is shared too.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/platform.h"

namespace qvx {
namespace {

// Non-blocking: a FIFO without a reader is refused instead of waited on.
constexpr int APPEND = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
// Links followed from the name given to the file (the kernel allows 40).
constexpr int MAX_LINKS = 8;
// A write waits this long at most for the lock that another instance holds
// over its own write (a matter of microseconds), trying again after each
// pause; a program that keeps the lock must not stop the panel, so the
// write then goes ahead without it.
constexpr long LOCK_RETRY_NS = 100'000;
constexpr long LOCK_PATIENCE_NS = 100'000'000;

char reason[96];  // a reason written here, for `why`

int failed(int error, const char** why) {
  *why = std::strerror(error);
  return -1;
}

int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do fd = open(path, flags, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// Where a link's text leads: read from the link's own folder when relative,
// as the kernel reads it. False when that does not fit.
bool link_target(const char* link_path, const char* text, char* out, size_t size) {
  const char* slash = std::strrchr(link_path, '/');
  int folder = text[0] == '/' || !slash ? 0 : static_cast<int>(slash - link_path + 1);
  int n = std::snprintf(out, size, "%.*s%s", folder, link_path, text);
  return n >= 0 && static_cast<size_t>(n) < size;
}

int open_name(const char* path, int links, const char** why);

// The link at `path`, followed when the user running the program or root
// owns it. It is checked and read through one descriptor, so that it cannot
// be swapped for another between the two.
int follow_link(const char* path, int links, const char** why) {
  int link = open_retrying(path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (link < 0) return failed(errno, why);
  struct stat st;
  char text[PATH_MAX];
  ssize_t n = -1;
  bool seen = fstatat(link, "", &st, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) == 0;
  int error = errno;
  bool trusted = seen && (st.st_uid == geteuid() || st.st_uid == 0);
  if (seen && S_ISLNK(st.st_mode) && trusted) {
    n = readlinkat(link, "", text, sizeof text);
    error = errno;
  }
  close(link);
  if (!seen) return failed(error, why);
  if (!S_ISLNK(st.st_mode)) return open_name(path, links - 1, why);  // replaced meanwhile: look again
  if (!trusted) {
    std::snprintf(reason, sizeof reason, "symbolic link owned by uid %u, not followed",
                  static_cast<unsigned>(st.st_uid));
    *why = reason;
    return -1;
  }
  if (n < 0) return failed(error, why);
  if (static_cast<size_t>(n) == sizeof text) return failed(ENAMETOOLONG, why);
  text[n] = '\0';
  char target[PATH_MAX];
  if (!link_target(path, text, target, sizeof target)) return failed(ENAMETOOLONG, why);
  return open_name(target, links - 1, why);
}

// The file named `path`, made anew when missing, or the one there (still
// with O_CREAT, so that the kernel's fs.protected_regular applies), or
// reached through a link by follow_link: never through a link by open()
// itself.
int open_name(const char* path, int links, const char** why) {
  if (links < 0) return failed(ELOOP, why);
  int fd = open_retrying(path, APPEND | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
  if (fd >= 0) return fd;
  if (errno != EEXIST) return failed(errno, why);
  fd = open_retrying(path, APPEND | O_CREAT | O_NOFOLLOW, 0644);
  if (fd >= 0) return fd;
  // O_NOFOLLOW met a link: ELOOP, or EACCES in a sticky folder on some
  // kernels.
  int error = errno;
  struct stat st;
  if ((error == ELOOP || error == EACCES) && lstat(path, &st) == 0 && S_ISLNK(st.st_mode))
    return follow_link(path, links, why);
  return failed(error, why);
}

// The write lock on the whole file that every instance takes around its
// write. Only a program that has the file open for writing can hold it, so
// one that may only read the log cannot keep the program waiting. False
// when the write goes ahead without it (a file system without locks, or a
// lock kept too long).
bool lock(int fd) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  for (long waited = 0;; waited += LOCK_RETRY_NS) {
    if (fcntl(fd, F_OFD_SETLK, &whole) == 0) return true;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return false;
    if (waited >= LOCK_PATIENCE_NS) return false;
    timespec pause{0, LOCK_RETRY_NS};
    nanosleep(&pause, nullptr);
  }
}

void unlock(int fd) {
  struct flock whole {};
  whole.l_type = F_UNLCK;
  whole.l_whence = SEEK_SET;
  fcntl(fd, F_OFD_SETLK, &whole);
}

// Writes all of `data`, in one write unless it stops short; then another
// tells why (EFBIG past the file-size limit, ENOSPC on a full disk). 0, or
// that error; `written` counts what went in.
int write_whole(int fd, const char* data, int size, int& written) {
  written = 0;
  while (written < size) {
    ssize_t n = write(fd, data + written, static_cast<size_t>(size - written));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    written += static_cast<int>(n);
  }
  return 0;
}

// EFBIG says "File too large" of the file-size limit (ulimit -f, which
// would end the program by SIGXFSZ were it not ignored) and of the file
// system's largest file alike; the reason tells which.
const char* write_reason(int error, off_t size_before, int size) {
  if (error != EFBIG) return std::strerror(error);
  rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(size_before) + static_cast<rlim_t>(size) > limit.rlim_cur)
    return "File too large (over the limit of ulimit -f)";
  return "File too large for its file system";
}

}  // namespace

int file_open_append(const char* path, const char** why) {
  int fd = open_name(path, MAX_LINKS, why);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    failed(errno, why);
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
  return fd;
}

bool file_append(int handle, const char* data, int size, int head_size, const char** why) {
  bool locked = lock(handle);
  struct stat st {};
  int error = fstat(handle, &st) != 0 ? errno : 0;
  bool regular = !error && S_ISREG(st.st_mode);
  if (!error) {
    // Decided under the lock: the file's first writer writes the head.
    int skip = st.st_size > 0 ? head_size : 0;
    int written = 0;
    error = write_whole(handle, data + skip, size - skip, written);
    // Half a record would spoil the line after it; take it back.
    if (error && written > 0 && regular) {
      int ignored = ftruncate(handle, st.st_size);
      (void)ignored;
    }
  }
  if (locked) unlock(handle);
  if (error) {
    *why = write_reason(error, regular ? st.st_size : 0, size);
    return false;
  }
  // Flushed at once: a crash or a power cut loses at most what is not yet a
  // record. Character devices (such as /dev/full in tests) have nothing to sync.
  if (regular && fdatasync(handle) != 0) {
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
