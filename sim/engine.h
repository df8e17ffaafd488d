// The simulator without its port: the receiver model on the paced line,
// with the faults that live on the line itself (silence, echo, noise), the
// control commands, the statistics and the trace. Time is passed in, in
// seconds since start, so everything here runs the same under a test clock.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "sim/line.h"
#include "sim/receiver.h"

namespace qvx::sim {

struct EngineConfig {
  ReceiverConfig receiver;
  double turnaround_s = 0.002;  // from the request's FD to the reply's first byte
  double byte_time_s = Line::BYTE_TIME_S;
};

struct Stats {
  uint64_t status = 0;    // status requests (7F 05) answered
  uint64_t requests = 0;  // frames from the controller to a station here
  uint64_t rx_bytes = 0;
  uint64_t tx_bytes = 0;    // echo and noise included
  uint64_t frames_in = 0;   // every frame seen on the line
  uint64_t frames_out = 0;  // replies sent
};

// The answer to a control command: one line of text, and what the port
// owner has to do (the engine itself has no port).
enum class Action { none, hangup, reopen, quit };
struct Answer {
  std::string text;
  Action action = Action::none;
};

class Engine {
 public:
  static constexpr size_t MAX_FRAME = 64;          // longer runs are not requests
  static constexpr size_t INBOUND_BACKLOG = 4096;  // read no more from the port beyond this

  explicit Engine(const EngineConfig& config);

  // Bytes read from the port at `now`.
  void input(const uint8_t* data, size_t n, double now);
  // Runs what is due by `now`; the byte to write to the port now, if any.
  std::optional<uint8_t> output(double now);
  // When output() next has something to do; Line::NEVER when only input can
  // bring work.
  double next_wakeup() const;
  bool wants_input() const { return line_.inbound_pending() < INBOUND_BACKLOG; }

  // One control command line ("refuse 7F05 3", "stats", ...).
  Answer control(const std::string& line, double now);
  static const char* control_help();
  // The port went away: what was under way on the line is lost.
  void line_down();

  void set_trace(std::function<void(const std::string&)> sink) { trace_ = std::move(sink); }
  Receiver& receiver() { return receiver_; }
  const Stats& stats() const { return stats_; }
  std::string stats_line() const;
  // What the receiver is set to, as its front panel would show it.
  std::string state_line() const;
  bool silent_at(double t) const { return silent_from_ <= t && t < silent_until_; }

 private:
  Answer band_control(const std::vector<std::string>& words, double now);
  void run(double now);
  void on_byte(uint8_t b, double t);
  void on_frame(const Bytes& f, double t);
  void queue_reply(double due, Bytes reply, bool status, std::string note);
  std::optional<uint8_t> noise_byte(double now);
  // Noise waits while the program is sending: it could split the echo.
  double inbound_quiet_at() const { return last_arrival_ + 2 * byte_time_; }
  void trace(const std::string& line) const {
    if (trace_) trace_(line);
  }

  Receiver receiver_;
  Line line_;
  double turnaround_;

  Bytes assembling_;
  bool in_frame_ = false;
  double last_arrival_ = -Line::NEVER;
  double byte_time_;

  struct Pending {
    double due;
    Bytes frame;
    bool status;
    std::string note;
  };
  std::deque<Pending> replies_;
  double reply_out_at_ = -Line::NEVER;  // when the latest reply has left

  bool echo_ = false;
  bool noise_ = false;
  bool answer_twice_ = false;  // every reply goes out twice, back to back
  bool answer_late_ = false;   // each request gets the reply to the one before
  struct Held {
    Bytes frame;
    bool status = false;
    std::string note;
  };
  std::optional<Held> held_;  // the reply the next request gets, while late
  double silent_from_ = Line::NEVER;
  double silent_until_ = Line::NEVER;
  std::mt19937 noise_rng_;
  double noise_next_ = 0;
  Bytes noise_burst_;
  size_t noise_pos_ = 0;

  Stats stats_;
  std::function<void(const std::string&)> trace_;
};

}  // namespace qvx::sim
