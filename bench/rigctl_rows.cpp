#include "bench/rigctl_rows.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>

#include "bench/polling.h"
#include "bench/processes.h"
#include "bench/relay.h"
#include "bench/rig_client.h"
#include "bench/table.h"

namespace qvx::bench {
namespace {

constexpr double PIPELINE_S = 3.0;
constexpr int PIPELINE_WINDOW = 100;  // lines sent ahead of their answers
constexpr int POLL_LINES = 100;
constexpr double POLL_LINE_GOAL_MS = 2;
constexpr int SETS = 40;
constexpr double FLOOR_RATIO_GOAL = 1.2;
constexpr int POLLING_CLIENTS = 100;
constexpr e2e::milliseconds NET_TIMEOUT{2000};

std::string listen_at(int port) { return "--rigctld=127.0.0.1:" + std::to_string(port); }

std::string on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t at = 0; at <= dirs.size();) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(at, end - at) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return "";
}

// rigctld -m 1 on a free loopback port, stopped by its PID.
class Rigctld {
 public:
  explicit Rigctld(const std::string& path) {
    for (int attempt = 0; attempt < 3 && port_ == 0; ++attempt) {
      int port = e2e::free_port();
      std::fflush(stdout);  // the child must not write the parent's buffered lines again
      pid_ = fork();
      if (pid_ == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        std::string p = std::to_string(port);
        execl(path.c_str(), "rigctld", "-m", "1", "-T", "127.0.0.1", "-t", p.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
      }
      for (int i = 0; i < 100 && port_ == 0; ++i) {
        sleep_s(0.05);
        try {
          // Kept open: rigctld 4.5.4 may cut a connection opened right
          // after another one closed.
          probe_ = std::make_unique<e2e::NetClient>("127.0.0.1", port);
          if (probe_->send("\\chk_vfo\n") && probe_->line(NET_TIMEOUT)) port_ = port;
        } catch (const std::exception&) {
        }
      }
      if (port_ == 0) stop();
    }
    if (port_ == 0) throw std::runtime_error("rigctld never answered");
  }
  ~Rigctld() { stop(); }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }

