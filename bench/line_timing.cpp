/*
 * Measures latencies as the difference of two clock readings: the moment a stimulus goes out (a
 * key, a network request, a change at the simulator) and the time of what answers it. Each latency
 * loop first pauses for a random number of passes; the loops that watch the line also note how
 * much the tap holds, so that only later frames can match. An answer that fails to come is counted
 * in lost and also enters the list as infinity. The start-up is worked out afterwards from the
 * simulator's trace, shifted by its clock line to the time scale of now_s().
 */
#include "bench/line_timing.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvx::bench {
namespace {

constexpr e2e::milliseconds NET_TIMEOUT{2000};

const std::initializer_list<uint8_t> STATUS{0x7F, 0x05}, FREQUENCY{0x03}, VOLUME{0x7F, 0x14},
    SQUELCH{0x7F, 0x16};

bool is_mode_command(const Relay::Frame& f, uint8_t mode) {
  return f.body.size() == 5 && f.body[0] == 0x80 && f.body[1] == 0xE0 && f.body[2] == 0x06 &&
         f.body[3] == mode;
}

// Waits for the program to send the mode command `mode` after `since`;
// the time of its first byte, or a negative number.
double wait_mode_command(Relay& relay, size_t from, uint8_t mode, double timeout_s) {
  // Each round reads the frames from the same index again, so the first match in the tap's order
  // wins. The 1 ms sleep only delays the noticing: the result is the tap's own stamp of the first
  // byte.
  double deadline = now_s() + timeout_s;
  while (now_s() < deadline) {
    for (const Relay::Frame& f : relay.frames_since(from))
      if (is_mode_command(f, mode)) return f.first_byte_s;
    sleep_s(0.001);
  }
  return -1;
}

// Five bytes of BCD after the command byte, least significant pair first,
// as the receiver writes a frequency in hertz.
bool holds_frequency(const Relay::Frame& f, long hz) {
  // 146535000 must read 00 50 53 46 01: the loop compares the last two digits, then divides by
  // 100. It reads body[3] to body[7], so callers check the size first.
  for (size_t i = 3; i < 8; ++i, hz /= 100)
    if (f.body[i] != ((hz % 100 / 10) << 4 | hz % 10)) return false;
  return true;
}

// The set-frequency request 80 E0 05 and the frequency.
bool is_set_frequency(const Relay::Frame& f, long hz) {
  return f.body.size() == 9 && f.body[0] == 0x80 && f.body[1] == 0xE0 && f.body[2] == 0x05 &&
         holds_frequency(f, hz);
}

// The simulator stamps a request with its FD's arrival, its first byte
// having come a frame's line time before; a reply with the moment it
// starts out, its last byte leaving a frame's line time later.
double request_start(const TraceFrame& f) { return f.t - f.wire_bytes() * BYTE_TIME_S; }
double reply_end(const TraceFrame& f) { return f.t + f.wire_bytes() * BYTE_TIME_S; }

}  // namespace

bool is_frequency_reply(const Relay::Frame& f, long hz) {
  return f.body.size() == 9 && f.body[0] == 0xE0 && f.body[1] == 0x80 && f.body[2] == 0x03 &&
         holds_frequency(f, hz);
}

Latency measure_keys(Program& prog, Relay& relay, int keys, double pass_s, unsigned seed) {
  constexpr uint8_t WFM = 0x06, NFM = 0x05;
  // The same seed gives the same pauses again. From 0.3 to 2.3 passes long, they spread the keys
  // over the whole of a pass.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> pause(0.3 * pass_s, 2.3 * pass_s);
  // Start from NFM whatever the receiver's mode was.
  prog.send("W");
  sleep_s(0.5);
  prog.send("N");
  sleep_s(0.5);
  Latency lat;
  bool wide = true;
  for (int i = 0; i < keys; ++i) {
    sleep_s(pause(rng));
    size_t from = relay.frame_count();
    double sent = now_s();
    prog.send(wide ? "W" : "N");
    double seen = wait_mode_command(relay, from, wide ? WFM : NFM, 2.0);
    if (seen < 0) {
      // Not taken: it counts as never arriving, and the other mode is now
      // the one that differs.
      ++lat.lost;
      lat.ms.push_back(INFINITY);
    } else {
      lat.ms.push_back((seen - sent) * 1e3);
    }
    wide = !wide;
  }
  return lat;
}

// ---- Start-up, from the simulator's trace ----

