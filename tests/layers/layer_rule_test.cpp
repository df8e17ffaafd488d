// The layer rule of docs/architecture.md, checked over the sources: the
// layer table names each folder and what it may include, and every
// `#include "folder/..."` of the program's code must be one its row allows.
// The build finds a layer only the headers of the layers below it; this
// holds the rule to the table header by header, and the table to the tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A row of the table: its folders ("link") and what they may include, each
// a folder ("state/") or a single header ("commands/band_plan.h").
struct Layers {
  std::map<std::string, std::set<std::string>> allowed;  // folder -> items
  std::vector<std::string> order;                        // folders, lowest first
};

std::vector<std::string> cells(const std::string& row) {
  std::vector<std::string> out;
  std::stringstream in(row);
  for (std::string cell; std::getline(in, cell, '|');) out.push_back(cell);
  return out;  // [0] is what stands before the first bar
}

std::vector<std::string> in_backticks(const std::string& cell) {
  std::vector<std::string> out;
  static const std::regex code("`([^`]+)`");
  for (std::sregex_iterator i(cell.begin(), cell.end(), code), end; i != end; ++i) out.push_back((*i)[1]);
  return out;
}

// The rows of the table under "## Layers" whose third column is "May include".
Layers parse_layers(const std::string& doc) {
  Layers layers;
  std::stringstream in(doc);
  bool in_section = false, in_table = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("## ", 0) == 0) in_section = line == "## Layers";
    if (!in_section) continue;
    if (line.rfind("|", 0) != 0) {
      if (in_table) break;
      continue;
    }
    std::vector<std::string> c = cells(line);
    if (c.size() < 4) continue;
    if (c[3].find("May include") != std::string::npos) {
      in_table = true;
      continue;
    }
    if (!in_table || c[1].find("---") != std::string::npos) continue;
    std::set<std::string> items;
    for (const std::string& item : in_backticks(c[3])) items.insert(item);
    for (std::string folder : in_backticks(c[1])) {
      if (folder.empty() || folder.back() != '/') continue;
      folder.pop_back();
      layers.allowed[folder] = items;
      layers.order.push_back(folder);
    }
  }
  return layers;
}

// `included` ("state/receiver.h") from a file of `folder`.
bool allowed(const Layers& layers, const std::string& folder, const std::string& included) {
  std::string top = included.substr(0, included.find('/'));
  if (top == folder) return true;
  auto row = layers.allowed.find(folder);
  if (row == layers.allowed.end()) return false;
  return row->second.count(top + "/") || row->second.count(included);
}

struct Include {
  std::string file;  // relative to the root
  int line;
  std::string header;
};

// Every `#include "x/..."` of a text.
std::vector<Include> includes_of(const std::string& file, const std::string& text) {
  std::vector<Include> out;
  static const std::regex include(R"re(^\s*#\s*include\s+"([a-z_]+/[^"]+)")re");
  std::stringstream in(text);
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    std::smatch m;
    if (std::regex_search(line, m, include)) out.push_back({file, n, m[1]});
  }
  return out;
}

std::vector<std::string> violations(const Layers& layers, const std::vector<Include>& includes) {
  std::vector<std::string> out;
  for (const Include& i : includes) {
    std::string folder = i.file.substr(0, i.file.find('/'));
    if (!allowed(layers, folder, i.header))
      out.push_back(i.file + ":" + std::to_string(i.line) + ": " + i.header);
  }
  return out;
}

std::string read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// ---- The checker on a table of its own ----

const char* const DOC = R"(# Architecture

## Layers

| Folder | What it holds | May include |
|---|---|---|
| `base/` | the lowest | — |
| `mid/`, `side/` | two beside each other | `base/` |
| `top/` | one header of mid | `base/`, `mid/one.h` |

## Elsewhere

| `stray/` | not a row of the table | `top/` |
)";

