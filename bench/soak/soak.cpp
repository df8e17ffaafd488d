// quorvix-soak: a long run of the program in a pseudo-terminal against a
// lively simulated receiver, with a line or receiver fault injected every
// few seconds. After each fault the panel must come back within a deadline;
// the program must never end on its own. While the panel shows, its
// frequency, mode, volume and squelch are compared with the simulator's
// own state over and over: none may show a value the receiver does not
// hold (but while invalid data are injected, which the readers show as
// they come). At the end it prints what the program cost (resident size,
// processor share) and how the faults went.
//
//   quorvix-soak [--minutes M] [--seed N] [--recover-seconds S]
//
// Exit status: 0 when the program ran to the end and left cleanly; 1 when
// it ended early (a crash); 2 when it did not come back to the panel, or
// did not take a key, within the deadline (a hang) or broke its frame; 3
// when the panel showed a value the receiver did not hold.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/frame_checks.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/simulator.h"

namespace {

using e2e::Clock;
using e2e::milliseconds;
using std::chrono::duration;
using std::chrono::seconds;

constexpr std::string_view BANNER = "Unable to Communicate With Quorvix";

struct Options {
  double minutes = 30;
  unsigned seed = 1;
  int recover_s = 10;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "quorvix-soak: %s wants a value\n", a.c_str());
        std::exit(64);
      }
      return argv[++i];
    };
    if (a == "--minutes")
      o.minutes = std::atof(value().c_str());
    else if (a == "--seed")
      o.seed = static_cast<unsigned>(std::strtoul(value().c_str(), nullptr, 10));
    else if (a == "--recover-seconds")
      o.recover_s = std::atoi(value().c_str());
    else {
      std::fprintf(stderr, "usage: quorvix-soak [--minutes M] [--seed N] [--recover-seconds S]\n");
      std::exit(64);
    }
  }
  if (!(o.minutes > 0) || o.recover_s <= 0) {
    std::fprintf(stderr, "quorvix-soak: minutes and recover-seconds must be positive\n");
    std::exit(64);
  }
  return o;
}

// What /proc says of the program.
struct Usage {
  long rss_kb = -1, hwm_kb = -1;
  double cpu_s = 0;  // user + system
};

Usage usage_of(pid_t pid) {
  Usage u;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) u.rss_kb = std::atol(line.c_str() + 6);
    if (line.rfind("VmHWM:", 0) == 0) u.hwm_kb = std::atol(line.c_str() + 6);
  }
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = all.rfind(')');  // the command name may hold blanks
  if (close != std::string::npos) {
    std::istringstream rest(all.substr(close + 2));
    std::vector<std::string> f;
    for (std::string w; rest >> w;) f.push_back(w);
    // Fields 14 and 15 of the file: the 12th and 13th after the name.
    if (f.size() > 12)
      u.cpu_s = static_cast<double>(std::atoll(f[11].c_str()) + std::atoll(f[12].c_str())) /
                static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  return u;
}

// A fault: control lines that start it, how long it lasts, lines that end it.
struct Fault {
  std::string kind;
  std::vector<std::string> on;
  double hold_s;
  std::vector<std::string> off;
  bool values_hold = true;  // the panel keeps the receiver's values meanwhile
};

// The panel's texts for the receiver's state line ("state frequency=HZ
// mode=NFM volume=N squelch=N"), in the panel's own form: " 146.5200 MHz",
// "Narrow FM", "25", "10". Empty when the line is not a state line.
struct Values {
  std::string frequency, mode, volume, squelch;
  bool operator==(const Values&) const = default;
};

std::string word_after(const std::string& line, const std::string& key) {
  size_t at = line.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  return line.substr(at, line.find(' ', at) - at);
}

std::string two_digits(const std::string& n) { return n.size() == 1 ? "0" + n : n; }

Values values_of_state(const std::string& line) {
  Values v;
  std::string hz = word_after(line, "frequency=");
  if (hz.empty() || hz.size() > 10) return v;
  std::string d = std::string(10 - hz.size(), '0') + hz;
  v.frequency = d.substr(0, 4) + "." + d.substr(4, 4) + " MHz";
  if (v.frequency[0] == '0') {
    v.frequency[0] = ' ';
    if (v.frequency[1] == '0') v.frequency[1] = ' ';
  }
  std::string mode = word_after(line, "mode=");
  v.mode = mode == "NFM" ? "Narrow FM" : mode == "WFM" ? "Wide FM  " : mode == "AM" ? "   AM    " : mode;
  v.volume = two_digits(word_after(line, "volume="));
  v.squelch = two_digits(word_after(line, "squelch="));
  return v;
}

