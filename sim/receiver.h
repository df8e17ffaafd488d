// The receiver and its Tallymeter accessory as the control program sees
// them on the line: request frame in, reply frame out.
//
// Frames are whole, FE FE dst src bytes... FD. The receiver (80) answers
// every request from the controller (E0) with exactly one reply: a data reply
// of the command's fixed length, or the short reply E0 80 FB/FA FD. Requests
// of a wrong length, unknown commands, data out of range or not packed
// decimal, and frequencies the receiver will not tune are refused with FA.
// The accessory (90) answers only its identity query.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "sim/activity.h"
#include "sim/band.h"
#include "sim/bytes.h"
#include "sim/mode.h"

namespace qvx::sim {

using AccessCode = std::array<uint8_t, 5>;
// The factory access code of the command-set switch, "KT418" in ASCII.
constexpr AccessCode DEFAULT_ACCESS_CODE = {0x4B, 0x54, 0x34, 0x31, 0x38};
// Ten hex digits, the bytes in order; none of them FD, FE or FF, which
// cannot travel inside a frame. nullopt when the text is not such a code.
std::optional<AccessCode> parse_access_code(const std::string& text);

// The simulator's own copy of the band plan, kept apart from the program's
// on purpose: it is the independent opponent that the tests play the
// program against, so a wrong band in either shows.
// The bands the receiver tunes: 25-520 MHz and 760-1300 MHz, ends included,
// on a 5 kHz or 12.5 kHz raster. Units sold without cellular coverage also
// refuse 824-849 and 869-894 MHz (823.995, 849, 868.995 and 894 MHz tune).
bool tunable(uint64_t hz, bool cellular);

// How long the synthesizer and the squelch take to settle on a new
// frequency, in the band model.
constexpr double DEFAULT_SETTLE_S = 0.005;

struct ReceiverConfig {
  Scenario scenario = Scenario::quiet;
  uint32_t seed = 1;
  // The band model, in place of the scenario's one channel: what the
  // receiver hears then depends on where it is tuned.
  std::optional<std::vector<BandStation>> band;
  double settle_s = DEFAULT_SETTLE_S;
  bool cellular = false;
  bool memory_zero_empty = false;
  bool tallymeter = true;
  bool emulation = false;   // start in the emulation command set
  uint8_t firmware = 0x24;  // version 2.4, packed decimal
  AccessCode access_code = DEFAULT_ACCESS_CODE;
};

// Faults on demand.
struct Refusal {
  Bytes prefix;   // command bytes the request starts with
  int remaining;  // requests still to refuse; negative: always
};
struct Faults {
  std::vector<Refusal> refusals;  // receiver requests only
  bool invalid = false;           // reads carry digits above 9 or unlisted codes
  std::optional<std::string> identity;
  bool dtmf_flood = false;  // a DTMF digit waits in every status
};

// Values set by hand that take the place of what the channel carries.
struct Pins {
  std::optional<bool> squelch;
  std::optional<int> signal;
  std::optional<bool> audio;
  std::optional<int> ctcss_tenths;        // 0: no tone
  std::optional<int> dcs_code;            // negative: no DCS code
  std::optional<std::array<int, 5>> ltr;  // area negative: no LTR data
};

struct Channel {
  uint32_t hz = 0;  // 0: empty
  Mode mode = Mode::NFM;
};

struct Settings {
  uint32_t hz;
  Mode mode;
  int volume;
  int squelch;
};

class Receiver {
 public:
  static constexpr double SCAN_DWELL_S = 1.0;
  static constexpr size_t DTMF_QUEUE = 8;

  explicit Receiver(const ReceiverConfig& config);

  // Reply to one request frame; empty when no station here is addressed.
  Bytes handle(const Bytes& request, double now);
  // Which fault, if any, shaped the latest reply ("" when none).
  const std::string& fault_note() const { return fault_note_; }
  // Lets the channel, the band and the scan run up to `now`.
  void advance(double now);
  // What the band model hears for the trace, after a reading `request`
  // (status, signal, the decoders); "" for other requests or without the
  // band model.
  std::string band_note(const Bytes& request) const;

  Faults faults;
  Pins pins;

  // The front panel and the accessory socket.
  bool tune(uint64_t hz);  // false when the receiver will not tune it
  void set_mode(Mode mode) { mode_ = mode; }
  void set_search_window(bool on) { search_window_ = on; }
  void set_tallymeter(bool present) { tallymeter_ = present; }
  void set_cellular(bool capable) { cellular_ = capable; }
  // Digits heard (codes 0..15); beyond the queue they are lost (overrun).
  void hear_dtmf(uint8_t code);
  // The band model, when it is on: its stations are added there; keying
  // goes through key_station(), which hears the DTMF digits of a key-up.
  Band* band() { return band_ ? &*band_ : nullptr; }
  const Band* band() const { return band_ ? &*band_ : nullptr; }
  std::optional<bool> key_station(uint32_t hz, Band::Key key, double for_s = Band::NEVER);
  // A request came in while the previous reply was still going out.
  void note_pipelined() { pipeline_received_ = true; }

  uint32_t frequency() const { return hz_; }
  // Where the detectors listen: the frequency tuned before the last change
  // until the settle time has passed, then the tuned one.
  uint32_t listening() const { return now_ >= settle_at_ ? hz_ : settled_hz_; }
  Mode mode() const { return mode_; }
  bool emulation() const { return emulation_; }
  bool scanning() const { return scanning_; }
  int volume() const { return volume_; }
  int squelch() const { return squelch_; }
  const std::optional<Settings>& stored() const { return stored_; }
  const Channel& channel(int n) const { return memory_.at(n); }
  // What the detectors report now: pins over the channel, for the decoder
  // selected, all quiet while the squelch is closed unless pinned.
  Heard heard() const;

 private:
  Bytes receiver_request(const Bytes& body);
  Bytes accessory_request(const Bytes& body);
  bool refused_by_fault(const Bytes& body);
  Bytes status();
  Bytes identity();
  Bytes read_dtmf();
  void scan_step();
  void retune(uint32_t hz);
  void run_band(double until);
  void hear_key_up(const KeyUp& key_up, uint32_t listening);

  ReceiverConfig config_;
  Activity activity_;
  std::optional<Band> band_;
  std::vector<KeyUp> key_ups_;  // scratch for run_band()
  std::array<Channel, 100> memory_;
  uint32_t hz_ = 146'520'000;
  uint32_t settled_hz_ = hz_;        // where the detectors were before the last tune
  double settle_at_ = -Band::NEVER;  // when they are on hz_
  Mode mode_ = Mode::NFM;
  int volume_ = 25;
  int squelch_ = 10;
  bool remote_ = false;  // volume and squelch under computer control
  bool speaker_ = true;
  bool tape_ = false;  // relay closed
  bool ltr_ = false;   // NRZ decoder on LTR, else DCS
  bool scanning_ = false;
  bool search_window_ = false;
  bool emulation_;
  bool tallymeter_;
  bool cellular_;
  bool frequency_received_ = false;
  bool mode_received_ = false;
  bool pipeline_received_ = false;
  double now_ = 0;
  double scan_next_ = 0;
  int scan_channel_ = -1;
  std::deque<uint8_t> dtmf_;
  bool dtmf_overrun_ = false;
  int flood_code_ = 0;
  std::optional<Settings> stored_;
  std::vector<DtmfTone> tones_;  // scratch for advance()
  std::string fault_note_;
};

}  // namespace qvx::sim