TEST(LayerRule, TheTableGivesEachFolderItsRow) {
  Layers l = parse_layers(DOC);
  EXPECT_EQ(l.order, (std::vector<std::string>{"base", "mid", "side", "top"}));
  EXPECT_TRUE(l.allowed.at("base").empty());
  EXPECT_EQ(l.allowed.at("side"), std::set<std::string>{"base/"});
  EXPECT_EQ(l.allowed.at("top"), (std::set<std::string>{"base/", "mid/one.h"}));
  EXPECT_FALSE(l.allowed.count("stray"));
}

TEST(LayerRule, AnIncludeItsRowDoesNotNameIsAViolation) {
  Layers l = parse_layers(DOC);
  const std::string text =
      "#include <cstdio>\n"
      "#include \"base/a.h\"\n"
      "  #  include \"top/t.h\"\n"
      "#include \"mid/one.h\"\n"
      "#include \"mid/two.h\"\n";
  EXPECT_EQ(violations(l, includes_of("top/x.cpp", text)),
            std::vector<std::string>{"top/x.cpp:5: mid/two.h"});
  EXPECT_EQ(violations(l, includes_of("mid/y.cpp", text)), (std::vector<std::string>{"mid/y.cpp:3: top/t.h"}))
      << "upwards";
  EXPECT_EQ(violations(l, includes_of("side/z.cpp", "#include \"mid/one.h\"\n")),
            std::vector<std::string>{"side/z.cpp:1: mid/one.h"})
      << "beside";
  EXPECT_EQ(violations(l, includes_of("base/b.cpp", "#include \"base/c.h\"\n")), std::vector<std::string>{})
      << "its own folder";
}

// ---- The program ----

const fs::path ROOT = QVX_SOURCE_DIR;
// Outside the layers: the simulator, the tests, the benchmark, the fuzz
// targets and the tools, and the build folders (build*/, as .gitignore has
// them); everything else with code is a layer.
const std::set<std::string> OUTSIDE = {"sim",  "tests", "bench",  "fuzz",   "scripts",
                                       "docs", "man",   "debian", "contrib"};
bool outside(const std::string& name) { return OUTSIDE.count(name) || name.rfind("build", 0) == 0; }

bool source(const fs::path& p) { return p.extension() == ".cpp" || p.extension() == ".h"; }

TEST(LayerRule, EveryFolderWithCodeHasARowAndEveryRowAFolder) {
  Layers l = parse_layers(read(ROOT / "docs/architecture.md"));
  ASSERT_FALSE(l.order.empty()) << "no layer table in docs/architecture.md";
  for (const fs::directory_entry& d : fs::directory_iterator(ROOT)) {
    std::string name = d.path().filename().string();
    if (!d.is_directory() || name[0] == '.' || outside(name)) continue;
    bool code = false;
    for (const fs::directory_entry& f : fs::recursive_directory_iterator(d.path())) code |= source(f.path());
    EXPECT_TRUE(!code || l.allowed.count(name)) << name << "/ has no row in the layer table";
  }
  for (const std::string& folder : l.order) EXPECT_TRUE(fs::is_directory(ROOT / folder)) << folder;
}

TEST(LayerRule, EveryIncludeOfTheProgramIsOneItsRowAllows) {
  Layers l = parse_layers(read(ROOT / "docs/architecture.md"));
  std::vector<Include> all;
  for (const std::string& folder : l.order)
    for (const fs::directory_entry& f : fs::recursive_directory_iterator(ROOT / folder)) {
      if (!source(f.path())) continue;
      std::vector<Include> found = includes_of(fs::relative(f.path(), ROOT).string(), read(f.path()));
      all.insert(all.end(), found.begin(), found.end());
    }
  EXPECT_GT(all.size(), 100u) << "the sources were found";
  std::vector<std::string> wrong = violations(l, all);
  std::string listed;
  for (const std::string& w : wrong) listed += "\n  " + w;
  EXPECT_TRUE(wrong.empty()) << "includes the layer table does not allow:" << listed;
}

}  // namespace
