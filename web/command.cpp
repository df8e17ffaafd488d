/*
 * Turns one JSON message into a checked Command, or into a one-line reason for refusing it. The
 * FORMS table serves both directions: parsing finds a row by the command's name and checks the
 * argument by the row's kind, and action_name finds a row by its action. The steps run in a fixed
 * order, object, id, command name, member names, argument, and the first failure ends them. The
 * parsed object is one static that calls share, so two calls must not overlap.
 */
#include "web/command.h"

#include <cstdio>
#include <cstring>

#include "state/receiver.h"
#include "web/json_in.h"

namespace qvx::web {
namespace {

// Picks the branch of argument() and the columns of a Form that count: whole uses low, high and
// no_zero, word uses words, flag and none use none of these.
enum class Kind : uint8_t { none, whole, flag, word };

// A list of these ends with a null text. The matching loop and word_list both stop there, so a new
// list needs that last entry.
struct Word {
  const char* text;
  int64_t value;
};

constexpr Word MODES[] = {{"nfm", MODE_NFM}, {"wfm", MODE_WFM}, {"am", MODE_AM}, {nullptr, 0}};
constexpr Word CONTROLS[] = {{"remote", 1}, {"local", 0}, {nullptr, 0}};
constexpr Word DECODERS[] = {{"dcs", NRZ_DCS}, {"ltr", NRZ_LTR}, {nullptr, 0}};
constexpr int64_t ID_TOP = 2147483647;

// A command's form: its name, its one argument and what that may be.
struct Form {
  const char* name;
  Action action;
  const char* argument;  // null: none
  Kind kind;
  int64_t low, high;  // a whole number's range
  const Word* words;
  bool no_zero;  // step: 0 steps is no step
};

// The rows are filled by position, so they follow the order of Form's fields. A word row must have
// a list, since argument() reads it without a null test.
constexpr Form FORMS[] = {
    {"tune", Action::tune, "hz", Kind::whole, 1, 2147483647, nullptr, false},
    {"step", Action::step, "steps", Kind::whole, -100, 100, nullptr, true},
    {"mode", Action::mode, "mode", Kind::word, 0, 0, MODES, false},
    {"volume", Action::volume, "level", Kind::whole, 0, 99, nullptr, false},
    {"squelch", Action::squelch, "level", Kind::whole, 0, 99, nullptr, false},
    {"levels", Action::levels, "control", Kind::word, 0, 0, CONTROLS, false},
    {"relay", Action::relay, "on", Kind::flag, 0, 0, nullptr, false},
    {"speaker", Action::speaker, "on", Kind::flag, 0, 0, nullptr, false},
    {"decoder", Action::decoder, "decoder", Kind::word, 0, 0, DECODERS, false},
    {"scan", Action::scan, "run", Kind::flag, 0, 0, nullptr, false},
    {"search", Action::search, "run", Kind::flag, 0, 0, nullptr, false},
    {"lockout", Action::lockout, nullptr, Kind::none, 0, 0, nullptr, false},
    {"channel", Action::channel, "number", Kind::whole, 1, 999999, nullptr, false},
    {"channels", Action::channels, "from", Kind::whole, 0, 999999, nullptr, false},
};

const Form* form_named(const JsonMember& m) {
  for (const Form& s : FORMS)
    if (is_text(m, s.name)) return &s;
  return nullptr;
}

const Form& form_of(Action action) {
  for (const Form& s : FORMS)
    if (s.action == action) return s;
  // Every Action has a row above; one added without a row would end here and be named "tune".
  return FORMS[0];
}

// A name the browser sent, for its error: at most 32 bytes of it (cut at
// a character's start), a control character shown as '?', so that the
// reason stays one line whatever the name held.
const char* shown(const char* text, int length, char* out, size_t size) {
  constexpr int MOST = 32;
  int n = length;
  if (n > MOST) {
    // If the first byte left out continues a UTF-8 character, the cut moves back to that
    // character's start. With a two-byte character at bytes 31 and 32, n goes from 32 to 31 and
    // the character is dropped whole.
    n = MOST;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  size_t k = 0;
  // The 4 bytes kept free are for the three dots and the closing zero.
  for (int i = 0; i < n && k + 4 < size; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    out[k++] = c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
  }
  if (n < length) out[k++] = '.', out[k++] = '.', out[k++] = '.';
  out[k] = '\0';
  return out;
}

// Returns false so that a caller can give the reason and refuse in one statement.
bool say(char* why, int size, const char* text) {
  std::snprintf(why, static_cast<size_t>(size), "%s", text);
  return false;
}

// "nfm, wfm or am"
void word_list(const Word* words, char* out, size_t size) {
  out[0] = '\0';
  for (int i = 0; words[i].text; ++i) {
    size_t used = std::strlen(out);
    // Looks one entry ahead: the word before the closing null is joined by " or ", the ones
    // between by a comma.
    const char* joint = i == 0 ? "" : words[i + 1].text ? ", " : " or ";
    std::snprintf(out + used, size - used, "%s%s", joint, words[i].text);
  }
}

bool argument(const Form& s, const JsonMember& m, int64_t& value, char* why, int size) {
  switch (s.kind) {
    case Kind::whole:
      // The range is tested only once the number was read. A refused number may already stand in
      // value, so callers must go by the result.
      if (whole_number(m, value) && value >= s.low && value <= s.high && !(s.no_zero && value == 0))
        return true;
      std::snprintf(why, static_cast<size_t>(size), "%s of %s is a whole number from %lld to %lld%s",
                    s.argument, s.name, static_cast<long long>(s.low), static_cast<long long>(s.high),
                    s.no_zero ? ", not 0" : "");
      return false;
    case Kind::flag:
      if (m.kind == JsonKind::boolean) {
        value = m.truth ? 1 : 0;
        return true;
      }
      std::snprintf(why, static_cast<size_t>(size), "%s of %s is true or false", s.argument, s.name);
      return false;
    case Kind::word:
      for (int i = 0; s.words[i].text; ++i)
        if (is_text(m, s.words[i].text)) {
          value = s.words[i].value;
          return true;
        }
      {
        // The longest list now, "nfm, wfm or am", needs 15 bytes with its end.
        char words[64];
        word_list(s.words, words, sizeof words);
        std::snprintf(why, static_cast<size_t>(size), "%s of %s is %s", s.argument, s.name, words);
      }
      return false;
    // parse_command returns before calling this for a command without an argument.
    case Kind::none:
      break;
  }
  return false;
}

// Comparing the lengths first keeps memcmp inside both names and stops a mere beginning, such as
// "i" for "id", from matching.
bool named(const JsonMember& m, const char* name) {
  return m.name_length == static_cast<int>(std::strlen(name)) &&
         std::memcmp(m.name, name, static_cast<size_t>(m.name_length)) == 0;
}

// Every member is one the command takes.
bool members_known(const JsonObject& o, const Form& s, char* why, int size) {
  for (int i = 0; i < o.count; ++i) {
    const JsonMember& m = o.members[i];
    // The null test comes first because lockout has no argument name to measure.
    if (named(m, "cmd") || named(m, "id") || (s.argument && named(m, s.argument))) continue;
    char name[48];
    std::snprintf(why, static_cast<size_t>(size), "%s takes no member \"%s\"", s.name,
                  shown(m.name, m.name_length, name, sizeof name));
    return false;
  }
  return true;
}

// A missing id is no error and leaves `id` as the caller set it. It is written only after the
// range check, so a bad one never gets out.
bool read_id(const JsonObject& o, int64_t& id, char* why, int size) {
  const JsonMember* m = find_member(o, "id");
  if (!m) return true;
  int64_t value;
  if (!whole_number(*m, value) || value < 0 || value > ID_TOP) {
    std::snprintf(why, static_cast<size_t>(size), "id is a whole number from 0 to %lld",
                  static_cast<long long>(ID_TOP));
    return false;
  }
  id = value;
  return true;
}

JsonObject object;  // static: a command's room is 2 kB, kept off the stack

}  // namespace

bool parse_command(const char* text, int length, Command& out, char* why, int why_size) {
  // These values stand if parsing stops early, and lockout keeps the value 0 because it has no
  // argument to read.
  out = {Action::tune, 0, -1};
  JsonError error;
  if (!read_object(text, length, object, error)) {
    std::snprintf(why, static_cast<size_t>(why_size), "not a JSON object: %s at byte %d", error.what,
                  error.at);
    return false;
  }
  int64_t id = -1;
  bool id_ok = read_id(object, id, why, why_size);
  // Stored before the later checks so that their errors can carry the id: {"cmd":"foo","id":7} is
  // refused with out.id 7. A bad id leaves -1.
  out.id = id;
  if (!id_ok) return false;
  const JsonMember* cmd = find_member(object, "cmd");
  if (!cmd || cmd->kind != JsonKind::string) return say(why, why_size, "no command: \"cmd\" names one");
  const Form* s = form_named(*cmd);
  if (!s) {
    char name[48];
    std::snprintf(why, static_cast<size_t>(why_size), "unknown command \"%s\"",
                  shown(cmd->text, cmd->length, name, sizeof name));
    return false;
  }
  // Runs before the search for the argument, so a misspelt one is named: {"cmd":"tune","hzz":5}
  // gets "takes no member", not "needs".
  if (!members_known(object, *s, why, why_size)) return false;
  out.action = s->action;
  if (!s->argument) return true;
  const JsonMember* m = find_member(object, s->argument);
  if (!m) {
    std::snprintf(why, static_cast<size_t>(why_size), "%s needs \"%s\"", s->name, s->argument);
    return false;
  }
  return argument(*s, *m, out.value, why, why_size);
}

const char* action_name(Action action) { return form_of(action).name; }

// A new action counts as a change unless it is excepted here.
bool is_change(Action action) { return action != Action::channels; }

}  // namespace qvx::web
