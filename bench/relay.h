// A serial line tap: a new pseudo-terminal for the program on one side,
// the simulator's line on the other, bytes forwarded both ways as soon as
// they come, with no pacing of its own (the simulator paces the line).
// Every frame either side sends is kept with the times its first and last
// bytes were seen, so that a key can be timed to the command it causes and
// a reply to what the program draws after it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qvx::bench {

class Relay {
 public:
  explicit Relay(const std::string& line_path);
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  // The device the program is to open.
  const std::string& path() const { return path_; }

  struct Frame {
    double first_byte_s;        // CLOCK_MONOTONIC
    double last_byte_s;         // the FD
    std::vector<uint8_t> body;  // from the destination address up to the FD
  };
  // Frames the program has sent from index `from` on.
  std::vector<Frame> frames_since(size_t from);
  size_t frame_count();
  // Frames the receiver has sent from index `from` on.
  std::vector<Frame> replies_since(size_t from);
  size_t reply_count();

 private:
  // Frame assembly for one direction, relay thread only.
  struct Assembler {
    bool in_frame = false;
    bool after_preamble = false;
    double start_s = 0;
    std::vector<uint8_t> body;
  };
  void run();
  void take(Assembler& a, std::vector<Frame>& into, const uint8_t* data, size_t n, double t);

  int master_ = -1, slave_hold_ = -1, line_ = -1;
  std::string path_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  Assembler requests_, replies_in_;

  std::mutex mu_;
  std::vector<Frame> frames_;
  std::vector<Frame> replies_;
};

}  // namespace qvx::bench
