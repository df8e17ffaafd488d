// A JSON writer into a buffer of the caller's: objects, arrays, strings,
// numbers, booleans and null, with the commas and escapes put in. No heap.
// A text that does not fit sets a flag and writes no more, so a message is
// either whole or refused, never cut. Strings are written as valid UTF-8
// whatever they hold (a byte that is not is written as U+FFFD), since a
// WebSocket text message that is not UTF-8 makes the browser close the
// socket.
#pragma once

#include <cstdint>

namespace qvx::web {

class JsonOut {
 public:
  JsonOut(char* buffer, int size) : out_(buffer), size_(size) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // A member's name, before its value.
  void key(const char* name);
  void string(const char* text);  // null: the empty string
  void string(const char* text, int length);
  void number(int64_t value);
  // tenths as a decimal: -855 as -85.5
  void tenths(int64_t value);
  void boolean(bool value);
  void null();

  // A member: its name, then its value.
  void text_member(const char* name, const char* text) {
    key(name);
    string(text);
  }
  void number_member(const char* name, int64_t value) {
    key(name);
    number(value);
  }
  void bool_member(const char* name, bool value) {
    key(name);
    boolean(value);
  }

  bool ok() const { return !overflow_; }
  // The length written, or -1 when it did not fit.
  int length() const { return overflow_ ? -1 : used_; }
  const char* text() const { return out_; }

 private:
  static constexpr int DEPTH = 8;
  void raw(const char* text, int length);
  void put(char c);
  void before_value();
  void quoted(const char* text, int length);

  char* out_;
  int size_;
  int used_ = 0;
  bool overflow_ = false;
  int depth_ = 0;
  bool first_[DEPTH] = {};
  bool after_key_ = false;
};

}  // namespace qvx::web
