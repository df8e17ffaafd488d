#include "main/settings_file.h"

#include <ini.h>

#include <cstdio>
#include <cstring>

namespace qvx {
namespace {

// The file as inih reads it, a line at a time, through the reader below:
// it counts the lines, so that a refusal can name its line, and it stops
// at the first line refused.
struct Reading {
  std::string_view text;
  size_t at;
  int line;     // lines given to inih so far
  int refused;  // the first line refused, 0: none yet
  char* why;
  size_t why_size;
  SettingTaker take;
  void* context;
};

void refuse(Reading& r, const char* why) {
  r.refused = r.line;
  std::snprintf(r.why, r.why_size, "%s", why);
}

// A line that starts with blanks would continue the value of the line
// before it in inih's reading (Python's configparser does so): here every
// line stands alone, so they go. Sections have no meaning here either, and
// a NUL byte would cut the line short in inih's hands.
bool line_usable(Reading& r, std::string_view line, int room) {
  if (line.find('\0') != std::string_view::npos) {
    refuse(r, "a NUL byte: not a text file");
    return false;
  }
  if (!line.empty() && line[0] == '[') {
    refuse(r, "a [section] line: the keys stand alone, without sections");
    return false;
  }
  // inih takes a key up to the first '=' or ':', unless a comment (a ';'
  // after a blank) comes first; a line that is neither that, with a key
  // before it, nor a comment is refused here, before any later line is
  // taken.
  bool comment = line.empty() || line[0] == '#' || line[0] == ';';
  size_t separator = line.find_first_of("=:");
  size_t inline_comment = line.find(" ;") < line.find("\t;") ? line.find(" ;") : line.find("\t;");
  if (!comment && (separator == std::string_view::npos || separator == 0 || separator > inline_comment)) {
    refuse(r, "not a 'key = value' line");
    return false;
  }
  // inih's line buffer holds the text, its newline and the end mark.
  if (line.size() + 2 > static_cast<size_t>(room)) {
    char why[64];
    std::snprintf(why, sizeof why, "longer than the %d characters a line may have", room - 3);
    refuse(r, why);
    return false;
  }
  return true;
}

// inih's ini_reader: the next line into `str` (`num` bytes), or nullptr
// at the end of the text or once a line has been refused.
char* next_line(char* str, int num, void* stream) {
  auto& r = *static_cast<Reading*>(stream);
  if (r.refused || r.at >= r.text.size()) return nullptr;
  size_t end = r.text.find('\n', r.at);
  size_t stop = end == std::string_view::npos ? r.text.size() : end;
  std::string_view line = r.text.substr(r.at, stop - r.at);
  r.at = stop + 1;
  ++r.line;
  size_t lead = line.find_first_not_of(" \t");
  line = lead == std::string_view::npos ? std::string_view() : line.substr(lead);
  if (!line_usable(r, line, num)) return nullptr;
  if (!line.empty()) std::memcpy(str, line.data(), line.size());
  str[line.size()] = '\n';
  str[line.size() + 1] = '\0';
  return str;
}

int take_line(void* user, const char*, const char* name, const char* value) {
  auto& r = *static_cast<Reading*>(user);
  if (r.refused) return 1;
  if (r.take(r.context, r.line, name, value)) return 1;
  r.refused = r.line;
  if (r.why_size) r.why[0] = '\0';
  return 0;
}

}  // namespace

int parse_settings(std::string_view text, SettingTaker take, void* context, char* why, size_t why_size) {
  constexpr std::string_view BOM = "\xEF\xBB\xBF";  // an editor's mark of UTF-8
  if (text.substr(0, BOM.size()) == BOM) text.remove_prefix(BOM.size());
  Reading r{text, 0, 0, 0, why, why_size, take, context};
  if (why_size) why[0] = '\0';
  int first_error = ini_parse_stream(next_line, &r, take_line, &r);
  // Should inih find a line wrong that the reader passed, its word counts
  // where it comes first.
  if (first_error > 0 && (!r.refused || first_error < r.refused)) {
    r.refused = first_error;
    std::snprintf(why, why_size, "not a 'key = value' line");
  }
  return r.refused;
}

}  // namespace qvx
