/*
 * Answers framed control requests the way a radio receiver would, in simulated time. handle()
 * first brings the activity, the band and the scan up to the time of the request, then checks the
 * framing, picks the addressee and builds the reply from the state this leaves. Readings pass
 * through heard(), which lays pinned values over what the band or the scenario activity gives. The
 * faults can refuse a request outright or spoil the digits in a reply, while the rest of the state
 * carries on as usual.
 */
#include "sim/receiver.h"

#include <algorithm>

namespace qvx::sim {

namespace {

const Bytes IDENTITY_NATIVE = {'Q', 'V', 'X'};
const Bytes IDENTITY_EMULATION = {'4', '1', '8'};
const Bytes IDENTITY_TALLYMETER = {'T', 'L', 'Y'};
constexpr uint8_t TALLYMETER_FIRMWARE = 0x11;
// Sent by read_dtmf() when nothing is queued; it lies outside the codes 0 to 15 that the flood
// runs through.
constexpr int NO_DIGIT = 99;

// Demonstration contents of the memory channels 1 upward.
const Channel PROGRAMMED[] = {
    {145'500'000, Mode::NFM}, {162'550'000, Mode::NFM}, {98'100'000, Mode::WFM},  {121'500'000, Mode::AM},
    {155'160'000, Mode::NFM}, {460'125'000, Mode::NFM}, {851'012'500, Mode::NFM}, {127'850'000, Mode::AM},
    {453'250'000, Mode::NFM}, {88'500'000, Mode::WFM},  {935'012'500, Mode::NFM}, {1'090'000'000, Mode::AM},
};

Bytes short_reply(uint8_t code) { return frame(ADDR_CONTROLLER, ADDR_RECEIVER, {code}); }
Bytes accept() { return short_reply(ACCEPT); }
Bytes refuse() { return short_reply(REFUSE); }

// The reply repeats the command bytes ahead of the data, so the controller can tell which request
// it answers.
Bytes data_reply(Bytes command, const Bytes& data) {
  command.insert(command.end(), data.begin(), data.end());
  return frame(ADDR_CONTROLLER, ADDR_RECEIVER, command);
}

// An invalid reading: a digit above 9 where the reader expects a digit.
// High nibble kept, so the byte never becomes FD, FE or FF.
uint8_t bad_low_nibble(uint8_t b) { return static_cast<uint8_t>((b & 0xF0) | 0x0A); }
// The frequency readers test whole bytes (at most 99), so the high nibble.
void spoil_frequency(Bytes& f) { f[1] = static_cast<uint8_t>(0xA0 | (f[1] & 0x0F)); }

// Gives -1 for anything that is not a hex digit, which lets the caller test both halves of a byte
// by sign.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<AccessCode> parse_access_code(const std::string& text) {
  // Two hex digits per byte: "3c" gives 3 and 12, hence 0x3C. The length is checked first because
  // the loop indexes the text without further tests.
  if (text.size() != 10) return std::nullopt;
  AccessCode code;
  for (size_t i = 0; i < code.size(); ++i) {
    int hi = hex_digit(text[2 * i]), lo = hex_digit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    code[i] = static_cast<uint8_t>(hi << 4 | lo);
    // The code travels inside a request body, so values from END upward are kept out of it.
    if (code[i] >= END) return std::nullopt;
  }
  return code;
}

// The band edges are inclusive, the cellular limits exclusive: 849'000'000 is tunable without the
// cellular option, 848'995'000 is not. Either raster will do, so 851'012'500 passes as a multiple
// of 12'500 although it is none of 5'000.
bool tunable(uint64_t hz, bool cellular) {
  bool in_band = (hz >= 25'000'000 && hz <= 520'000'000) || (hz >= 760'000'000 && hz <= 1'300'000'000);
  bool on_raster = hz % 5'000 == 0 || hz % 12'500 == 0;
  bool in_cellular = (hz > 823'995'000 && hz < 849'000'000) || (hz > 868'995'000 && hz < 894'000'000);
  return in_band && on_raster && (cellular || !in_cellular);
}

Receiver::Receiver(const ReceiverConfig& config)
    : config_(config),
      activity_(config.scenario, config.seed),
      emulation_(config.emulation),
      tallymeter_(config.tallymeter),
      cellular_(config.cellular) {
  if (config.band) band_.emplace(*config.band, config.seed);
  if (!config.memory_zero_empty) memory_[0] = {146'520'000, Mode::NFM};
  // Starts at index 1, so channel 0 stays as the line above left it.
  std::copy(std::begin(PROGRAMMED), std::end(PROGRAMMED), memory_.begin() + 1);
}

// Gives an empty reply, meaning silence on the line, to anything badly framed or not addressed
// from the controller to a device present here. A well-framed command that is merely unknown or
// malformed gets a refusal instead.
Bytes Receiver::handle(const Bytes& request, double now) {
  // Time moves on even when the request turns out to be unanswerable, and must do so before any
  // state is read.
  advance(now);
  fault_note_.clear();
  // Five bytes are the two preambles, both addresses and END, with an empty body; the length test
  // guards the indexing here and the body copy below.
  if (request.size() < 5 || request[0] != PREAMBLE || request[1] != PREAMBLE || request.back() != END)
    return {};
  if (request[3] != ADDR_CONTROLLER) return {};
  Bytes body(request.begin() + 4, request.end() - 1);
  if (request[2] == ADDR_TALLYMETER) return tallymeter_ ? accessory_request(body) : Bytes{};
  if (request[2] != ADDR_RECEIVER) return {};
  // Comes after the accessory branch, so requests to the tallymeter neither meet nor use up a
  // refusal.
  if (refused_by_fault(body)) {
    fault_note_ = "refused by fault";
    return refuse();
  }
  Bytes reply = receiver_request(body);
  // Status and identity carry no digits to spoil; everything else read does.
  bool spoiled = reply.size() > 6 && body != Bytes{0x7F, 0x05} && body != Bytes{0x7F, 0x09};
  if (faults.invalid && spoiled) fault_note_ = "invalid data by fault";
  return reply;
}

void Receiver::advance(double now) {
  tones_.clear();
  activity_.advance(now, tones_);
  for (const auto& tone : tones_) hear_dtmf(tone.code);
  // The band runs up to each scan step, so that a key-up is heard where
  // the receiver listened at the time.
  while (scanning_ && scan_next_ <= now) {
    run_band(scan_next_);
    // retune() counts the settling time from now_, so the clock must stand at the scan step before
    // scan_step() runs. With the maximum it never runs backwards.
    now_ = std::max(now_, scan_next_);
    scan_step();
    // Adds to the planned time, not to now, so a long gap between requests is made up step by step
    // at an even pace.
    scan_next_ += SCAN_DWELL_S;
  }
  run_band(now);
  now_ = std::max(now_, now);
}

void Receiver::run_band(double until) {
  if (!band_) return;
  key_ups_.clear();
  band_->advance(until, key_ups_);
  // A key-up before settle_at_ is judged by the frequency the receiver was leaving, a later one by
  // the new frequency.
  for (const auto& k : key_ups_) hear_key_up(k, k.time >= settle_at_ ? hz_ : settled_hz_);
}

// A station sends its DTMF digits as it keys up: heard when the receiver
// listens there and makes audio of it.
void Receiver::hear_key_up(const KeyUp& key_up, uint32_t listening) {
  const BandStation* s = band_->station_at(key_up.hz);
  if (!s || key_up.hz != listening || !demodulates(mode_, s->mode)) return;
  for (uint8_t code : s->dtmf) hear_dtmf(code);
}

// Empty without a band; otherwise passes on the band's own answer. A station that did key up is
// heard at once here, in the same way as the key-ups run_band() collects.
std::optional<bool> Receiver::key_station(uint32_t hz, Band::Key key, double for_s) {
  if (!band_) return std::nullopt;
  auto keyed_up = band_->key(hz, key, now_, for_s);
  if (keyed_up && *keyed_up) hear_key_up({now_, hz}, listening());
  return keyed_up;
}

bool Receiver::tune(uint64_t hz) {
  if (!tunable(hz, cellular_)) return false;
  retune(static_cast<uint32_t>(hz));  // below 1.3 GHz: tunable() says so
  return true;
}

// The synthesizer moves at once; the squelch and the decoders go on
// reporting where they were until it has settled.
void Receiver::retune(uint32_t hz) {
  // Must be taken before hz_ changes. If an earlier retune has not settled yet, this keeps the
  // frequency still being heard, not the one that was never reached.
  settled_hz_ = listening();
  hz_ = hz;
  settle_at_ = now_ + config_.settle_s;
}

void Receiver::hear_dtmf(uint8_t code) {
  // A full queue keeps its older digits and drops the new one; the overrun flag then stands until
  // read_dtmf() has emptied the queue.
  if (dtmf_.size() >= DTMF_QUEUE) {
    dtmf_overrun_ = true;
    return;
  }
  dtmf_.push_back(code);
}

// The order matters. The squelch pin is applied first because a closed squelch wipes the other
// readings; the remaining pins come after that and therefore show even with the squelch closed.
Heard Receiver::heard() const {
  Heard h = band_ ? band_->heard_at(listening(), mode_, ltr_) : activity_.heard();
  if (pins.squelch) h.squelch_open = *pins.squelch;
  // In the band the signal read follows the carriers around, squelch or not.
  if (!h.squelch_open) h = Heard{.squelch_open = false, .signal = band_ ? h.signal : NOISE_FLOOR};
  if (pins.signal) h.signal = *pins.signal;
  if (pins.audio) h.audio = *pins.audio;
  if (pins.ctcss_tenths) h.ctcss_tenths = *pins.ctcss_tenths;
  // A negative pin means no code: it reads as 0 here and also turns the data flag off below.
  if (pins.dcs_code) h.dcs_code = std::max(*pins.dcs_code, 0);
  if (pins.ltr) h.ltr = *pins.ltr;
  // The NRZ decoder reports data only for the kind it is set to.
  if (!ltr_ && pins.dcs_code) h.nrz = *pins.dcs_code >= 0;
  if (ltr_ && pins.ltr) h.nrz = (*pins.ltr)[0] >= 0;
  // A negative first element marks absent LTR data; zeroing the whole set keeps negative numbers
  // out of the BCD conversion in the reply.
  if (h.ltr[0] < 0) h.ltr = {};
  return h;
}

// Looks from the channel after the current one, wraps round, and tries the current one last. With
// every channel empty nothing changes. The memory frequency goes straight to retune(), without the
// tunable() check.
void Receiver::scan_step() {
  for (int i = 1; i <= static_cast<int>(memory_.size()); ++i) {
    int n = (scan_channel_ + i) % static_cast<int>(memory_.size());
    if (memory_[n].hz == 0) continue;
    scan_channel_ = n;
    retune(memory_[n].hz);
    mode_ = memory_[n].mode;
    return;
  }
}

// Describes what the band holds where the receiver is listening, but only for requests whose
// reading depends on it; others give an empty string. It does not advance time, so it reflects the
// state of the last advance.
std::string Receiver::band_note(const Bytes& request) const {
  if (!band_ || request.size() < 6 || request[2] != ADDR_RECEIVER) return "";
  const Bytes body(request.begin() + 4, request.end() - 1);
  static const Bytes READINGS[] = {{0x7F, 0x05}, {0x15, 0x02}, {0x7F, 0x06}, {0x7F, 0x07}, {0x7F, 0x12}};
  if (std::find(std::begin(READINGS), std::end(READINGS), body) == std::end(READINGS)) return "";
  const uint32_t at = listening();
  return (at == hz_ ? "" : "settling, still ") + band_->describe_at(at);
}

bool Receiver::refused_by_fault(const Bytes& body) {
  for (auto it = faults.refusals.begin(); it != faults.refusals.end(); ++it) {
    if (body.size() < it->prefix.size() || !std::equal(it->prefix.begin(), it->prefix.end(), body.begin()))
      continue;
    // A count above zero is used up by one per refused request and the entry goes when it reaches
    // zero; an entry that starts at zero refuses without limit. Returning right after the erase
    // matters, as the iterator is no longer valid. Only the first matching entry is charged.
    if (it->remaining > 0 && --it->remaining == 0) faults.refusals.erase(it);
    return true;
  }
  return false;
}

Bytes Receiver::accessory_request(const Bytes& body) {
  // The accessory knows the identity request alone, and answers under its own address, not the
  // receiver's.
  if (body != Bytes{0x7F, 0x09}) return frame(ADDR_CONTROLLER, ADDR_TALLYMETER, {REFUSE});
  Bytes reply = body;
  reply.insert(reply.end(), IDENTITY_TALLYMETER.begin(), IDENTITY_TALLYMETER.end());
  reply.insert(reply.end(), {TALLYMETER_FIRMWARE, 0x00});
  return frame(ADDR_CONTROLLER, ADDR_TALLYMETER, reply);
}

Bytes Receiver::receiver_request(const Bytes& body) {
  if (body.empty()) return refuse();
  const uint8_t cmd = body[0];
  // Single-byte commands: 03 and 04 read, 05 and 06 carry data.
  if (cmd == 0x03 && body.size() == 1) {
    Bytes f = encode_frequency(hz_);
    if (faults.invalid) spoil_frequency(f);
    return data_reply({0x03}, f);
  }
  if (cmd == 0x04 && body.size() == 1)
    return data_reply({0x04}, {faults.invalid ? uint8_t{0x03} : static_cast<uint8_t>(mode_)});
  if (cmd == 0x05 && body.size() == 6) {
    auto hz = decode_frequency(&body[1]);
    // Digits that do not decode and frequencies that cannot be tuned are refused alike, leaving
    // the old frequency and the received flag untouched.
    if (!hz || !tune(*hz)) return refuse();
    frequency_received_ = true;
    return accept();
  }
  if (cmd == 0x06 && body.size() == 2) {
    if (!mode_name(body[1])) return refuse();
    mode_ = static_cast<Mode>(body[1]);
    mode_received_ = true;
    return accept();
  }
  if (cmd == 0x15 && body.size() == 2 && body[1] == 0x02) {
    int s = std::clamp(heard().signal, 0, 199);
    // Hundreds in one byte, the rest in BCD: 137 becomes 01 37. The clamp to 199 keeps the first
    // byte at 0 or 1.
    Bytes level{static_cast<uint8_t>(s / 100), to_bcd(s % 100)};
    if (faults.invalid) level[1] = bad_low_nibble(level[1]);
    return data_reply({0x15, 0x02}, level);
  }
  // Short commands of the wrong length fall through to here as well, as does 7F without a second
  // byte.
  if (cmd != 0x7F || body.size() < 2) return refuse();

  const uint8_t sub = body[1];
  const Bytes command{0x7F, sub};
  const Bytes data(body.begin() + 2, body.end());
  auto flag = [&](bool& target) {  // data byte 01 sets, 00 clears
    if (data.size() != 1 || data[0] > 1) return refuse();
    target = data[0] == 1;
    return accept();
  };
  auto level = [&](int& target) {
    auto v = data.size() == 1 ? from_bcd(data[0]) : std::nullopt;
    if (!v) return refuse();
    target = *v;
    return accept();
  };
  // Data after a read command is refused, even though the reading has already been worked out by
  // then.
  auto read = [&](Bytes reply_data) { return data.empty() ? data_reply(command, reply_data) : refuse(); };
  auto plain = [&](auto action) {
    if (!data.empty()) return refuse();
    action();
    return accept();
  };
  const Heard h = heard();

  switch (sub) {
    case 0x03:
      return plain([&] { tape_ = true; });
    case 0x04:
      return plain([&] { tape_ = false; });
    case 0x05:
      return data.empty() ? status() : refuse();
    case 0x06: {
      // Tenths of a hertz as four BCD digits: 88.5 Hz is 885, sent as 08 85.
      Bytes tone{to_bcd(h.ctcss_tenths / 100), to_bcd(h.ctcss_tenths % 100)};
      if (faults.invalid) tone[0] = bad_low_nibble(tone[0]);
      return read(tone);
    }
    case 0x07: {
      // The code's decimal digits are sent as they stand: 754 becomes 07 54.
      Bytes code{static_cast<uint8_t>(h.dcs_code / 100 % 10), to_bcd(h.dcs_code % 100)};
      if (faults.invalid) code[1] = bad_low_nibble(code[1]);
      return read(code);
    }
    case 0x08:
      return data.empty() ? read_dtmf() : refuse();
    case 0x09:
      return data.empty() ? identity() : refuse();
    case 0x0A:
      return plain([&] { speaker_ = true; });
    case 0x0B:
      return plain([&] { speaker_ = false; });
    case 0x11:
      return flag(ltr_);
    case 0x12: {
      const auto& l = h.ltr;
      // Five numbers fill six bytes because the fourth may have three digits: 123 takes 01 23.
      Bytes ltr{static_cast<uint8_t>(l[0] % 10),       to_bcd(l[1]),       to_bcd(l[2]),
                static_cast<uint8_t>(l[3] / 100 % 10), to_bcd(l[3] % 100), to_bcd(l[4])};
      if (faults.invalid) ltr[5] = bad_low_nibble(ltr[5]);
      return read(ltr);
    }
    case 0x13:
      return flag(remote_);
    case 0x14:
      return read({faults.invalid ? bad_low_nibble(to_bcd(volume_)) : to_bcd(volume_)});
    case 0x15:
      return level(volume_);
    case 0x16:
      return read({faults.invalid ? bad_low_nibble(to_bcd(squelch_)) : to_bcd(squelch_)});
    case 0x17:
      return level(squelch_);
    case 0x18: {
      bool was = scanning_;
      Bytes reply = flag(scanning_);
      // Only the change from off to on starts the dwell; repeating the command during a scan does
      // not put off the next step.
      if (scanning_ && !was) scan_next_ = now_ + SCAN_DWELL_S;
      return reply;
    }
    case 0x19: {
      auto n = data.size() == 1 ? from_bcd(data[0]) : std::nullopt;
      if (!n) return refuse();
      const Channel& ch = memory_[*n];
      Bytes f = encode_frequency(ch.hz);
      if (faults.invalid) spoil_frequency(f);
      // The channel number is echoed as received. An empty channel reads as frequency 0 with mode
      // byte 0, which is no valid mode.
      f.insert(f.end(), {data[0], ch.hz ? static_cast<uint8_t>(ch.mode) : uint8_t{0}, 0x00});
      return data_reply(command, f);
    }
    case 0xD2: {
      // The size test must stay first, since the comparison and data[5] rely on six bytes: the
      // access code, then 01 or 00 for emulation on or off.
      if (data.size() != 6 ||
          !std::equal(config_.access_code.begin(), config_.access_code.end(), data.begin()) || data[5] > 1)
        return refuse();
      emulation_ = data[5] == 1;
      return accept();
    }
    case 0xD3:
      return plain([&] { stored_ = Settings{hz_, mode_, volume_, squelch_}; });
  }
  return refuse();
}

Bytes Receiver::status() {
  const Heard h = heard();
  const bool pending = faults.dtmf_flood || !dtmf_.empty();
  uint8_t b4 = (remote_ ? 0x01 : 0) | (pending ? 0x02 : 0) | (dtmf_overrun_ ? 0x04 : 0) |
               (h.squelch_open ? 0x10 : 0) | (h.ctcss_tenths ? 0x20 : 0) | (h.nrz ? 0x40 : 0);
  uint8_t b5 = (tape_ ? 0x01 : 0) | (speaker_ ? 0x02 : 0) | (search_window_ ? 0x04 : 0) |
               (h.audio ? 0x10 : 0) | (scanning_ ? 0x20 | 0x40 : 0);
  uint8_t b6 =
      (frequency_received_ ? 0x01 : 0) | (mode_received_ ? 0x02 : 0) | (pipeline_received_ ? 0x04 : 0);
  // The "received" flags report what came in since the previous status.
  frequency_received_ = mode_received_ = pipeline_received_ = false;
  Bytes data{b4, b5, b6};
  // In emulation the reply stops after three data bytes; the LTR setting is a fourth, native-only
  // one.
  if (!emulation_) data.push_back(ltr_ ? 0x01 : 0x00);
  return data_reply({0x7F, 0x05}, data);
}

Bytes Receiver::identity() {
  Bytes id = emulation_ ? IDENTITY_EMULATION : IDENTITY_NATIVE;
  // The fault replaces just the name; firmware and the closing 00 still follow.
  if (faults.identity) id.assign(faults.identity->begin(), faults.identity->end());
  id.push_back(config_.firmware);
  id.push_back(0x00);
  return data_reply({0x7F, 0x09}, id);
}

// Each call takes one digit, even when the invalid fault hides it behind 0x16. During a flood the
// codes cycle 0 to 15 and the real queue is left alone, so its digits and the overrun flag are
// still there afterwards.
Bytes Receiver::read_dtmf() {
  int code = NO_DIGIT;
  if (faults.dtmf_flood) {
    code = flood_code_;
    flood_code_ = (flood_code_ + 1) % 16;
  } else if (!dtmf_.empty()) {
    code = dtmf_.front();
    dtmf_.pop_front();
    if (dtmf_.empty()) dtmf_overrun_ = false;
  }
  return data_reply({0x7F, 0x08}, {faults.invalid ? uint8_t{0x16} : to_bcd(code)});
}

}  // namespace qvx::sim
