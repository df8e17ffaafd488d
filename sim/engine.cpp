/*
 * Turns bytes from the port into frames, hands them to the receiver model and sends its replies
 * back at the pace of the line. Input goes to the Line, run() takes each byte when it has crossed,
 * on_byte() collects a frame, and on_frame() gets a reply and queues it with a due time. Once due,
 * the reply goes to the Line, and output() gives it out byte by byte, with noise filling quiet
 * moments. The owner calls output() until it returns nothing, then sleeps until next_wakeup();
 * times passed in must not go backwards.
 */
#include "sim/engine.h"

#include <algorithm>
#include <utility>

#include "sim/trace.h"

namespace qvx::sim {

namespace {

constexpr size_t LONG_NOISE_RUN = 300;  // longer than the program's reply buffer

// A status request is exactly seven bytes: FE FE 80, the sender, 7F 05 and FD. The size is tested
// first, so the indexing stays inside the frame.
bool is_status_request(const Bytes& f) {
  return f.size() == 7 && f[2] == ADDR_RECEIVER && f[4] == 0x7F && f[5] == 0x05;
}

}  // namespace

Engine::Engine(const EngineConfig& config)
    : receiver_(config.receiver),
      line_(config.byte_time_s),
      turnaround_(config.turnaround_s),
      byte_time_(config.byte_time_s),
      noise_rng_(config.receiver.seed ^ 0x5EEDu) {}

void Engine::input(const uint8_t* data, size_t n, double now) {
  stats_.rx_bytes += n;
  line_.receive(data, n, now);
  run(now);
}

std::optional<uint8_t> Engine::output(double now) {
  run(now);
  auto b = line_.depart(now, [&] { return noise_byte(now); });
  if (b) ++stats_.tx_bytes;
  return b;
}

double Engine::next_wakeup() const {
  double t = std::min(line_.next_arrival(), replies_.empty() ? Line::NEVER : replies_.front().due);
  // While bytes are going out, noise cannot start, so its time is left out.
  if (line_.sending()) return std::min(t, line_.next_departure());
  const bool in_burst = noise_pos_ < noise_burst_.size();
  // A burst under way goes on even after "noise off", hence in_burst beside noise_. It has no
  // start time to wait for, only a free and quiet line.
  if ((in_burst || noise_) && line_.inbound_pending() == 0)
    t = std::min(t, std::max({in_burst ? -Line::NEVER : noise_next_, line_.free_at(), inbound_quiet_at()}));
  return t;
}

// Drops what was in transit but keeps faults, statistics and receiver settings, so a reopened line
// behaves as the old one did.
void Engine::line_down() {
  line_.reset();
  replies_.clear();
  reply_out_at_ = last_arrival_ = -Line::NEVER;
  assembling_.clear();
  in_frame_ = false;
  noise_burst_.clear();
  noise_pos_ = 0;
  held_.reset();
}

std::string Engine::stats_line() const {
  return "stats status=" + std::to_string(stats_.status) + " requests=" + std::to_string(stats_.requests) +
         " rx_bytes=" + std::to_string(stats_.rx_bytes) + " tx_bytes=" + std::to_string(stats_.tx_bytes) +
         " frames_in=" + std::to_string(stats_.frames_in) +
         " frames_out=" + std::to_string(stats_.frames_out);
}

std::string Engine::state_line() const {
  const Receiver& rx = receiver_;
  return "state frequency=" + std::to_string(rx.frequency()) +
         " mode=" + mode_name(static_cast<uint8_t>(rx.mode())) + " volume=" + std::to_string(rx.volume()) +
         " squelch=" + std::to_string(rx.squelch());
}

void Engine::run(double now) {
  // Arrivals come first, since a request among them may queue a reply that is already due by now.
  while (auto a = line_.arrival(now)) {
    last_arrival_ = a->time;
    on_byte(a->byte, a->time);
  }
  while (!replies_.empty() && replies_.front().due <= now) {
    // The front is the earliest: each due time is an arrival time plus the same turnaround, and
    // arrivals come in order.
    Pending& p = replies_.front();
    line_.send(p.frame, p.due);
    reply_out_at_ = line_.free_at();
    ++stats_.frames_out;
    if (p.status) ++stats_.status;
    trace(trace_line(p.due, false, p.frame, p.note));
    replies_.pop_front();
  }
}

void Engine::on_byte(uint8_t b, double t) {
  // On a shared two-wire line the program hears its own bytes as they pass.
  // It has crossed by `t`: it went on the line one byte time before.
  if (echo_) line_.send({b}, t - byte_time_);
  if (b == PREAMBLE) {  // every FE starts the frame over
    in_frame_ = true;
    assembling_.clear();
    return;
  }
  if (!in_frame_) return;
  assembling_.push_back(b);
  if (b == END) {
    in_frame_ = false;
    // The frame is rebuilt with exactly two FE, however many came in, so fixed offsets hold: f[2]
    // is the destination and f[3] the source.
    Bytes f{PREAMBLE, PREAMBLE};
    f.insert(f.end(), assembling_.begin(), assembling_.end());
    on_frame(f, t);
  } else if (assembling_.size() > MAX_FRAME) {
    // The 65th byte without an FD gives the frame up; what follows is ignored until the next FE.
    in_frame_ = false;
  }
}

void Engine::on_frame(const Bytes& f, double t) {
  ++stats_.frames_in;
  bool addressed =
      f.size() >= 5 && f[3] == ADDR_CONTROLLER && (f[2] == ADDR_RECEIVER || f[2] == ADDR_TALLYMETER);
  if (addressed) ++stats_.requests;
  if (addressed && silent_at(t)) {
    trace(trace_line(t, true, f, "silent"));
    return;
  }
  trace(trace_line(t, true, f));
  // The request came before the previous reply had fully left the line.
  if (addressed && (!replies_.empty() || t < reply_out_at_)) receiver_.note_pipelined();
  Bytes reply = receiver_.handle(f, t);
  if (reply.empty()) return;
  std::string note = receiver_.fault_note();
  if (trace_) {  // what the band model heard, only when someone reads it
    std::string heard = receiver_.band_note(f);
    if (!heard.empty()) note = note.empty() ? heard : note + ", " + heard;
  }
  queue_reply(t + turnaround_, std::move(reply), is_status_request(f), std::move(note));
}

void Engine::queue_reply(double due, Bytes reply, bool status, std::string note) {
  // Swaps the new reply with the one held: request A gets nothing, B gets A's reply, C gets B's.
  // The status flag moves along, so the statistics count the reply actually sent.
  if (answer_late_) {
    Held now{std::move(reply), status, note};
    std::optional<Held> before = std::exchange(held_, std::move(now));
    if (!before) {
      trace(trace_note(due, "reply held back for the next request"));
      return;
    }
    reply = std::move(before->frame);
    status = before->status;
    note =
        before->note.empty() ? "reply to the request before" : before->note + ", reply to the request before";
  }
  if (answer_twice_)
    replies_.push_back({due, reply, false, note.empty() ? "first of two" : note + ", first of two"});
  replies_.push_back({due, std::move(reply), status, answer_twice_ ? "second copy" : std::move(note)});
}

std::optional<uint8_t> Engine::noise_byte(double now) {
  // Noise only fills a quiet line: never inside a reply (the line's queue
  // goes first) nor while the program sends.
  if (line_.inbound_pending() > 0 || now < inbound_quiet_at()) return std::nullopt;
  if (noise_pos_ >= noise_burst_.size()) {
    if (!noise_ || now < noise_next_) return std::nullopt;
    std::uniform_int_distribution<int> byte(0, 255);
    // One burst in four is a long run; the others have 1 to 40 bytes.
    bool long_run = std::uniform_int_distribution<int>(0, 3)(noise_rng_) == 0;
    size_t n = long_run ? LONG_NOISE_RUN : std::uniform_int_distribution<size_t>(1, 40)(noise_rng_);
    noise_burst_.clear();
    noise_pos_ = 0;
    // The program's own address never comes up, so that noise can never
    // pass for the start of a reply, at an FE or at the start of an exchange.
    while (noise_burst_.size() < n) {
      auto b = static_cast<uint8_t>(byte(noise_rng_));
      if (b != ADDR_CONTROLLER && !(long_run && b == PREAMBLE)) noise_burst_.push_back(b);
    }
    trace(trace_note(now, "noise, " + std::to_string(n) + (long_run ? " bytes without FE" : " bytes")));
  }
  uint8_t b = noise_burst_[noise_pos_++];
  if (noise_pos_ == noise_burst_.size())
    noise_next_ = now + std::uniform_real_distribution<double>(0.05, 1.5)(noise_rng_);
  return b;
}

}  // namespace qvx::sim