 private:
  void stop() {
    probe_.reset();
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  pid_t pid_ = -1;
  int port_ = 0;
  std::unique_ptr<e2e::NetClient> probe_;
};

// A client that keeps PIPELINE_WINDOW `f` lines ahead of their answers for
// PIPELINE_S seconds: the answers a second.
double pipelined_f(int port) {
  e2e::NetClient c("127.0.0.1", port);
  double start = now_s(), end = start + PIPELINE_S;
  long sent = 0, answered = 0;
  std::string window;
  for (int i = 0; i < PIPELINE_WINDOW; ++i) window += "f\n";
  if (!c.send(window)) return 0;
  sent = PIPELINE_WINDOW;
  while (now_s() < end) {
    if (!c.line(NET_TIMEOUT)) break;
    ++answered;
    if (!c.send("f\n")) break;
    ++sent;
  }
  double elapsed = now_s() - start;
  for (; answered < sent && c.line(NET_TIMEOUT); ++answered) {
  }
  return static_cast<double>(answered) / elapsed;
}

// Both servers at once, so that both share the machine as it is.
void pipelined_rows(int ours, int rigctld, std::vector<NetRow>& rows) {
  double mine = 0, theirs = 0;
  std::thread t([&] { theirs = rigctld ? pipelined_f(rigctld) : 0; });
  mine = pipelined_f(ours);
  t.join();
  std::printf("  %-15s pipelined f: %.0f answers/s here, %.0f from rigctld -m 1\n", "rigctld rows", mine,
              theirs);
  rows.push_back({"pipelined f answers a second", mine, "/s", NAN, 0});
  if (!rigctld) return;
  rows.push_back({"  rigctld -m 1 beside it", theirs, "/s", NAN, 0});
  rows.push_back({"pipelined f: rigctld's rate/this server's", theirs / mine, "", 1.0, 2});
}

// CQRLOG's poll, sent at random moments: from its line to the last of its
// ten answer lines (three records and a report for the mode, two and a
// report for the frequency and for the VFO).
Latency poll_line(int port, double pass_s, std::mt19937& rng) {
  e2e::NetClient c("127.0.0.1", port);
  std::uniform_real_distribution<double> pause(0.3 * pass_s, 1.3 * pass_s);
  Latency lat;
  for (int i = 0; i < POLL_LINES; ++i) {
    sleep_s(pause(rng));
    double sent = now_s();
    bool whole = c.send("+f +m +v\n");
    for (int k = 0; whole && k < 10; ++k) whole = c.line(NET_TIMEOUT).has_value();
    if (whole) {
      lat.ms.push_back((now_s() - sent) * 1e3);
    } else {
      ++lat.lost;
      lat.ms.push_back(INFINITY);
    }
  }
  return lat;
}

// The set-frequency request 80 E0 05 and the frequency, five BCD bytes.
bool is_set_frequency(const Relay::Frame& f, long hz) {
  if (f.body.size() != 9 || f.body[0] != 0x80 || f.body[1] != 0xE0 || f.body[2] != 0x05) return false;
  for (size_t i = 3; i < 8; ++i, hz /= 100)
    if (f.body[i] != ((hz % 100 / 10) << 4 | hz % 10)) return false;
  return true;
}

double wire_s(const Relay::Frame& f) { return static_cast<double>(f.body.size() + 2) * BYTE_TIME_S; }

struct SetTiming {
  Latency to_frame;  // F sent to its frame's last byte on the line (its write, then its line time)
  Latency floor;     // the exchange in progress ending, then the frame
  Latency ratio;     // each F's time over its floor, as a fraction (in "ms" for the quantiles)
};

// Each F's floor: it cannot go out before the reply in progress when it
// was sent has ended (or the request on its way has had its reply), and
// its frame takes its own line time. The replies' times are the line's
// (the simulator paces them); the program's requests go out in one write.
SetTiming set_to_frame(e2e::NetClient& client, Relay& relay, double pass_s, std::mt19937& rng) {
  std::uniform_real_distribution<double> pause(0.3 * pass_s, 2.3 * pass_s);
  SetTiming t;
  for (int i = 0; i < SETS; ++i) {
    long hz = i % 2 ? 146545000 : 146535000;
    sleep_s(pause(rng));
    size_t frames_from = relay.frame_count(), replies_from = relay.reply_count();
    double sent = now_s();
    const Relay::Frame* set = nullptr;
    std::vector<Relay::Frame> frames;
    if (client.send("F " + std::to_string(hz) + "\n") && client.line(NET_TIMEOUT)) {
      frames = relay.frames_since(frames_from);
      for (const Relay::Frame& f : frames)
        if (is_set_frequency(f, hz)) set = &f;
    }
    if (!set) {
      ++t.to_frame.lost;
      continue;
    }
    double free_at = sent;
    for (const Relay::Frame& r : relay.replies_since(replies_from > 0 ? replies_from - 1 : 0))
      if (r.last_byte_s >= sent && r.last_byte_s <= set->first_byte_s) {
        free_at = r.last_byte_s;
        break;
      }
    // The program writes a request at once and the line carries it at
    // 9600 baud: both times end when its last byte is on the line.
    double took = set->first_byte_s - sent + wire_s(*set), floor = free_at - sent + wire_s(*set);
    t.to_frame.ms.push_back(took * 1e3);
    t.floor.ms.push_back(floor * 1e3);
    t.ratio.ms.push_back(took / floor);
  }
  return t;
}

void set_rows(const NetSetup& s, std::vector<NetRow>& rows) {
  const std::string ta = std::to_string(s.turnaround_ms);
  Simulator sim(s.simulator, {"--turnaround", ta});
  Relay relay(sim.pty());
  int port = e2e::free_port();
  std::vector<std::string> args = s.program_args;
  args.push_back(listen_at(port));
  Program prog(s.program, {{"QUORVIX_COM1", relay.path()}}, args);
  reach_control_panel(prog, sim);
  sim.set("squelch closed");
  sleep_s(1.0);
  std::unique_ptr<e2e::NetClient> client = connect_rigctld(port, 5);
  std::mt19937 rng(s.seed);
  SetTiming t = set_to_frame(*client, relay, s.pass_s, rng);
  Latency poll = poll_line(port, s.pass_s, rng);
  std::printf("  %-15s %zu F timed (%d lost), %zu +f +m +v lines (%d lost)\n", "rigctld rows",
              t.to_frame.ms.size(), t.to_frame.lost, poll.ms.size(), poll.lost);
  rows.push_back({"rigctld F to its frame's end, 95th pct.", t.to_frame.p95(), "ms", NAN, 1});
  rows.push_back({"  its floor (exchange in progress, frame), 95th", t.floor.p95(), "ms", NAN, 1});
  rows.push_back({"rigctld F to its frame/its floor, 95th pct.", t.ratio.p95(), "", FLOOR_RATIO_GOAL, 2});
  rows.push_back({"rigctld +f +m +v line, median", poll.median(), "ms", NAN, 2});
  rows.push_back({"rigctld +f +m +v line, 95th percentile", poll.p95(), "ms", POLL_LINE_GOAL_MS, 2});
}

// A hundred clients on each server, polling as a logger and a meter would;
// the program headless, so that its CPU is the server's and the polling's
// as rigctld's is the server's alone.
void polling_rows(const NetSetup& s, const std::string& rigctld_path, std::vector<NetRow>& rows) {
  const double turnaround_s = s.turnaround_ms / 1000;
  char dir[] = "/tmp/quorvix-bench-rows.XXXXXX";
  if (!mkdtemp(dir)) throw std::runtime_error("cannot make a temporary directory");
  const std::string trace = std::string(dir) + "/trace.txt";
  {
    Simulator sim(s.simulator, {"--turnaround", std::to_string(s.turnaround_ms), "--trace", trace});
    int port = e2e::free_port();
    std::vector<std::string> args = s.program_args;
    for (const std::string& a :
         {std::string("--headless"), listen_at(port), std::string("--device"), sim.pty()})
      args.push_back(a);
    Program prog(s.program, {}, args);
    sim.set("squelch closed");
    std::unique_ptr<Rigctld> rigctld;
    if (!rigctld_path.empty()) rigctld = std::make_unique<Rigctld>(rigctld_path);
    connect_rigctld(port, 5);
    std::vector<std::unique_ptr<RigPoller>> pollers;
    for (int i = 0; i < POLLING_CLIENTS; ++i) {
      pollers.push_back(std::make_unique<RigPoller>(port));
      if (rigctld) pollers.push_back(std::make_unique<RigPoller>(rigctld->port()));
    }
    sleep_s(1.0);
    double theirs_cpu = rigctld ? cpu_seconds(rigctld->pid()) : 0, t0 = now_s();
    Polling polled = measure_polling(prog, sim, nullptr, trace, s.passes, turnaround_s);
    double theirs = rigctld ? (cpu_seconds(rigctld->pid()) - theirs_cpu) / (now_s() - t0) : NAN;
    long failed = 0;
    for (auto& p : pollers) failed += p->failed();
    std::printf("  %-15s %d clients on each server, %ld polls failed\n", "rigctld rows", POLLING_CLIENTS,
                failed);
    rows.push_back(
        {"line efficiency, 100 clients polling", polled.passes.efficiency(), "", EFFICIENCY_GOAL, 3});
    rows.push_back({"CPU, 100 clients polling (headless)", polled.window.cpu_per_s, "s/s", NAN, 4});
    if (rigctld) {
      rows.push_back({"  rigctld -m 1, the same 100 clients", theirs, "s/s", NAN, 4});
      rows.push_back(
          {"CPU with 100 clients: this/rigctld -m 1", polled.window.cpu_per_s / theirs, "", 1.0, 2});
    }
  }
  std::remove(trace.c_str());
  rmdir(dir);
}

}  // namespace

std::vector<NetRow> measure_rigctl_rows(const NetSetup& s) {
  std::printf("run 3b: the network server beside rigctld -m 1 ...\n");
  std::fflush(stdout);
  std::vector<NetRow> rows;
  std::string rigctld = on_path("rigctld");
  if (rigctld.empty()) std::printf("  rigctld is not installed: this server's figures alone\n");
  {
    Simulator sim(s.simulator, {"--turnaround", std::to_string(s.turnaround_ms)});
    int port = e2e::free_port();
    std::vector<std::string> args = s.program_args;
    args.push_back(listen_at(port));
    Program prog(s.program, {{"QUORVIX_COM1", sim.pty()}}, args);
    reach_control_panel(prog, sim);
    sim.set("squelch closed");
    sleep_s(1.0);
    std::unique_ptr<Rigctld> daemon;
    if (!rigctld.empty()) daemon = std::make_unique<Rigctld>(rigctld);
    pipelined_rows(port, daemon ? daemon->port() : 0, rows);
  }
  set_rows(s, rows);
  polling_rows(s, rigctld, rows);
  return rows;
}

}  // namespace qvx::bench