std::string describe(const Values& v) {
  return "frequency \"" + v.frequency + "\" mode \"" + v.mode + "\" volume \"" + v.volume + "\" squelch \"" +
         v.squelch + "\"";
}

class Soak {
 public:
  explicit Soak(const Options& o) : opt_(o), rng_(o.seed) {}

  int run() {
    // A receiver that takes 10 ms to answer leaves the noise room on the
    // line between a request and its reply.
    link_ = "/tmp/qvx-soak-link-" + std::to_string(getpid());
    sim_ = std::make_unique<e2e::Simulator>(std::vector<std::string>{
        "--scenario", "lively", "--seed", std::to_string(opt_.seed), "--turnaround", "10", "--link", link_});
    t_ = std::make_unique<e2e::Terminal>(std::vector<std::string>{QVX_PROGRAM},
                                         e2e::Env{{"QUORVIX_COM1", link_}});
    if (!t_->wait_text(22, 19, "Press any key to continue...")) return stop_with(2, "no title screen");
    t_->send(" ");
    if (!t_->wait_text(22, 19, "Enter Selection...")) return stop_with(2, "no port dialog");
    t_->send("1");
    if (!t_->wait_for([&] { return panel(); }, seconds(opt_.recover_s)))
      return stop_with(2, "no panel at start");

    start_ = Clock::now();
    start_usage_ = usage_of(t_->pid());
    const auto end = start_ + ms(opt_.minutes * 60);
    next_progress_ = start_ + seconds(60);
    std::printf("soak: %.1f min, seed %u, program pid %d, line %s\n", opt_.minutes, opt_.seed, t_->pid(),
                link_.c_str());
    std::fflush(stdout);

    while (Clock::now() < end) {
      if (!pause_for(uniform(2.0, 4.0))) return crashed();
      Fault f = pick();
      int verdict = inject(f);
      if (verdict) return verdict;
      if (!check_key()) return stop_with(2, "a mode key was not taken");
      last_usage_ = usage_of(t_->pid());
      progress(false);
    }
    return finish();
  }

 private:
  // ---- what the operator sees ----
  bool banner() { return t_->text_is(24, 12, BANNER); }
  bool panel() { return t_->text_is(3, 5, "Controls") && t_->text_is(18, 13, "MHz") && !banner(); }

  // Pumps the program's output for `s` seconds; false if it ended.
  bool pause_for(double s) {
    auto until = Clock::now() + ms(s);
    t_->wait_for(
        [&] {
          if (banner()) banner_seen_ = true;
          compare_values();
          return Clock::now() >= until;
        },
        ms(s + 1));
    return t_->running();
  }

  // ---- the panel's values against the receiver's ----
  Values shown() {
    return {t_->text(8, 13, 13), t_->text(29, 13, 9), t_->text(26, 16, 2), t_->text(37, 16, 2)};
  }

  // A few times a second while the values are to be trusted: the panel
  // drawn, no banner, no invalid data on the way, and a polling pass since
  // whatever changed them. A blank field is no value; it is not compared.
  void compare_values() {
    auto now = Clock::now();
    if (now < trust_from_ || now < next_compare_ || !panel()) return;
    next_compare_ = now + milliseconds(250);
    auto state = sim_->command("state");
    if (!state) return;
    Values want = values_of_state(*state), have = shown();
    // The screen as it was when the receiver was asked: the state cannot
    // change meanwhile, as only the program's own requests change it.
    ++compared_;
    auto differs = [](const std::string& a, const std::string& b) {
      return a.find_first_not_of(' ') != std::string::npos && a != b;
    };
    if (differs(have.frequency, want.frequency) || differs(have.mode, want.mode) ||
        differs(have.volume, want.volume) || differs(have.squelch, want.squelch)) {
      if (++wrong_ <= 5)
        std::printf("soak: %.1f s: the panel shows %s; the receiver holds %s (during %s)\n", elapsed_s(),
                    describe(have).c_str(), describe(want).c_str(), current_.c_str());
    }
  }

