/* quorvix-min-worker: the least a program can do to poll the receiver, as
 * the benchmark's yardstick. It sends the requests of one polling pass over
 * and over, one write() per request, and waits for each reply in poll():
 * the line discipline's VMIN makes poll() return only once that many bytes
 * are in, so a reply costs two returns to user space, for its first six
 * bytes (as long as a refusal, FE FE E0 80 FA FD) and then the rest. (The
 * kernel still wakes the task inside poll() for each byte a pseudo-terminal
 * delivers; those count as context switches.) No screen, no keyboard, no
 * decoding. Plain C and nothing shared with the control program, like the
 * simulator, so that it stays the floor whatever the program becomes.
 *
 *   quorvix-min-worker DEVICE closed|open|scan|search
 *
 * closed: status, frequency, volume, squelch; open adds signal strength,
 * CTCSS, DCS and a DTMF digit, the reads of a pass with the squelch open;
 * scan: a tune and a status read for each of SCAN_CHANNELS frequencies in
 * turn, the exchanges of a scan of a quiet channel list; search: the
 * identity query alone, a receiver that does not answer waited for to the
 * end of each window, the least a searcher can do. Runs until killed. */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

enum { SHORTEST_REPLY = 6, REPLY_TIMEOUT_MS = 200 };

struct request {
  unsigned char bytes[11];
  int len;
  int reply_len; /* wire bytes of the data reply, preamble and FD included */
};

#define REQ(...) {__VA_ARGS__}, sizeof((unsigned char[]){__VA_ARGS__})

static const struct request PASS[] = {
    {REQ(0xFE, 0xFE, 0x80, 0xE0, 0x7F, 0x05, 0xFD), 11}, /* status */
    {REQ(0xFE, 0xFE, 0x80, 0xE0, 0x03, 0xFD), 11},       /* frequency */
    {REQ(0xFE, 0xFE, 0x80, 0xE0, 0x7F, 0x14, 0xFD), 8},  /* volume */
    {REQ(0xFE, 0xFE, 0x80, 0xE0, 0x7F, 0x16, 0xFD), 8},  /* squelch */
    /* with the squelch open */
    {REQ(0xFE, 0xFE, 0x80, 0xE0, 0x15, 0x02, 0xFD), 9}, /* signal strength */
    {REQ(0xFE, 0xFE, 0x80, 0xE0, 0x7F, 0x06, 0xFD), 9}, /* CTCSS */
    {REQ(0xFE, 0xFE, 0x80, 0xE0, 0x7F, 0x07, 0xFD), 9}, /* DCS */
    {REQ(0xFE, 0xFE, 0x80, 0xE0, 0x7F, 0x08, 0xFD), 8}, /* DTMF digit */
};
enum { CLOSED_REQUESTS = 4, OPEN_REQUESTS = 8 };
/* Address, command and five data bytes: the unit's model and firmware. */
static const struct request IDENTITY = {REQ(0xFE, 0xFE, 0x80, 0xE0, 0x7F, 0x09, 0xFD), 12};

/* The scan's channels: 146.0000 MHz on, 12.5 kHz apart, as the
 * benchmark's quiet list has them. */
enum { SCAN_CHANNELS = 200, SCAN_FIRST_HZ = 146000000, SCAN_STEP_HZ = 12500 };

/* A tune to `hz`: five packed-decimal bytes, the lowest digits first. */
static struct request tune_request(long hz) {
  struct request q = {{0xFE, 0xFE, 0x80, 0xE0, 0x05}, 11, SHORTEST_REPLY};
  for (int i = 5; i < 10; ++i, hz /= 100) q.bytes[i] = (unsigned char)((hz % 100 / 10) << 4 | hz % 10);
  q.bytes[10] = 0xFD;
  return q;
}

static struct termios line;
static int vmin = -1;

static int set_vmin(int fd, int n) {
  if (n == vmin) return 0;
  line.c_cc[VMIN] = (cc_t)n;
  line.c_cc[VTIME] = 0;
  /* TCSETS itself: tcsetattr() reads the settings back before and after. */
  if (ioctl(fd, TCSETS, &line) != 0) return -1;
  vmin = n;
  return 0;
}

/* Waits for `n` bytes and reads them; 0 on time-out. */
static int read_n(int fd, unsigned char* buf, int n) {
  struct pollfd p = {fd, POLLIN, 0};
  if (set_vmin(fd, n) != 0) return -1;
  int r = poll(&p, 1, REPLY_TIMEOUT_MS);
  if (r <= 0) return r;
  return (int)read(fd, buf, (size_t)n);
}

/* One exchange; a reply cut short or lost is dropped with whatever is left
 * of it, and the pass goes on. */
static void exchange(int fd, const struct request* q) {
  unsigned char buf[32];
  if (write(fd, q->bytes, (size_t)q->len) != q->len) return;
  int got = read_n(fd, buf, SHORTEST_REPLY);
  if (got <= 0 || buf[got - 1] == 0xFD) return;
  if (read_n(fd, buf + got, q->reply_len - got) <= 0) tcflush(fd, TCIFLUSH);
}

/* As the control program opens its device: for itself alone (flock keeps
 * out those that ask, TIOCEXCL those that do not, root excepted), so that no
 * other process joins a measured line, and with whatever the line held
 * before thrown away. */
static int open_line(const char* path) {
  int fd = open(path, O_RDWR | O_NOCTTY);
  if (fd < 0 || tcgetattr(fd, &line) != 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) errno = EBUSY;
    return -1;
  }
  if (ioctl(fd, TIOCEXCL) != 0) return -1;
  cfmakeraw(&line);
  line.c_cflag |= CLOCAL | CREAD;
  cfsetispeed(&line, B9600);
  cfsetospeed(&line, B9600);
  if (tcsetattr(fd, TCSANOW, &line) != 0) return -1;
  tcflush(fd, TCIFLUSH);
  return fd;
}

/* The tunes are made once, before the loop, as the program holds its
 * list in memory. */
static void scan(int fd) {
  static struct request tunes[SCAN_CHANNELS];
  for (int i = 0; i < SCAN_CHANNELS; ++i) tunes[i] = tune_request(SCAN_FIRST_HZ + (long)i * SCAN_STEP_HZ);
  for (;;)
    for (int i = 0; i < SCAN_CHANNELS; ++i) {
      exchange(fd, &tunes[i]);
      exchange(fd, &PASS[0]);
    }
}

int main(int argc, char** argv) {
  int scanning = argc == 3 && strcmp(argv[2], "scan") == 0;
  int search = argc == 3 && strcmp(argv[2], "search") == 0;
  int count = argc == 3 && strcmp(argv[2], "closed") == 0 ? CLOSED_REQUESTS
              : argc == 3 && strcmp(argv[2], "open") == 0 ? OPEN_REQUESTS
              : search                                    ? 1
                                                          : 0;
  if (!count && !scanning) {
    fputs("Usage: quorvix-min-worker DEVICE closed|open|scan|search\n", stderr);
    return 2;
  }
  /* The benchmark's strace is no ancestor; let it attach under Yama. */
  prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  int fd = open_line(argv[1]);
  if (fd < 0) {
    fprintf(stderr, "quorvix-min-worker: %s: %s\n", argv[1], strerror(errno));
    return 1;
  }
  if (scanning) scan(fd);
  for (;;)
    for (int i = 0; i < count; ++i) exchange(fd, search ? &IDENTITY : &PASS[i]);
}
