// A strict reader of one JSON text (RFC 8259), for the tests of the
// activity log's JSON Lines: every value, number and escape must be of the
// grammar (no leading zeros, no NaN, no trailing comma, no control
// character in a string, no key twice), with nothing before or after it.
// The members of the top object are kept, each with its kind and its value
// as text. Header only, for the unit and the end-to-end tests alike.
#pragma once

#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace json_check {

enum class Kind { string, number, literal, object, array };
inline std::ostream& operator<<(std::ostream& os, Kind kind) {
  const char* names[] = {"string", "number", "literal", "object", "array"};
  return os << names[static_cast<int>(kind)];
}

struct Member {
  Kind kind;
  std::string text;  // a string's value, unescaped; a number, object or array as written
};
using Members = std::map<std::string, Member>;

class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  // "" when the text is one JSON object, its members then in `top`;
  // otherwise what is wrong and where.
  std::string object(Members& top) {
    space();
    if (!peek('{')) return fail("not an object");
    Kind kind;
    std::string text;
    if (!value(kind, text, &top, 0)) return error_;
    space();
    if (i_ != s_.size()) return fail("text after the object");
    return "";
  }

  // "" when the text is one JSON array, its items then in `items`.
  std::string array(std::vector<Member>& items) {
    space();
    if (!peek('[')) return fail("not an array");
    if (!array_body(0, &items)) return error_;
    space();
    if (i_ != s_.size()) return fail("text after the array");
    return "";
  }

 private:
  static constexpr int DEPTH = 32;

  bool peek(char c) const { return i_ < s_.size() && s_[i_] == c; }
  bool eat(char c) {
    if (!peek(c)) return false;
    ++i_;
    return true;
  }
  void space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  std::string fail(const std::string& what) {
    error_ = what + " at offset " + std::to_string(i_);
    return error_;
  }
  bool bad(const std::string& what) {
    fail(what);
    return false;
  }
  static bool digit(char c) { return c >= '0' && c <= '9'; }

  bool value(Kind& kind, std::string& text, Members* members, int depth) {
    if (depth > DEPTH) return bad("nested too deep");
    space();
    if (i_ >= s_.size()) return bad("a value missing");
    char c = s_[i_];
    kind = c == '{' ? Kind::object : c == '[' ? Kind::array : c == '"' ? Kind::string : Kind::number;
    size_t start = i_;
    if (c == '{' || c == '[') {
      if (!(c == '{' ? object_body(members, depth) : array_body(depth))) return false;
      text = s_.substr(start, i_ - start);  // an object or array as written, to be read again
      return true;
    }
    if (c == '"') return string(text);
    if (c == '-' || digit(c)) return number(text);
    for (std::string_view word : {"true", "false", "null"})
      if (s_.substr(i_, word.size()) == word) {
        i_ += word.size();
        kind = Kind::literal;
        text = word;
        return true;
      }
    return bad(std::string("not a value: '") + c + "'");
  }

  bool object_body(Members* members, int depth) {
    Members ignored;
    Members& into = members ? *members : ignored;
    eat('{');
    space();
    if (eat('}')) return true;
    for (;;) {
      space();
      std::string key;
      if (!peek('"')) return bad("a key must be a string");
      if (!string(key)) return false;
      space();
      if (!eat(':')) return bad("':' missing");
      Member m{Kind::literal, ""};
      if (!value(m.kind, m.text, nullptr, depth + 1)) return false;
      if (!into.emplace(key, m).second) return bad("key \"" + key + "\" twice");
      space();
      if (eat('}')) return true;
      if (!eat(',')) return bad("',' or '}' missing");
    }
  }

  bool array_body(int depth, std::vector<Member>* items = nullptr) {
    eat('[');
    space();
    if (eat(']')) return true;
    for (;;) {
      Kind kind;
      std::string text;
      if (!value(kind, text, nullptr, depth + 1)) return false;
      if (items) items->push_back({kind, text});
      space();
      if (eat(']')) return true;
      if (!eat(',')) return bad("',' or ']' missing");
    }
  }

  // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
  bool number(std::string& text) {
    size_t start = i_;
    eat('-');
    if (eat('0')) {
      if (i_ < s_.size() && digit(s_[i_])) return bad("a number with a leading zero");
    } else if (i_ < s_.size() && digit(s_[i_])) {
      while (i_ < s_.size() && digit(s_[i_])) ++i_;
    } else {
      return bad("a number without digits");
    }
    if (eat('.')) {
      if (i_ >= s_.size() || !digit(s_[i_])) return bad("no digit after the decimal point");
      while (i_ < s_.size() && digit(s_[i_])) ++i_;
    }
    if (eat('e') || eat('E')) {
      if (!eat('+')) eat('-');
      if (i_ >= s_.size() || !digit(s_[i_])) return bad("no digit in the exponent");
      while (i_ < s_.size() && digit(s_[i_])) ++i_;
    }
    text = s_.substr(start, i_ - start);
    return true;
  }

  bool string(std::string& out) {
    eat('"');
    out.clear();
    while (i_ < s_.size() && s_[i_] != '"') {
      unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c < 0x20) return bad("a control character in a string");
      if (c >= 0x80) {
        if (!utf8(out)) return false;
        continue;
      }
      ++i_;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (i_ >= s_.size()) break;
      char e = s_[i_++];
      const char* plain = "\"\\/bfnrt";
      const char* meant = "\"\\/\b\f\n\r\t";
      if (const char* p = std::char_traits<char>::find(plain, 8, e)) {
        out += meant[p - plain];
      } else if (e == 'u') {
        unsigned code = 0;
        for (int k = 0; k < 4; ++k, ++i_) {
          char h = i_ < s_.size() ? s_[i_] : '\0';
          int v = digit(h)                 ? h - '0'
                  : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                  : (h >= 'A' && h <= 'F') ? h - 'A' + 10
                                           : -1;
          if (v < 0) return bad("\\u without four hex digits");
          code = code * 16 + static_cast<unsigned>(v);
        }
        put_utf8(out, code);
      } else {
        return bad(std::string("an unknown escape \\") + e);
      }
    }
    if (!eat('"')) return bad("a string without its end");
    return true;
  }

  // One character of UTF-8, well formed (no overlong form, no surrogate).
  bool utf8(std::string& out) {
    unsigned char c = static_cast<unsigned char>(s_[i_]);
    int more = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c <= 0xDF ? 1 : -1;
    if (c >= 0xF5 || more < 0) return bad("not UTF-8");
    unsigned code = c & (0x3F >> more);
    for (int k = 1; k <= more; ++k) {
      unsigned char n = i_ + k < s_.size() ? static_cast<unsigned char>(s_[i_ + k]) : 0;
      if ((n & 0xC0) != 0x80) return bad("not UTF-8");
      code = code << 6 | (n & 0x3F);
    }
    if ((more == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (more == 3 && (code < 0x10000 || code > 0x10FFFF)))
      return bad("not UTF-8");
    out.append(s_.substr(i_, static_cast<size_t>(more) + 1));
    i_ += static_cast<size_t>(more) + 1;
    return true;
  }

  static void put_utf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  std::string_view s_;
  size_t i_ = 0;
  std::string error_;
};

// "" when `line` is one strict JSON object, its members then in `members`.
inline std::string read_object(std::string_view line, Members& members) {
  members.clear();
  return Reader(line).object(members);
}

// "" when `text` is one strict JSON array, its items then in `items` (an
// object or an array among them as written, to be read again).
inline std::string read_array(std::string_view text, std::vector<Member>& items) {
  items.clear();
  return Reader(text).array(items);
}

}  // namespace json_check
