/*
 * Breaks a line into words and converts single words to values, giving nullopt (or -1 for a DTMF
 * key) instead of throwing on bad text. The numeric readers check that the whole word was used,
 * and frequencies are handled in whole hertz so that no rounding creeps in.
 */
#include "sim/words.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <sstream>

namespace qvx::sim {

std::vector<std::string> split_words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::optional<bool> on_off(const std::string& w) {
  if (w == "on") return true;
  if (w == "off") return false;
  return std::nullopt;
}

std::optional<long> integer(const std::string& w, long lo, long hi) {
  long v = 0;
  // std::from_chars skips no blanks and takes no leading '+'. An empty word or a number too big
  // for long sets `ec`; "12x" stops short of the end.
  auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  if (ec != std::errc() || end != w.data() + w.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

std::optional<double> seconds(const std::string& w) {
  double v = 0;
  auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  // Written as !(v >= 0) so that NaN, which std::from_chars can read from "nan", fails as well.
  if (ec != std::errc() || end != w.data() + w.size() || !(v >= 0) || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<int> tone_tenths(const std::string& w) {
  auto dot = w.find('.');
  auto whole = integer(w.substr(0, dot), 0, 999);
  if (!whole) return std::nullopt;
  int tenths = 0;
  if (dot != std::string::npos) {
    // Exactly one digit must follow the dot: "88.5" gives 88 * 10 + 5 = 885, while "88." and
    // "88.55" are refused.
    auto t = w.size() == dot + 2 ? integer(w.substr(dot + 1), 0, 9) : std::nullopt;
    if (!t) return std::nullopt;
    tenths = static_cast<int>(*t);
  }
  int v = static_cast<int>(*whole) * 10 + tenths;
  return v > 0 ? std::optional<int>(v) : std::nullopt;
}

int dtmf_code(char c) {
  static constexpr char KEYS[] = "0123456789ABCD*#";
  // Stops at 16 so that the array's closing NUL is never matched. Lower-case letters count as
  // their capitals.
  for (int i = 0; i < 16; ++i)
    if (KEYS[i] == std::toupper(static_cast<unsigned char>(c))) return i;
  return -1;
}

std::optional<uint64_t> megahertz(const std::string& w) {
  constexpr size_t DECIMALS = 6;
  auto dot = w.find('.');
  std::string whole = w.substr(0, dot);
  std::string fraction = dot == std::string::npos ? "" : w.substr(dot + 1);
  auto all_digits = [](const std::string& s) {
    for (char c : s)
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
  };
  if (whole.empty() || whole.size() > 4 || fraction.size() > DECIMALS || !all_digits(whole) ||
      !all_digits(fraction) || (dot != std::string::npos && fraction.empty()))
    return std::nullopt;
  // Padding makes the fraction a count of hertz: "52" becomes 520000, so "146.52" gives 146520000.
  // With four whole digits the result can pass 32 bits, hence the 64-bit type.
  fraction.resize(DECIMALS, '0');
  return std::stoull(whole) * 1'000'000 + std::stoull(fraction);
}

std::string megahertz_text(uint64_t hz) {
  std::string text = std::to_string(hz / 1'000'000);
  // Adding 1'000'000 keeps the leading zeros: for 851012500 the remainder 12500 becomes "1012500",
  // then "012500", and the text ends as "851.0125".
  std::string fraction = std::to_string(1'000'000 + hz % 1'000'000).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return fraction.empty() ? text : text + "." + fraction;
}

}  // namespace qvx::sim
