// The table of the panel's keys against what the README and the manual
// page list by hand, and the texts the key list and --help print from it.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "channels/channels.h"
#include "control/panel_keys.h"
#include "hits/hits_part.h"
#include "link/keys.h"
#include "scope/band_scope.h"

namespace qvx {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The whole table as main() makes it: the panel's own rows and the rows
// the parts add, the band scope's B, the hits view's H and the channel
// view's C, in that order.
Rows table_rows() {
  panel_keys_reset();
  EXPECT_TRUE(scope::scope_add_key());
  EXPECT_TRUE(hits::hits_add_key());
  channels::channels_keys();
  Rows rows;
  for (int i = 0; i < panel_key_row_count(); ++i) {
    rows.emplace_back();
    for (const PanelKey& k : panel_key_row(i).keys)
      if (k.code) rows.back().push_back(k.name);
  }
  panel_keys_reset();
  return rows;
}

std::vector<std::string> split(const std::string& text, const std::string& by) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t at; (at = text.find(by, from)) != std::string::npos; from = at + by.size())
    out.push_back(text.substr(from, at - from));
  out.push_back(text.substr(from));
  return out;
}

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// README.md's "## Keys": the first cell of each row of its table, "N / W / A".
Rows readme_rows() {
  Rows rows;
  bool in_keys = false, in_table = false;
  for (const std::string& l : lines_of(QVX_SOURCE_DIR "/README.md")) {
    if (l.rfind("## ", 0) == 0) in_keys = l == "## Keys";
    if (!in_keys) continue;
    if (l.rfind("| Key |", 0) == 0) {
      in_table = true;
      continue;
    }
    if (!in_table || l.rfind("|---", 0) == 0) continue;
    if (l.rfind("| ", 0) != 0) break;
    rows.push_back(split(l.substr(2, l.find(" |", 2) - 2), " / "));
  }
  return rows;
}

// The manual page's KEYS: the tag after each .TP, `.B F` or
// `.BR N " / " W " / " A`, with "\-" for a minus.
Rows man_rows() {
  Rows rows;
  bool in_keys = false, tag_next = false;
  for (std::string l : lines_of(QVX_SOURCE_DIR "/man/quorvix.1.in")) {
    if (l.rfind(".SH ", 0) == 0) in_keys = l == ".SH KEYS";
    if (!in_keys) continue;
    if (l.rfind(".TP", 0) == 0) {
      tag_next = true;
      continue;
    }
    if (!tag_next) continue;
    tag_next = false;
    for (size_t at; (at = l.find("\\-")) != std::string::npos;) l.replace(at, 2, "-");
    std::string tag = l.substr(l.find(' ') + 1);
    rows.push_back(split(tag, " \" / \" "));
  }
  return rows;
}

TEST(PanelKeys, TheReadmeAndTheManualPageListTheTablesKeys) {
  Rows table = table_rows();
  ASSERT_EQ(table.size(), static_cast<size_t>(PANEL_KEY_ROWS + 3));
  EXPECT_EQ(readme_rows(), table) << "README.md, ## Keys";
  EXPECT_EQ(man_rows(), table) << "man/quorvix.1.in, KEYS";
}

// One action per key: a code twice would leave the second row dead.
TEST(PanelKeys, EveryKeyHasOneCodeAndEveryCodeOneKey) {
  std::set<int> codes;
  for (const PanelKeyRow& row : PANEL_KEYS)
    for (const PanelKey& k : row.keys) {
      if (!k.code) continue;
      EXPECT_TRUE(codes.insert(k.code).second) << k.name;
      if (k.also) {
        EXPECT_TRUE(codes.insert(k.also).second) << k.name << "'s other code";
      }
      EXPECT_FALSE(k.code >= 'a' && k.code <= 'z') << k.name << ": the panel upper-cases letters";
      EXPECT_NE(k.action, nullptr) << k.name;
    }
  EXPECT_TRUE(codes.count(KEY_CTRL_X) && codes.count(KEY_F1) && codes.count(KEY_PLUS_10));
}

TEST(PanelKeys, TheKeyListAndHelpNameTheKeysTheirWays) {
  char names[32];
  key_names(PANEL_KEYS[1], KeyNames::list, names, sizeof names);
  EXPECT_STREQ(names, "N  W  A");
  key_names(PANEL_KEYS[1], KeyNames::brief, names, sizeof names);
  EXPECT_STREQ(names, "N/W/A");
  key_names(PANEL_KEYS[PANEL_KEY_ROWS - 2], KeyNames::brief, names, sizeof names);
  EXPECT_STREQ(names, "? or F1") << "no slash beside a sign";

  char text[1024];
  key_summary(text, sizeof text, 80);
  std::string summary = text;
  EXPECT_EQ(
      summary.rfind("Keys on the panel: F frequency (Enter tunes, Escape cancels), N/W/A narrow FM,\n", 0),
      0u)
      << summary;
  std::istringstream lines(summary);
  for (std::string l; std::getline(lines, l);) EXPECT_LE(l.size(), 80u) << l;
  EXPECT_NE(summary.find("? or F1 the key list over the panel, Ctrl-X leave.\n"), std::string::npos);
}

}  // namespace
}  // namespace qvx
