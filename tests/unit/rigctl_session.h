// A client of the network rig protocol in a unit test: lines in, every
// answer out as one text, from a fixed picture of the receiver.
#pragma once

#include <string>
#include <vector>

#include "rigctl/protocol.h"
#include "state/receiver.h"

namespace qvx::rigctl {

// Tuned to 146.52 MHz narrow FM, squelch open at -85 dBm, volume 50 and
// squelch 20 of 99, speaker on, native identity, firmware 2.4, on no
// channel of the lists.
inline View receiver() {
  View v{};
  v.phase = Phase::ANSWERING;
  v.known = KNOWN_ALL;
  v.frequency = 146520000;
  v.mode = MODE_NFM;
  v.squelch_open = true;
  v.signal = 85;
  v.volume = 50;
  v.squelch = 20;
  v.remote_levels = true;
  v.speaker_on = true;
  v.device = DEVICE_NATIVE;
  v.firmware[0] = '2', v.firmware[1] = '.', v.firmware[2] = '4';
  v.channel = -1;  // on no channel of the program's lists
  return v;
}

class Session {
 public:
  Session() { client_reset(c_); }
  // Feeds `bytes` and collects every answer; a queued change shows as
  // "queued|" and is finished with `rprt`, a read that waits for the state
  // as "waiting|" (the rest is left for the next say()).
  std::string say(const std::string& bytes, const View& view, int rprt = RPRT_OK) {
    std::string all;
    size_t at = 0;
    for (;;) {
      if (!line_ready(c_)) {
        if (at >= bytes.size()) return all;
        at += take(c_, bytes.data() + at, bytes.size() - at);
        if (!line_ready(c_)) return all;
      }
      out_.length = 0;
      Outcome step = answer(c_, view, out_);
      all.append(out_.text, out_.length);
      if (step == Outcome::QUEUED) {
        requests.push_back(c_.change);
        all += "queued|";
        out_.length = 0;
        finish(c_, rprt, out_);
        all.append(out_.text, out_.length);
      }
      if (step == Outcome::WAITING) return all + "waiting|";
      if (step == Outcome::QUIT) return all + "|closed";
    }
  }
  std::string say(const std::string& bytes) { return say(bytes, receiver()); }
  // The client sends no more after `bytes`.
  std::string say_last(const std::string& bytes) {
    std::string all = say(bytes);
    if (take_end(c_)) all += say("");
    return all;
  }

  Client c_;
  Answer out_;
  std::vector<Change> requests;
};

}  // namespace qvx::rigctl
