// A strict reader of the page's commands: one JSON object (RFC 8259) whose
// members are strings, numbers, true, false or null, with nothing before
// or after it but white space. Everything the grammar refuses is refused
// (a leading zero, a trailing comma, a control character or a byte that is
// no UTF-8 in a string, a lone surrogate, a name twice), and so is what a
// command never holds: a nested object or array, more than JSON_MEMBERS
// members. No heap: the strings, unescaped, go into the object's own room.
//
// Why not a library: lws's LEJP lives with lws in the platform, knows no
// duplicate names and hands numbers over as text; Debian's other JSON
// libraries allocate (jsoncpp, nlohmann-json, which also throws) or need
// an allocator of their own set up. A command is a handful of plain
// members, which this reads in about two hundred lines.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace qvx::web {

enum class JsonKind : uint8_t { string, number, boolean, null };

struct JsonMember {
  const char* name;  // unescaped, in the object's room; ends in '\0'
  int name_length;
  JsonKind kind;
  const char* text;  // a string unescaped (ends in '\0'), a number as written
  int length;
  bool truth;  // a boolean's value
};

constexpr int JSON_MEMBERS = 8;

struct JsonObject {
  int count;
  JsonMember members[JSON_MEMBERS];
  char room[2 * WEB_INPUT_BYTES + 2 * JSON_MEMBERS];  // names and strings, each with its end
};

struct JsonError {
  const char* what;  // "a string without its end", ...
  int at;            // the byte where it was found
};

// False, with what is wrong, when `text` is not such an object.
bool read_object(const char* text, int length, JsonObject& out, JsonError& error);
// The member named `name`, or null.
const JsonMember* find_member(const JsonObject& object, const char* name);
// A number without fraction or exponent that fits 64 bits.
bool whole_number(const JsonMember& member, int64_t& value);
// A string member equal to `text`.
bool is_text(const JsonMember& member, const char* text);

}  // namespace qvx::web
