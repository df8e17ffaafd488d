// Text as the tests read it back from a program's output or a file.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace e2e {

// The lines of `text` without their newlines; a last line without one counts.
inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

}  // namespace e2e
