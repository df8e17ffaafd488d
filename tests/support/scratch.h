// Scratch files of the tests: a directory of their own under /tmp, removed
// with all it holds when the test is done, and a file read back whole.
// Header only, for the end-to-end and the platform tests alike.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace scratch {

struct Dir {
  // /tmp/qvx-<what>-XXXXXX, made afresh; throws when it cannot be made.
  explicit Dir(const std::string& what) {
    std::string name = "/tmp/qvx-" + what + "-XXXXXX";
    if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp " + name + ": " + std::strerror(errno));
    path = name;
  }
  ~Dir() {
    std::error_code ignored;  // a test that failed half-way may leave less behind
    std::filesystem::remove_all(path, ignored);
  }
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;

  std::string path;
};

// The whole content of the file at `path`; "" when it cannot be read.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

}  // namespace scratch
