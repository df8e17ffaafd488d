// Test face of the platform: keys, clock and serial line under the test's
// control. Reads of the line status register count as polls of the
// exchange loop and may move the virtual clock.
#include "platform/fake/fake.h"

#include <cstdio>
#include <cstdlib>
#include <deque>

#include "platform/platform.h"

namespace qvx {
namespace {

// Register offsets from a port's base. Reads and writes reduce the port to port & 7, so all serial
// ports share this one set of registers.
constexpr int LSR = 5;
constexpr int LCR = 3;

// Everything the test face remembers, apart from the console, network and web state. reset()
// assigns a fresh World, so a new field needs only a default value here to be reset with the rest.
struct World {
  std::deque<uint16_t> keys;
  std::function<void()> starved;
  int64_t us = 0;
  int64_t poll_us = 0;
  std::time_t wall = 0;
  std::function<void()> poll_hook;
  std::function<void(const fake::Bytes&)> peer;
  std::deque<uint8_t> rx;
  // The bytes at the front of `rx` that a line-status read has found there:
  // they have arrived, while those queued since are still coming.
  size_t arrived = 0;
  fake::Bytes tx;
  fake::Bytes frame;  // request being assembled for the peer
  std::vector<fake::RegWrite> writes;
  int reads[8] = {};
  uint8_t lcr = 0;
  int pending_scan = -1;  // getch: scan code still to deliver
  fake::Overlay overlay;
  std::string device_notice;
  fake::Expectation expectation;
  int32_t wait_until_tick = -1;
  int64_t wake_at_ms = -1;
  uint32_t bytes_heard = 0;
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> refused;  // path: why
  // A handle is an index into this list. Entries are blanked but not erased, since erasing one
  // would shift the handles after it.
  std::vector<std::string> handles;            // path of each handle; "" once removed
  std::string write_failure;
  int appends = 0;
  int replacements = 0;
  int bells = 0;
  TerminalGlyphs glyphs;
  void (*at_quit)() = nullptr;
  std::vector<std::string> error_lines;
  std::vector<std::string> com_devices = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
  bool trace_open = false;
  std::vector<std::string> trace_lines;
};

// Built at the first call, so it is ready even for callers that run during static initialisation.
World& world() {
  static World w;
  return w;
}

// Assembles transmitted bytes into a frame. An FE starts a new frame unless the byte before it was
// also FE, so a run of leading FEs is kept whole while noise before it is dropped: 00 FE FE 01 FD
// reaches the peer as FE FE 01 FD.
void deliver_to_peer(uint8_t b) {
  World& w = world();
  if (b == 0xFE && (w.frame.empty() || w.frame.back() != 0xFE)) w.frame.clear();
  w.frame.push_back(b);
  if (b == 0xFD) {
    fake::Bytes f;
    // The frame is emptied before the peer runs, so bytes transmitted from inside the peer start a
    // new frame.
    f.swap(w.frame);
    if (w.peer) w.peer(f);
  }
}

}  // namespace

namespace fake {

// Also drops the test's hooks and peer, so a test sets them again afterwards. The World object
// stays in place: references such as transmitted() returned remain valid but show the fresh state.
void reset() {
  World& w = world();
  w = World{};
  console_reset();
  net_reset();
  web_reset();
}

void push_key(uint16_t bioskey_value) { world().keys.push_back(bioskey_value); }
void push_char(char c) { push_key(static_cast<uint8_t>(c)); }
// The low byte stays 0, which is how getch() knows a key without a character: scan 0x48 is queued
// as 0x4800.
void push_scan(uint8_t scan) { push_key(static_cast<uint16_t>(scan << 8)); }
int keys_waiting() { return static_cast<int>(world().keys.size()); }
void on_getch_starved(std::function<void()> fn) { world().starved = std::move(fn); }

void set_ticks(int32_t t) { world().us = static_cast<int64_t>(t * 1e6 / TICKS_PER_SECOND) + 1; }
void advance_us(int64_t us) { world().us += us; }
int64_t now_us() { return world().us; }
void set_poll_us(int64_t us) { world().poll_us = us; }
void set_wall_time(std::time_t t) { world().wall = t; }
void on_poll(std::function<void()> fn) { world().poll_hook = std::move(fn); }

void set_peer(std::function<void(const Bytes&)> fn) { world().peer = std::move(fn); }
void reply(const Bytes& bytes) {
  for (uint8_t b : bytes) world().rx.push_back(b);
}
int rx_pending() { return static_cast<int>(world().rx.size()); }
const Bytes& transmitted() { return world().tx; }
void clear_transmitted() { world().tx.clear(); }

// Splits by the same rule as deliver_to_peer, but over the whole transmitted record. A frame still
// lacking its FD is left out.
std::vector<Bytes> frames() {
  std::vector<Bytes> out;
  Bytes cur;
  for (uint8_t b : world().tx) {
    if (b == 0xFE && (cur.empty() || cur.back() != 0xFE)) cur.clear();
    cur.push_back(b);
    if (b == 0xFD) {
      out.push_back(cur);
      cur.clear();
    }
  }
  return out;
}

const std::vector<RegWrite>& register_writes() { return world().writes; }
int register_reads(int port) { return world().reads[port & 7]; }

std::string row_glyphs(int row, int from_col, int to_col) {
  std::string s;
  for (int c = from_col; c <= to_col; ++c) {
    char32_t u = screen_glyph(c, row);
    if (u < 0x80) {
      s.push_back(static_cast<char>(u));
      continue;
    }
    char b[4];
    int n = u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
    // Continuation bytes are filled from the last to the first, six bits each, which leaves in u
    // just the bits of the lead byte. U+2588 gives 88, then 96, and the remaining 2 makes E2: the
    // bytes E2 96 88.
    for (int i = n - 1; i > 0; --i, u >>= 6) b[i] = static_cast<char>(0x80 | (u & 0x3F));
    b[0] = static_cast<char>((n == 2 ? 0xC0 : n == 3 ? 0xE0 : 0xF0) | u);
    s.append(b, static_cast<size_t>(n));
  }
  return s;
}

void set_terminal_glyphs(bool utf8, bool linux_console) { world().glyphs = {utf8, linux_console}; }

std::string row_text(int row, int from_col, int to_col) {
  std::string s;
  for (int c = from_col; c <= to_col; ++c) s.push_back(static_cast<char>(screen_cell(c, row).ch));
  return s;
}

const Overlay& overlay() { return world().overlay; }
void set_device_notice(const char* text) { world().device_notice = text ? text : ""; }
const Expectation& expectation() { return world().expectation; }
int32_t wait_until_tick() { return world().wait_until_tick; }
int64_t wake_at_ms() { return world().wake_at_ms; }

std::string file_text(const std::string& path) {
  // Looked up with find, not [], so that asking for a missing file does not create it and change
  // what file_exists() says.
  auto it = world().files.find(path);
  return it == world().files.end() ? "" : it->second;
}
void put_file(const std::string& path, const std::string& text) { world().files[path] = text; }
void remove_file(const std::string& path) {
  World& w = world();
  w.files.erase(path);
  // Handles lose the path for good: a later put_file at the same path does not reconnect them, and
  // file_moved() stays true for them.
  for (std::string& h : w.handles)
    if (h == path) h.clear();
}
void refuse_open(const std::string& path, const char* why) {
  if (why)
    world().refused[path] = why;
  else
    world().refused.erase(path);
}
void fail_writes(const char* why) { world().write_failure = why ? why : ""; }
int file_writes() { return world().appends; }
int file_replacements() { return world().replacements; }

int bells() { return world().bells; }
const std::vector<std::string>& error_lines() { return world().error_lines; }
const std::vector<std::string>& trace_lines() { return world().trace_lines; }
void (*at_quit_hook())() { return world().at_quit; }

}  // namespace fake

void overlay_line(int row, int col, int width, const char* text, int attr) {
  fake::Overlay& o = world().overlay;
  bool shown = text && *text;
  o = shown ? fake::Overlay{row, col, width, attr, std::string(text).substr(0, static_cast<size_t>(width))}
            : fake::Overlay{};
}

// The in-process line fails only when a test says so.
const char* device_notice() {
  const std::string& notice = world().device_notice;
  return notice.empty() ? nullptr : notice.c_str();
}

// Command 0 takes the key; any other value only peeks. It returns 0 at once when the queue is
// empty and never calls the starved hook, unlike getch().
int bioskey(int cmd) {
  World& w = world();
  if (w.keys.empty()) return 0;
  int v = w.keys.front();
  if (cmd == 0) w.keys.pop_front();
  return v;
}

// Delivers a key without a character in two calls: 0x3B00 gives 0 first and 0x3B next. The scan
// code still owed comes before any queued key.
int getch() {
  World& w = world();
  if (w.pending_scan >= 0) {
    int s = w.pending_scan;
    w.pending_scan = -1;
    return s;
  }
  // The hook may queue a key, so the queue is tested again after it; only if it is still empty
  // does the test abort.
  if (w.keys.empty() && w.starved) w.starved();
  if (w.keys.empty()) {
    std::fprintf(stderr, "fake getch: the program waits for a key the test never gave\n");
    std::abort();
  }
  int v = w.keys.front();
  w.keys.pop_front();
  int ch = v & 0xFF;
  if (ch == 0) w.pending_scan = v >> 8;
  return ch;
}

int32_t clock() { return static_cast<int32_t>(static_cast<double>(world().us) * TICKS_PER_SECOND / 1e6); }

// The same virtual time as the ticks, so that a test moves both at once.
int64_t monotonic_ms() { return world().us / 1000; }

std::time_t wall_time() { return world().wall; }

uint8_t inportb(int port) {
  World& w = world();
  int off = port & 7;
  ++w.reads[off];
  if (off == LSR) {
    // The order matters: the clock moves, then the hook runs, then the queue is measured. A reply
    // made inside the hook therefore counts as arrived in this same read.
    w.us += w.poll_us;
    if (w.poll_hook) w.poll_hook();
    w.arrived = w.rx.size();
    // Transmitter always empty (0x60), so the program never waits to send; bit 0 says that a
    // received byte is ready.
    return static_cast<uint8_t>(0x60 | (w.rx.empty() ? 0 : 0x01));
  }
  // With bit 7 of the line control register set, offset 0 is the divisor latch, so a read must not
  // consume a received byte.
  if (off == 0 && !(w.lcr & 0x80)) {
    if (w.rx.empty()) return 0;
    uint8_t b = w.rx.front();
    w.rx.pop_front();
    // A byte may be read with no line-status read before it; the test keeps the unsigned count
    // from wrapping below zero.
    if (w.arrived) --w.arrived;
    ++w.bytes_heard;
    return b;
  }
  return 0;
}

// Records every write, but only data bytes count as transmitted; divisor writes do not. The peer
// runs inside the write of the closing FD, so its reply can be queued before this returns, yet it
// counts as arrived only at the next line-status read.
void outportb(int port, uint8_t value) {
  World& w = world();
  int off = port & 7;
  w.writes.push_back({off, value});
  if (off == LCR) w.lcr = value;
  if (off == 0 && !(w.lcr & 0x80)) {
    w.tx.push_back(value);
    deliver_to_peer(value);
  }
}

void serial_expect(int bytes, int lead) { world().expectation = {bytes, lead}; }
void serial_wait_until(int32_t tick) { world().wait_until_tick = tick; }
void serial_wake_at_ms(int64_t ms) { world().wake_at_ms = ms; }

// What has arrived goes; what a test has queued since the latest
// line-status read is still on its way and stays.
int serial_discard_input(int) {
  World& w = world();
  size_t n = w.arrived;
  w.rx.erase(w.rx.begin(), w.rx.begin() + static_cast<std::ptrdiff_t>(n));
  w.arrived = 0;
  // Dropped bytes still count as heard. With three bytes arrived and two queued since, this
  // returns 3, adds 3 to the count and leaves two in the queue.
  w.bytes_heard += static_cast<uint32_t>(n);
  return static_cast<int>(n);
}

uint32_t serial_bytes_heard() { return world().bytes_heard; }

void set_com_device(int com, const char* name) {
  if (com >= 1 && com <= COM_PORTS) world().com_devices[com - 1] = name;
}

DeviceCheck check_device(const char*) { return DeviceCheck::serial; }

// As the real face shows a path: shortened from the left.
void com_device_name(int com, int width, char* out, size_t size) {
  std::string path = com >= 1 && com <= COM_PORTS ? world().com_devices[com - 1] : "";
  size_t room = width > 0 ? static_cast<size_t>(width) : 0;
  // The dots take three of the cells: at width 8, /dev/ttyS0 becomes ...ttyS0. A path too long for
  // a width of 3 or less gives an empty name.
  if (path.size() > room) path = room > 3 ? "..." + path.substr(path.size() - (room - 3)) : "";
  std::snprintf(out, size, "%s", path.c_str());
}

void list_ports() {}
// The set wall time plus all virtual time since zero, so it moves with the clock while wall_time()
// stands still until the test sets it.
int64_t wall_time_ms() { return static_cast<int64_t>(world().wall) * 1000 + world().us / 1000; }

int file_open_append(const char* path, const char** why) {
  World& w = world();
  auto refused = w.refused.find(path);
  if (refused != w.refused.end()) {
    *why = refused->second.c_str();
    return -1;
  }
  w.files[path];  // made when missing
  w.handles.push_back(path);
  return static_cast<int>(w.handles.size()) - 1;
}

// The data begins with head_size bytes of heading that only an empty file receives: of 50 bytes
// with a 10-byte head, an empty file gets 50 and any other 40. Writing to a removed file succeeds
// and is counted, but stores nothing.
bool file_append(int handle, const char* data, int size, int head_size, const char** why) {
  World& w = world();
  if (!w.write_failure.empty()) {
    *why = w.write_failure.c_str();
    return false;
  }
  const std::string& path = w.handles.at(static_cast<size_t>(handle));
  if (!path.empty()) {
    std::string& text = w.files[path];
    int skip = text.empty() ? 0 : head_size;
    text.append(data + skip, static_cast<size_t>(size - skip));
  }
  ++w.appends;
  return true;
}

bool file_moved(int handle, const char* path) {
  const std::string& open_path = world().handles.at(static_cast<size_t>(handle));
  return open_path.empty() || open_path != path;
}

void file_close(int) {}

bool file_exists(const char* path) {
  // A refused path counts as existing, like a file that is there but cannot be opened.
  return world().files.count(path) > 0 || world().refused.count(path) > 0;
}

int file_open_read(const char* path, int64_t* size, const char** why) {
  World& w = world();
  auto refused = w.refused.find(path);
  auto file = w.files.find(path);
  // A refusal goes before the file's presence. Unlike file_open_append, a missing file is an error
  // here and is not created.
  if (refused != w.refused.end() || file == w.files.end()) {
    *why = refused != w.refused.end() ? refused->second.c_str() : "No such file or directory";
    return -1;
  }
  *size = static_cast<int64_t>(file->second.size());
  w.handles.push_back(path);
  return static_cast<int>(w.handles.size()) - 1;
}

bool file_read(int handle, char* data, int64_t size, const char** why) {
  const std::string text = fake::file_text(world().handles.at(static_cast<size_t>(handle)));
  // The read takes the whole file, so size must be the one file_open_read gave. A change of length
  // in between fails; new text of equal length is read as it now stands.
  if (static_cast<int64_t>(text.size()) != size) {
    *why = "the file changed while it was read";
    return false;
  }
  text.copy(data, text.size());
  return true;
}

// A write failure stands for a full disk or a read-only folder alike: the
// old file stays.
bool file_replace(const char* path, const char* data, int64_t size, const char** why) {
  World& w = world();
  if (!w.write_failure.empty()) {
    *why = w.write_failure.c_str();
    return false;
  }
  // Handles refer to the file by path, so one already open on it works on the new text from here
  // on.
  w.files[path].assign(data, static_cast<size_t>(size));
  ++w.replacements;
  return true;
}

void bell() { ++world().bells; }

TerminalGlyphs terminal_glyphs() { return world().glyphs; }

void error_line(const char* head, const char* text) {
  world().error_lines.push_back(std::string(head) + text);
}
void error_lines_flush() {}

// The path serves only to look up a refusal; trace lines go to memory, and those from an earlier
// opening are kept.
bool trace_open(const char* path, bool, const char** why) {
  World& w = world();
  auto refused = w.refused.find(path);
  if (refused != w.refused.end()) {
    *why = refused->second.c_str();
    return false;
  }
  w.trace_open = true;
  return true;
}

void trace_line(const char* text) {
  // Lines that come before a successful trace_open() are dropped, not held back.
  if (world().trace_open) world().trace_lines.emplace_back(text);
}

void trace_flush() {}

int64_t monotonic_us() { return world().us; }

void platform_prepare() {}
void platform_start() {}
void platform_stop() {}
void platform_start_headless() {}
bool platform_stop_requested() { return false; }  // no signals here
void platform_at_quit(void (*hook)()) { world().at_quit = hook; }

}  // namespace qvx