  // ---- faults ----
  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
  int pick_int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  Fault pick() {
    static const char* REFUSABLE[] = {"03", "04", "7F05", "7F14", "7F16", "1502", "7F06", "7F07", "7F08"};
    double hold = uniform(2.0, 4.0);
    switch (pick_int(0, 10)) {
      case 0:
        return {"silent-for 2", {"silent-for 2"}, 2.0, {}, false};
      case 1:
        return {"echo", {"echo on"}, hold, {"echo off"}};
      case 2:
        return {"noise", {"noise on"}, hold, {"noise off"}};
      case 3: {
        std::string cmd = REFUSABLE[pick_int(0, std::size(REFUSABLE) - 1)];
        return {"refuse", {"refuse " + cmd + " " + std::to_string(pick_int(1, 12))}, hold, {"refuse clear"}};
      }
      case 4:
        return {"invalid", {"invalid on"}, hold, {"invalid off"}, false};
      case 5:
        return {"dtmf-flood", {"squelch open", "dtmf-flood on"}, hold, {"dtmf-flood off", "squelch auto"}};
      case 6:
        return {"hangup+reopen", {"hangup"}, hold, {"reopen"}, false};
      case 7:
        return {"squelch open", {"squelch open"}, hold, {"squelch auto"}};
      case 8:
        return {"answer-twice", {"answer-twice on"}, hold, {"answer-twice off"}};
      case 9:
        return {"answer-late", {"answer-late on"}, hold, {"answer-late off"}};
      default:
        return {"squelch closed", {"squelch closed"}, hold, {"squelch auto"}};
    }
  }

  bool control(const std::string& line) {
    auto a = sim_->command(line);
    bool ok = a && (*a == "ok" || a->rfind("pty ", 0) == 0);
    if (!ok) std::printf("soak: simulator: %s -> %s\n", line.c_str(), a.value_or("(no answer)").c_str());
    return ok;
  }

  int inject(const Fault& f) {
    ++faults_[f.kind];
    ++fault_count_;
    banner_seen_ = false;
    current_ = f.kind;
    if (!f.values_hold) trust_from_ = Clock::time_point::max();
    for (const auto& l : f.on)
      if (!control(l)) return stop_with(2, "the simulator refused a fault");
    if (!pause_for(f.hold_s)) return crashed();
    for (const auto& l : f.off)
      if (!control(l)) return stop_with(2, "the simulator refused to end a fault");
    // Back to the panel within the deadline, its frame whole.
    bool back = t_->wait_for(
        [&] {
          if (banner()) banner_seen_ = true;
          compare_values();
          return panel() && e2e::frame_whole(*t_);
        },
        seconds(opt_.recover_s));
    if (!t_->running()) return crashed();
    if (!back)
      return stop_with(2, "no panel within " + std::to_string(opt_.recover_s) + " s after " + f.kind);
    if (banner_seen_) {
      ++losses_;
      ++recovered_;
    }
    // Values left by invalid data or a new start stand until the next pass.
    if (!f.values_hold || banner_seen_) trust_from_ = Clock::now() + seconds(2);
    current_ = "no fault";
    return 0;
  }

  // W and N in turn: the mode field shows the mode asked for.
  bool check_key() {
    const bool wide = keys_ % 2 == 0;
    ++keys_;
    t_->send(wide ? "w" : "n");
    if (!t_->wait_text(29, 13, wide ? "Wide FM  " : "Narrow FM", seconds(opt_.recover_s))) return false;
    ++keys_taken_;
    return true;
  }

  // ---- reports ----
  double elapsed_s() const { return duration<double>(Clock::now() - start_).count(); }

  // Every minute; `force`d at the end unless one was just printed.
  void progress(bool force) {
    if (Clock::now() < (force ? next_progress_ - seconds(55) : next_progress_)) return;
    next_progress_ += seconds(60);
    Usage u = usage_of(t_->pid());
    std::printf(
        "soak: %6.1f min  faults %4d  link losses %3d  recovered %3d  VmRSS %ld kB  VmHWM %ld kB  CPU %.2f "
        "%%\n",
        elapsed_s() / 60, fault_count_, losses_, recovered_, u.rss_kb, u.hwm_kb,
        100 * (u.cpu_s - start_usage_.cpu_s) / elapsed_s());
    std::fflush(stdout);
  }

