// Control commands: faults and front-panel actions, one command per line.
#include <algorithm>
#include <vector>

#include "sim/engine.h"
#include "sim/station_file.h"
#include "sim/trace.h"
#include "sim/words.h"

namespace qvx::sim {

namespace {

// The action stays none, so the port owner only prints the text. main compares the answer of each
// start-up command with exactly "ok", so another wording here would make those options fail.
Answer ok() { return {"ok"}; }
Answer error(const std::string& why) { return {"error: " + why}; }

}  // namespace

// One static string, which main prints after its own usage text for --help. A command added to
// control() needs its entry here and in the short list that "help" answers.
const char* Engine::control_help() {
  return "Control commands (one per line; each answers one line, \"ok\" or \"error: ...\"):\n"
         "  refuse CMD N|always|off  refuse receiver requests whose command bytes start\n"
         "                           with hex CMD (e.g. refuse 7F05 3); refuse clear\n"
         "                           drops every rule\n"
         "  invalid on|off           reads answer digits above 9 and unlisted codes\n"
         "  silent on|off            nothing answers; off also ends silent-for and\n"
         "                           silent-after\n"
         "  silent-for SECONDS       silent from now for that long\n"
         "  silent-after SECONDS     silent from that long from now on\n"
         "  echo on|off              every byte the program sends comes back, as on a\n"
         "                           two-wire line\n"
         "  noise on|off             random bytes between frames, with runs of 300\n"
         "                           bytes without FE\n"
         "  answer-twice on|off      every reply goes out twice, back to back\n"
         "  answer-late on|off       each request is answered with the reply to the\n"
         "                           one before (the first gets none; off drops the\n"
         "                           reply held back)\n"
         "  identity XYZ|auto        answer the identity query with another three\n"
         "                           characters\n"
         "  dtmf-flood on|off        a DTMF digit waits in every status\n"
         "  dtmf DIGITS              the receiver hears these DTMF keys (0-9 A-D * #)\n"
         "  squelch open|closed|auto squelch held open or closed, or following the\n"
         "                           channel\n"
         "  signal DBM|auto          signal strength, e.g. signal -85\n"
         "  audio on|off|auto        modulation present\n"
         "  ctcss HZ|off|auto        CTCSS tone, e.g. ctcss 88.5\n"
         "  dcs CODE|off|auto        DCS code, e.g. dcs 023 (seen with the DCS decoder)\n"
         "  ltr A GG HH III FF|off|auto\n"
         "                           LTR area, go-to, home, ID, free (seen with the\n"
         "                           LTR decoder)\n"
         "  search-window on|off     the search-window status bit\n"
         "  frequency HZ             tune from the front panel\n"
         "  mode AM|NFM|WFM          demodulation from the front panel\n"
         "  tallymeter on|off        the accessory plugged in or not\n"
         "  cellular on|off          the unit tunes the cellular bands or not\n"
         "  station add FREQ_MHZ DBM [SETTINGS]\n"
         "                           a station in the band model, written as a line\n"
         "                           of a stations file, e.g. station add 146.52 -60\n"
         "                           tone=88.5 silent\n"
         "  station list             stations N: each station as a stations file line\n"
         "                           with (on) or (off) the air, between \" | \"\n"
         "  key FREQ_MHZ on|off [SECONDS]\n"
         "                           key the station on FREQ_MHZ up or down, for\n"
         "                           SECONDS or until key FREQ_MHZ auto\n"
         "  key FREQ_MHZ auto        the station back to its schedule\n"
         "  stats                    stats status=N requests=N rx_bytes=N tx_bytes=N\n"
         "                           frames_in=N frames_out=N\n"
         "  state                    state frequency=HZ mode=AM|NFM|WFM volume=N\n"
         "                           squelch=N\n"
         "  hangup                   close the line (the pseudo-terminal and a --link\n"
         "                           go away)\n"
         "  reopen                   a new line; answers \"pty PATH\"\n"
         "  quit                     end the simulator\n";
}

// Runs one command by comparing its first word with each name in turn; the matching branch checks
// its arguments, stores the setting and returns. Faults in the replies and pinned readings go into
// the receiver, while silence, echo, noise and late or double answers are the engine's own
// members, read in on_frame, on_byte, noise_byte and queue_reply. A setting therefore works from
// the next byte or frame handled, and replies already queued go out as they are.
Answer Engine::control(const std::string& text, double now) {
  const std::vector<std::string> w = split_words(text);
  if (w.empty()) return error("empty command");
  const std::string& cmd = w[0];
  const size_t n = w.size();
  Receiver& rx = receiver_;
  // Traced before it is carried out, so a command that ends in an error is in the trace too; an
  // empty one has already returned.
  trace(trace_note(now, "control: " + text));
  // What the band model hears depends on the time, the tuning and the
  // mode: those commands change it from now on, after what came before.
  const bool band_command = cmd == "station" || cmd == "key";
  if (band_command || cmd == "frequency" || cmd == "mode") rx.advance(now);
  if (band_command) return band_control(w, now);

  // Stores the value only once it has parsed: "echo maybe" answers with the usage and leaves the
  // switch as it was.
  auto switch_cmd = [&](bool& target) {
    auto v = n == 2 ? on_off(w[1]) : std::nullopt;
    if (!v) return error("usage: " + cmd + " on|off");
    target = *v;
    return ok();
  };

  if (cmd == "refuse") {
    if (n == 2 && w[1] == "clear") {
      rx.faults.refusals.clear();
      return ok();
    }
    auto prefix = n == 3 ? parse_hex(w[1]) : std::nullopt;
    if (!prefix) return error("usage: refuse CMD N|always|off, or refuse clear");
    // The count doubles as a code: -1 stands for always and 0 for off, which is why a typed count
    // has to start at 1.
    auto times = w[2] == "always" ? std::optional<long>(-1)
                 : w[2] == "off"  ? std::optional<long>(0)
                                  : integer(w[2], 1, 1'000'000);
    if (!times) return error("refuse: N must be a positive count, always or off");
    // A rule replaces an earlier one with exactly the same bytes. "refuse 7F05 3" and then "refuse
    // 7F05 1" leaves one rule with count 1, and "refuse 7F05 off" removes it and adds nothing. A
    // rule for 7F alone is a different prefix and stays.
    std::erase_if(rx.faults.refusals, [&](const Refusal& r) { return r.prefix == *prefix; });
    if (*times) rx.faults.refusals.push_back({*prefix, static_cast<int>(*times)});
    return ok();
  }
  if (cmd == "invalid") return switch_cmd(rx.faults.invalid);
  if (cmd == "dtmf-flood") return switch_cmd(rx.faults.dtmf_flood);
  if (cmd == "echo") return switch_cmd(echo_);
  if (cmd == "answer-twice") return switch_cmd(answer_twice_);
  if (cmd == "answer-late") {
    Answer a = switch_cmd(answer_late_);
    // A reply kept from before must not turn up as the answer to some request after the fault is
    // switched on again.
    if (!answer_late_) held_.reset();
    return a;
  }
  if (cmd == "noise") {
    bool was = noise_;
    Answer a = switch_cmd(noise_);
    // Only the step from off to on makes a burst due at once. A repeated "noise on" leaves the
    // current pause between bursts alone.
    if (noise_ && !was) noise_next_ = now;
    return a;
  }
  if (cmd == "silent") {
    auto v = n == 2 ? on_off(w[1]) : std::nullopt;
    if (!v) return error("usage: silent on|off");
    // Silence is one window, from silent_from_ up to but not including silent_until_. Minus
    // infinity to infinity covers every time; a start at infinity is never reached, which also
    // cancels a window set by silent-for or silent-after.
    silent_from_ = *v ? -Line::NEVER : Line::NEVER;
    silent_until_ = Line::NEVER;
    return ok();
  }
  if (cmd == "silent-for" || cmd == "silent-after") {
    auto s = n == 2 ? seconds(w[1]) : std::nullopt;
    if (!s) return error("usage: " + cmd + " SECONDS");
    // Both commands replace the whole window. At time 10, "silent-for 5" gives 10 to 15 and
    // "silent-after 5" gives 15 to infinity. So silent-for after "silent on" ends that silence
    // too, once its seconds are over.
    silent_from_ = cmd == "silent-for" ? now : now + *s;
    silent_until_ = cmd == "silent-for" ? now + *s : Line::NEVER;
    return ok();
  }
  if (cmd == "identity") {
    if (n == 2 && w[1] == "auto") {
      rx.faults.identity.reset();
      return ok();
    }
    // Any three bytes but those that end or start a frame.
    bool fits = n == 2 && w[1].size() == 3 &&
                std::none_of(w[1].begin(), w[1].end(), [](char c) { return static_cast<uint8_t>(c) >= END; });
    // The words were split at blanks, so an identity with a blank in it arrives as more than two
    // words and is turned down here.
    if (!fits) return error("usage: identity XYZ|auto (three characters)");
    rx.faults.identity = w[1];
    return ok();
  }
  if (cmd == "dtmf") {
    if (n != 2) return error("usage: dtmf DIGITS");
    // The keys are checked in a pass of their own before the receiver hears the first one, so
    // "dtmf 12X" answers with an error and leaves no 1 and 2 behind.
    for (char c : w[1])
      if (dtmf_code(c) < 0) return error(std::string("dtmf: not a DTMF key: ") + c);
    for (char c : w[1]) rx.hear_dtmf(static_cast<uint8_t>(dtmf_code(c)));
    return ok();
  }
  if (cmd == "squelch") {
    // The pin has three states: true and false hold the squelch, and an empty optional lets it
    // follow the channel again.
    if (n == 2 && w[1] == "open")
      rx.pins.squelch = true;
    else if (n == 2 && w[1] == "closed")
      rx.pins.squelch = false;
    else if (n == 2 && w[1] == "auto")
      rx.pins.squelch.reset();
    else
      return error("usage: squelch open|closed|auto");
    return ok();
  }
  if (cmd == "signal") {
    if (n == 2 && w[1] == "auto") {
      rx.pins.signal.reset();
      return ok();
    }
    // The pin holds the strength without its minus sign: "signal -85" stores 85. The range 0 to
    // 199 is therefore that of the number after the sign.
    auto v = n == 2 ? integer(w[1][0] == '-' ? w[1].substr(1) : w[1], 0, 199) : std::nullopt;
    if (!v) return error("usage: signal DBM|auto (-199 to 0)");
    rx.pins.signal = static_cast<int>(*v);
    return ok();
  }
  if (cmd == "audio") {
    if (n == 2 && w[1] == "auto") {
      rx.pins.audio.reset();
      return ok();
    }
    auto v = n == 2 ? on_off(w[1]) : std::nullopt;
    if (!v) return error("usage: audio on|off|auto");
    rx.pins.audio = *v;
    return ok();
  }
  if (cmd == "ctcss" || cmd == "dcs") {
    // The two pins share this branch but not their value for off: 0 for the tone and -1 for the
    // code, because 0 is a number the DCS branch below accepts as a code.
    auto& pin = cmd == "ctcss" ? rx.pins.ctcss_tenths : rx.pins.dcs_code;
    if (n == 2 && w[1] == "auto")
      pin.reset();
    else if (n == 2 && w[1] == "off")
      pin = cmd == "ctcss" ? 0 : -1;
    else {
      std::optional<int> v;
      if (n == 2 && cmd == "ctcss") v = tone_tenths(w[1]);
      // The length is checked as well as the value, so "0023" is turned down although its number
      // would fit.
      if (n == 2 && cmd == "dcs" && w[1].size() <= 3)
        if (auto code = integer(w[1], 0, 999)) v = static_cast<int>(*code);
      if (!v)
        return error(cmd == "ctcss" ? "usage: ctcss HZ|off|auto (e.g. 88.5)"
                                    : "usage: dcs CODE|off|auto (e.g. 023)");
      pin = *v;
    }
    return ok();
  }
  // The five numbers are stored in the order typed. An area of -1, which cannot be typed, marks
  // LTR as pinned off, while an empty pin means auto.
  if (cmd == "ltr") {
    if (n == 2 && w[1] == "auto")
      rx.pins.ltr.reset();
    else if (n == 2 && w[1] == "off")
      rx.pins.ltr = std::array<int, 5>{-1, 0, 0, 0, 0};
    else {
      // The largest value of each field, by its width in "A GG HH III FF": one digit for the area,
      // three for the ID, two for the others.
      static constexpr long LIMITS[] = {9, 99, 99, 999, 99};
      // Filled in a local array first, so a bad third field does not leave the pin half changed. A
      // wrong number of words already fails at the first field.
      std::array<int, 5> ltr{};
      for (size_t i = 0; i < 5; ++i) {
        auto v = n == 6 ? integer(w[i + 1], 0, LIMITS[i]) : std::nullopt;
        if (!v) return error("usage: ltr AREA GOTO HOME ID FREE|off|auto (e.g. ltr 3 12 05 023 11)");
        ltr[i] = static_cast<int>(*v);
      }
      rx.pins.ltr = ltr;
    }
    return ok();
  }
  if (cmd == "search-window") {
    auto v = n == 2 ? on_off(w[1]) : std::nullopt;
    if (!v) return error("usage: search-window on|off");
    rx.set_search_window(*v);
    return ok();
  }
  if (cmd == "frequency") {
    // The bound is the largest ten-digit number, as many digits as the five packed bytes of a
    // frequency hold. Whether the receiver takes the frequency is up to tune().
    auto hz = n == 2 ? integer(w[1], 0, 9'999'999'999) : std::nullopt;
    if (!hz) return error("usage: frequency HZ");
    if (!rx.tune(static_cast<uint64_t>(*hz)))
      return error("frequency: the receiver does not tune " + w[1] + " Hz");
    return ok();
  }
  if (cmd == "mode") {
    if (n == 2 && w[1] == "AM")
      rx.set_mode(Mode::AM);
    else if (n == 2 && w[1] == "NFM")
      rx.set_mode(Mode::NFM);
    else if (n == 2 && w[1] == "WFM")
      rx.set_mode(Mode::WFM);
    else
      return error("usage: mode AM|NFM|WFM");
    return ok();
  }
  if (cmd == "tallymeter" || cmd == "cellular") {
    auto v = n == 2 ? on_off(w[1]) : std::nullopt;
    if (!v) return error("usage: " + cmd + " on|off");
    if (cmd == "tallymeter")
      rx.set_tallymeter(*v);
    else
      rx.set_cellular(*v);
    return ok();
  }
  // These commands take no arguments; with a word too many, as in "stats now", they fall through
  // to the unknown command answer at the end.
  if (cmd == "stats" && n == 1) return {stats_line()};
  if (cmd == "state" && n == 1) return {state_line()};
  // The engine has no port to close, so it only passes the action on. The owner closes the port
  // and then calls line_down().
  if (cmd == "hangup" && n == 1) return {"ok", Action::hangup};
  // The text is empty because the answer is the path of the new line, which the owner knows only
  // once it has opened it.
  if (cmd == "reopen" && n == 1) return {"", Action::reopen};
  if (cmd == "quit" && n == 1) return {"ok", Action::quit};
  if (cmd == "help" && n == 1)
    return {
        "commands: refuse invalid silent silent-for silent-after echo noise answer-twice answer-late "
        "identity "
        "dtmf-flood dtmf squelch signal audio ctcss dcs ltr search-window frequency "
        "mode tallymeter cellular station key stats state hangup reopen quit"};
  // The command is repeated as it came; main escapes its control bytes when it writes the answer.
  return error("unknown command: " + text);
}

}  // namespace qvx::sim