Startup measure_startup(const std::string& trace_path, Program& prog, double key_s, double turnaround_s) {
  // Trace times count from the clock line; adding clock0 puts them on the scale of key_s and the
  // output chunks.
  double clock0 = trace_clock(trace_path);
  if (std::isnan(clock0)) throw std::runtime_error("the simulator's trace has no clock line");
  std::vector<TraceFrame> trace = read_trace(trace_path);
  // Where the requests of the first whole pass (status, frequency, volume,
  // squelch in a row) are in the trace.
  std::vector<size_t> req;
  for (size_t k = 0; k < trace.size(); ++k)
    if (trace[k].request) req.push_back(k);
  size_t i = 0;
  // Slides a window of four requests along until it fits the pass. Other requests before it only
  // raise i, and the test of i + 3 keeps the window inside the list.
  while (i + 3 < req.size() &&
         !(trace[req[i]].is_request(STATUS) && trace[req[i + 1]].is_request(FREQUENCY) &&
           trace[req[i + 2]].is_request(VOLUME) && trace[req[i + 3]].is_request(SQUELCH)))
    ++i;
  if (i + 3 >= req.size()) throw std::runtime_error("no whole polling pass after the start");
  size_t last = req[i + 3] + 1;
  if (last >= trace.size() || trace[last].request)
    throw std::runtime_error("the first pass's last request had no reply");
  Startup s;
  // Counts the whole trace up to that reply, not just the pass: with two requests before the pass,
  // i is 2 and exchanges is 6.
  long bytes = 0;
  for (size_t k = 0; k <= last; ++k) bytes += trace[k].wire_bytes();
  s.exchanges = static_cast<int>(i + 4);
  s.line_seconds = static_cast<double>(bytes) * BYTE_TIME_S + s.exchanges * turnaround_s;
  const TraceFrame &first = trace[req[0]], &reply = trace[last];
  double first_byte = clock0 + request_start(first);
  double last_byte = clock0 + reply_end(reply);
  double gaps = 0;
  int counted = 0;
  // A request that directly follows another request has no reply to measure from and is left out
  // of the mean; with none counted the mean is NAN.
  for (size_t k = 1; k < i + 4; ++k)
    if (!trace[req[k] - 1].request) {
      gaps += request_start(trace[req[k]]) - reply_end(trace[req[k] - 1]);
      ++counted;
    }
  s.mean_gap_s = counted ? gaps / counted : NAN;
  for (const Program::Chunk& k : prog.output_chunks())
    if (k.t >= last_byte) {
      s.seconds = k.t - key_s;
      s.first_request_s = first_byte - key_s;
      s.last_reply_to_panel_s = k.t - last_byte;
      return s;
    }
  throw std::runtime_error("no panel after the first pass");
}

Latency measure_pass_to_screen(Program& prog, Simulator& sim, Relay& relay, ReplayedOutput& screen,
                               int changes, double pass_s, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> pause(2 * pass_s, 4 * pass_s);
  Latency lat;
  for (int i = 0; i < changes; ++i) {
    long hz = i % 2 ? 146545000 : 146535000;
    std::string shown = i % 2 ? "146.545" : "146.535";
    sleep_s(pause(rng));
    // Brings the replayed screen up to the present, so that the search below starts from what was
    // shown before the change.
    screen.feed_until(prog, prog.output_chunk_count());
    size_t replies_from = relay.reply_count();
    sim.set("frequency " + std::to_string(hz));
    double deadline = now_s() + 2, pass_end = -1;
    // The new value and the squelch reply that ends its pass may arrive in different rounds, so
    // each round reads the replies again from the same index. Both waits share one two-second
    // deadline.
    while (pass_end < 0 && now_s() < deadline) {
      sleep_s(0.005);
      std::vector<Relay::Frame> rep = relay.replies_since(replies_from);
      for (size_t k = 0; k < rep.size() && pass_end < 0; ++k)
        if (is_frequency_reply(rep[k], hz))
          for (size_t m = k + 1; m < rep.size() && pass_end < 0; ++m)
            if (rep[m].body.size() == 6 && rep[m].body[2] == 0x7F && rep[m].body[3] == 0x16)
              pass_end = rep[m].last_byte_s;
    }
    double seen = -1;
    while (seen < 0 && now_s() < deadline) {
      // The text is searched as the output chunks are replayed, and the chunk's own time is kept,
      // so the sleep between rounds adds nothing to the figure.
      screen.feed_until(prog, SIZE_MAX, [&](const Program::Chunk& k) {
        if (screen.replay.text().find(shown) == std::string::npos) return false;
        seen = k.t;
        return true;
      });
      sleep_s(0.005);
    }
    if (pass_end < 0 || seen < 0) {
      ++lat.lost;
      lat.ms.push_back(INFINITY);
    } else {
      lat.ms.push_back((seen - pass_end) * 1e3);
    }
  }
  return lat;
}

// ---- Network control ----

Latency measure_get_frequency(e2e::NetClient& client, int queries, double pass_s, std::mt19937& rng) {
  std::uniform_real_distribution<double> pause(0.3 * pass_s, 1.3 * pass_s);
  Latency lat;
  for (int i = 0; i < queries; ++i) {
    sleep_s(pause(rng));
    double sent = now_s();
    if (client.send("f\n") && client.line(NET_TIMEOUT)) {
      lat.ms.push_back((now_s() - sent) * 1e3);
    } else {
      ++lat.lost;
      lat.ms.push_back(INFINITY);
    }
  }
  return lat;
}

Latency measure_set_frequency(e2e::NetClient& client, Relay& relay, int sets, double pass_s,
                              std::mt19937& rng) {
  std::uniform_real_distribution<double> pause(0.3 * pass_s, 2.3 * pass_s);
  Latency lat;
  for (int i = 0; i < sets; ++i) {
    long hz = i % 2 ? 146545000 : 146535000;
    sleep_s(pause(rng));
    size_t from = relay.frame_count();
    double sent = now_s(), seen = -1;
    // The tap is searched once, after the server's answer, so the frame counts if it is there by
    // then.
    if (client.send("F " + std::to_string(hz) + "\n") && client.line(NET_TIMEOUT))
      for (const Relay::Frame& f : relay.frames_since(from))
        if (is_set_frequency(f, hz)) {
          seen = f.first_byte_s;
          break;
        }
    if (seen < 0) ++lat.lost;
    lat.ms.push_back(seen < 0 ? INFINITY : (seen - sent) * 1e3);
  }
  return lat;
}

}  // namespace qvx::bench
