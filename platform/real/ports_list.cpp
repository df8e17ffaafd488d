// The machine's serial devices, for the command line: which are there, and
// which device each COM port stands for. Runs before the terminal is taken.
#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/real/serial_device.h"

namespace qvx {
namespace {

constexpr char BY_ID[] = "/dev/serial/by-id";
constexpr int MAX_NAMES = 256;
constexpr size_t NAME_SIZE = 256;

struct Names {
  char name[MAX_NAMES][NAME_SIZE];
  int count = 0;
};

// ttyS2 before ttyS10: the text before the digits, then the number.
int natural_order(const void* a, const void* b) {
  const char* x = static_cast<const char*>(a);
  const char* y = static_cast<const char*>(b);
  size_t px = std::strcspn(x, "0123456789"), py = std::strcspn(y, "0123456789");
  if (px != py || std::strncmp(x, y, px) != 0) return std::strcmp(x, y);
  long nx = std::atol(x + px), ny = std::atol(y + py);
  return nx < ny ? -1 : nx > ny ? 1 : std::strcmp(x, y);
}

bool starts_with(const char* s, const char* prefix) {
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// Directory entries that `keep` accepts, in natural order.
void read_names(const char* dir, bool (*keep)(const char*), Names& out) {
  out.count = 0;
  DIR* d = opendir(dir);
  if (!d) return;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.' || !keep(e->d_name) || out.count == MAX_NAMES) continue;
    std::snprintf(out.name[out.count++], NAME_SIZE, "%s", e->d_name);
  }
  closedir(d);
  std::qsort(out.name, static_cast<size_t>(out.count), NAME_SIZE, natural_order);
}

bool any_name(const char*) { return true; }
bool tty_name(const char* n) {
  return starts_with(n, "ttyUSB") || starts_with(n, "ttyACM") || starts_with(n, "ttyS");
}

// Every ttyS node exists whether or not a UART answers behind it; the
// serial core reports the UART's type, PORT_UNKNOWN when there is none.
bool has_uart(const char* name) {
  char path[NAME_SIZE + 32];
  std::snprintf(path, sizeof path, "/sys/class/tty/%s/type", name);
  if (FILE* f = std::fopen(path, "r")) {
    int type = PORT_UNKNOWN;
    bool read = std::fscanf(f, "%d", &type) == 1;
    std::fclose(f);
    if (read) return type != PORT_UNKNOWN;
  }
  std::snprintf(path, sizeof path, "/dev/%s", name);
  int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  serial_struct info{};
  bool uart = ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
  close(fd);
  return uart;
}

bool present(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

// "PATH", "PATH -> TARGET" for a link, and "(missing)" when nothing is there.
void print_device(const char* path) {
  char target[4096];
  std::printf("%s", path);
  struct stat st;
  if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode) && realpath(path, target)) std::printf(" -> %s", target);
  if (!present(path)) std::printf("  (missing)");
}

Names names;  // large: kept out of the stack

}  // namespace

namespace {

// The path a device named on the command line stands for.
void resolve(const char* name, char (&path)[4096]) {
  std::snprintf(path, sizeof path, "%s", name);
  if (std::strchr(name, '/')) return;
  std::snprintf(path, sizeof path, "/dev/%s", name);
  if (present(path)) return;
  std::snprintf(path, sizeof path, "%s/%s", BY_ID, name);
  if (!present(path)) std::snprintf(path, sizeof path, "/dev/%s", name);
}

}  // namespace

void set_com_device(int com, const char* name) {
  char path[4096];
  resolve(name, path);
  char variable[32];
  real::com_variable(com - 1, variable);
  setenv(variable, path, 1);
}

// A terminal device answers isatty() once open; opened without waiting
// for a carrier and without becoming the controlling terminal, as the
// search opens it.
DeviceCheck check_device(const char* name) {
  char path[4096];
  resolve(name, path);
  struct stat st;
  if (stat(path, &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? DeviceCheck::missing : DeviceCheck::unknown;
  if (!S_ISCHR(st.st_mode)) return DeviceCheck::not_serial;
  int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return DeviceCheck::unknown;
  bool tty = isatty(fd);
  close(fd);
  return tty ? DeviceCheck::serial : DeviceCheck::not_serial;
}

void com_device_name(int com, int width, char* out, size_t size) {
  char path[4096];
  if (com < 1 || com > COM_PORTS || !real::com_device_path(com - 1, path, sizeof path)) path[0] = '\0';
  real::shown_path(path, width > 0 ? static_cast<size_t>(width) : 0, out, size);
}

void list_ports() {
  std::printf("Serial devices:\n");
  int shown = 0;
  read_names(BY_ID, any_name, names);
  for (int i = 0; i < names.count; ++i, ++shown) {
    char path[NAME_SIZE + sizeof BY_ID + 1];
    std::snprintf(path, sizeof path, "%s/%s", BY_ID, names.name[i]);
    std::printf("  ");
    print_device(path);
    std::printf("\n");
  }
  read_names("/dev", tty_name, names);
  for (int i = 0; i < names.count; ++i) {
    if (starts_with(names.name[i], "ttyS") && !has_uart(names.name[i])) continue;
    std::printf("  /dev/%s\n", names.name[i]);
    ++shown;
  }
  if (shown == 0) std::printf("  none found\n");

  std::printf("COM ports:\n");
  for (int com = 1; com <= COM_PORTS; ++com) {
    char path[4096];
    real::com_device_path(com - 1, path, sizeof path);
    std::printf("  COM%d  ", com);
    print_device(path);
    std::printf("\n");
  }
}

}  // namespace qvx
