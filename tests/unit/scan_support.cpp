/*
 * Builds one CSV row by column name, passes list text through the fake file system to the real
 * loader, and turns the messages it noted into strings for tests to compare.
 */
#include "tests/unit/scan_support.h"

#include <sstream>

namespace qvx::test {

std::string chirp_row(std::initializer_list<std::pair<const char*, std::string>> changes) {
  std::vector<std::string> names, values;
  std::stringstream header(CHIRP_HEADER);
  std::stringstream row("1,Simplex,146.520000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,,50W,,,,,");
  for (std::string s; std::getline(header, s, ',');) names.push_back(s);
  for (std::string s; std::getline(row, s, ',');) values.push_back(s);
  // getline yields no field after the last comma, so the row gives 20 values for 21 columns; this
  // adds the empty DVCODE.
  values.resize(names.size());
  // An unknown column name changes nothing, and values go in unquoted, so a comma in one would
  // shift later columns.
  for (const auto& [name, value] : changes)
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) values[i] = value;
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) out += (i ? "," : "") + values[i];
  return out;
}

LoadResult load_text(const std::string& text, ChannelList* list) {
  fake::put_file(LIST_PATH, text);
  return load_channel_list(LIST_PATH, list);
}

std::string said(const ListMessage& m) {
  return m.line ? "line " + std::to_string(m.line) + ": " + m.text : std::string(m.text);
}

std::vector<std::string> refusals(const LoadResult& result) {
  std::vector<std::string> out;
  for (int i = 0; i < result.noted; ++i) out.push_back(said(result.rows[i]));
  return out;
}

}  // namespace qvx::test