  void summary(const char* result, const Usage& end) {
    double wall = elapsed_s();
    std::printf("\nsoak summary\n");
    std::printf("  %-26s %s\n", "result", result);
    std::printf("  %-26s %.1f min (seed %u)\n", "ran", wall / 60, opt_.seed);
    std::printf("  %-26s %d\n", "early exits (crashes)", crashes_);
    std::printf("  %-26s %d\n", "hangs", hangs_);
    std::printf("  %-26s %d\n", "faults injected", fault_count_);
    for (const auto& [kind, n] : faults_) std::printf("    %-24s %d\n", kind.c_str(), n);
    std::printf("  %-26s %d\n", "link losses", losses_);
    std::printf("  %-26s %d\n", "recovered (banner, panel)", recovered_);
    std::printf("  %-26s %d of %d\n", "mode keys taken", keys_taken_, keys_);
    std::printf("  %-26s %d in %ld comparisons\n", "wrong values shown", wrong_, compared_);
    std::printf("  %-26s %ld kB / %ld kB\n", "VmRSS start / end", start_usage_.rss_kb, end.rss_kb);
    std::printf("  %-26s %ld kB / %ld kB\n", "VmHWM start / end", start_usage_.hwm_kb, end.hwm_kb);
    std::printf("  %-26s %.2f %% (%.1f s of processor in %.0f s)\n", "CPU share",
                100 * (end.cpu_s - start_usage_.cpu_s) / wall, end.cpu_s - start_usage_.cpu_s, wall);
    std::fflush(stdout);
  }

  int crashed() {
    ++crashes_;
    auto e = t_->wait_exit(milliseconds(0));
    std::printf("soak: the program ended early: %s\n%s", e ? e2e::describe(*e).c_str() : "?",
                t_->dump().c_str());
    summary("FAIL (crash)", last_usage_);
    return 1;
  }

  int stop_with(int code, const std::string& why) {
    if (!t_->running()) return crashed();
    ++hangs_;
    std::printf("soak: %s\n%s", why.c_str(), t_->dump().c_str());
    std::string tr = sim_->trace();
    std::printf("trace tail:\n%s\n", tr.substr(tr.size() > 3000 ? tr.size() - 3000 : 0).c_str());
    summary("FAIL (hang)", usage_of(t_->pid()));
    return code;
  }

  int finish() {
    Usage end = usage_of(t_->pid());
    progress(true);
    t_->send("\x18");
    auto e = t_->wait_exit(seconds(opt_.recover_s));
    bool clean =
        e && e->exited && e->code == 0 && e2e::same_termios(t_->current_termios(), t_->initial_termios());
    if (!clean) {
      std::printf("soak: Ctrl-X did not end the program cleanly: %s\n",
                  e ? e2e::describe(*e).c_str() : "still running");
      ++hangs_;
    }
    if (!clean) {
      summary("FAIL (exit)", end);
      return 2;
    }
    summary(wrong_ ? "FAIL (wrong values shown)" : "PASS", end);
    return wrong_ ? 3 : 0;
  }

  static milliseconds ms(double s) { return milliseconds(static_cast<long long>(s * 1000)); }

  Options opt_;
  std::mt19937 rng_;
  std::string link_;
  std::unique_ptr<e2e::Simulator> sim_;
  std::unique_ptr<e2e::Terminal> t_;
  Clock::time_point start_, next_progress_;
  Usage start_usage_, last_usage_;
  std::map<std::string, int> faults_;
  int fault_count_ = 0, losses_ = 0, recovered_ = 0, keys_ = 0, keys_taken_ = 0, crashes_ = 0, hangs_ = 0;
  bool banner_seen_ = false;
  std::string current_ = "no fault";
  Clock::time_point trust_from_, next_compare_;
  long compared_ = 0;
  int wrong_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Options o = parse(argc, argv);
  setvbuf(stdout, nullptr, _IOLBF, 0);
  return Soak(o).run();
}
