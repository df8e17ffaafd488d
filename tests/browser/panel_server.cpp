// The web panel served with a scripted receiver, for the browser test: the
// real page, the real server (libwebsockets in the same wait the serial
// line uses: web_poll_fds, one ppoll(), web_poll_done) and the web part's
// core, with a state this program plays instead of a receiver's.
//
//   qvx_web_panel_server [--password-file FILE] [--cert FILE --key FILE]
//
// Prints "listening PORT" once it listens on 127.0.0.1 (a free port).
// Lines on standard input play the panel: "hz N" tunes to N hertz (a
// change made at the panel's keys), "quit" ends it. Every 100 ms is a
// polling pass: the state is published, then the page's changes asked
// since the last pass run, in order, as the change queue runs them. A
// tune is checked with the frequency editor's own check and answered with
// its words when refused; each change is said on standard output ("tuned
// 146520000", "refused <why>", "done <command>").
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/control.h"
#include "platform/platform.h"
#include "platform/real/real.h"
#include "web/page_assets.h"
#include "web/panel.h"
#include "web/state.h"

namespace {

using namespace qvx;

web::PanelState state{};
bool quit = false;
char input[256];
int input_length = 0;

void say(const char* format, const char* text) {
  std::printf(format, text);
  std::fflush(stdout);
}

const char* perform(const web::Command& c) {
  if (c.action == web::Action::tune) {
    if (const char* why = frequency_refusal(c.value)) {
      say("refused %s\n", why);
      return why;
    }
    state.hz = static_cast<int32_t>(c.value);
    std::printf("tuned %lld\n", static_cast<long long>(c.value));
    std::fflush(stdout);
    return nullptr;
  }
  if (c.action == web::Action::mode) state.mode = static_cast<int>(c.value);
  if (c.action == web::Action::relay) state.relay = c.value != 0;
  say("done %s\n", web::action_name(c.action));
  return nullptr;
}

// The changes asked and not yet run, by ticket, in the order asked.
struct Asked {
  int ticket;
  web::Command change;
};
Asked asked[web::WEB_PENDING_CHANGES];
int asked_count = 0;

const char* ask(const web::Command& c, int ticket) {
  asked[asked_count++] = {ticket, c};
  return nullptr;
}

bool cancel(int ticket) {
  for (int i = 0; i < asked_count; ++i)
    if (asked[i].ticket == ticket) {
      std::memmove(asked + i, asked + i + 1, sizeof asked[0] * static_cast<size_t>(asked_count - i - 1));
      --asked_count;
      return true;
    }
  return false;
}

void run_asked() {
  for (int i = 0; i < asked_count; ++i) web::panel_change_done(asked[i].ticket, perform(asked[i].change));
  asked_count = 0;
}

int channel_count() { return 3; }
bool channel_row(int i, web::ChannelRow& row) {
  static const char* names[] = {"Calling", "Repeater North", "Weather"};
  static const int32_t hz[] = {146520000, 145500000, 162550000};
  if (i < 0 || i >= 3) return false;
  row = {i + 1, hz[i], i == 2 ? MODE_WFM : MODE_NFM, "", false};
  std::snprintf(row.name, sizeof row.name, "%s", names[i]);
  return true;
}

// What the panel would show of a lively evening: a transmission open on
// a repeater, the log's last, the band scope's sweep and the hits.
void play_the_rest() {
  state.squelch_open = true;
  state.has_signal = true;
  state.signal_dbm = -72;
  std::snprintf(state.ctcss, sizeof state.ctcss, "100.0");
  std::snprintf(state.dtmf, sizeof state.dtmf, "911");
  state.program_scan = web::ProgramScan::scan;
  state.channel = 2;
  std::snprintf(state.channel_name, sizeof state.channel_name, "Repeater North");
  state.transmission_count = 1;
  state.transmissions[0] = {1767225600000, 145500000, MODE_NFM, 12300, true, -70, "100.0", "", "", "911"};
  state.sweep.running = true;
  state.sweep.low_hz = 144000000;
  state.sweep.step_hz = 25000;
  state.sweep.points = 160;
  for (int i = 0; i < state.sweep.points; ++i)
    state.sweep.level_tenths[i] = static_cast<int16_t>(i == 60    ? -700
                                                       : i == 120 ? -820
                                                                  : -1150 - (i * 37) % 60);
  state.hit_count = 1;
  state.hits[0] = {145500000, "Repeater North", 4, 41000, 1767225612300, true, -68};
}

void take_line(const char* line) {
  if (std::strncmp(line, "hz ", 3) == 0) state.hz = static_cast<int32_t>(std::atol(line + 3));
  if (std::strcmp(line, "quit") == 0) quit = true;
}

void read_input() {
  ssize_t n = read(0, input + input_length, sizeof input - 1 - static_cast<size_t>(input_length));
  if (n <= 0) {
    quit = true;  // the test has gone
    return;
  }
  input_length += static_cast<int>(n);
  for (char* end; (end = static_cast<char*>(std::memchr(input, '\n', static_cast<size_t>(input_length))));) {
    *end = '\0';
    take_line(input);
    int used = static_cast<int>(end - input) + 1;
    std::memmove(input, end + 1, static_cast<size_t>(input_length - used));
    input_length -= used;
  }
}

// One wait as the serial line's: standard input and the server's sockets,
// until the next pass is due or lws's next timer.
void wait_until(int64_t due_us) {
  pollfd fds[1 + real::WEB_POLL_FDS];
  fds[0] = {0, POLLIN, 0};
  int64_t wake = due_us;
  int n = real::web_poll_fds(fds + 1, real::WEB_POLL_FDS, wake);
  int64_t left = wake - real::mono_us();
  if (left < 0) left = 0;
  timespec ts{static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
  if (ppoll(fds, static_cast<nfds_t>(n + 1), &ts, nullptr) <= 0) return;
  if (fds[0].revents) read_input();
  real::web_poll_done(fds + 1, n);
}

bool options(int argc, char** argv, WebPassword& password, const char*& cert, const char*& key) {
  for (int i = 1; i + 1 < argc; i += 2) {
    char why[200];
    if (std::strcmp(argv[i], "--password-file") == 0) {
      if (!web_read_password(argv[i + 1], password, why, sizeof why)) {
        std::fprintf(stderr, "qvx_web_panel_server: %s: %s\n", argv[i + 1], why);
        return false;
      }
    } else if (std::strcmp(argv[i], "--cert") == 0) {
      cert = argv[i + 1];
    } else if (std::strcmp(argv[i], "--key") == 0) {
      key = argv[i + 1];
    } else {
      std::fprintf(stderr, "qvx_web_panel_server: unknown option %s\n", argv[i]);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  static WebPassword password{};
  const char* cert = nullptr;
  const char* key = nullptr;
  if (!options(argc, argv, password, cert, key)) return 2;
  char why[200];
  int port = web_listen({"127.0.0.1", 0, cert, key, password.set ? &password : nullptr, web::page_assets(),
                         web::page_asset_count()},
                        why, sizeof why);
  if (port < 0) {
    std::fprintf(stderr, "qvx_web_panel_server: %s\n", why);
    return 1;
  }
  state.link = web::Link::connected;
  state.hz = 145500000;
  state.mode = MODE_NFM;
  state.volume = 40;
  state.squelch = 20;
  state.kt418 = false;
  std::snprintf(state.firmware, sizeof state.firmware, "2.4");
  play_the_rest();
  web::panel_start({ask, cancel, channel_count, channel_row});
  std::printf("listening %d\n", port);
  std::fflush(stdout);
  int64_t next_pass = real::mono_us();
  while (!quit) {
    web::panel_turn();
    if (real::mono_us() >= next_pass) {
      web::panel_publish(state);
      run_asked();
      next_pass = real::mono_us() + 100000;
    }
    wait_until(next_pass);
  }
  web::panel_stop();
  web_stop();
  return 0;
}
