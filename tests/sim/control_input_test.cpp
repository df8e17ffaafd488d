// Control lines on their way in and answers on their way out: each line
// bounded, a line beyond the bound refused whole with one short answer,
// every answer one line whatever bytes the command held.
#include "sim/control_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/engine.h"

namespace qvx::sim {
namespace {

constexpr char TOO_LONG[] = "(too long)";

// Feeds `input` in chunks of `chunk` bytes, as reads from a pipe bring it.
std::vector<std::string> lines_of(const std::string& input, size_t chunk) {
  std::vector<std::string> out;
  ControlInput in([&](const std::string& l) { out.push_back(l); }, [&] { out.push_back(TOO_LONG); });
  for (size_t at = 0; at < input.size(); at += chunk)
    in.feed(input.data() + at, std::min(chunk, input.size() - at));
  return out;
}

TEST(ControlInput, LinesAreCutAtNewlinesAndBounded) {
  const std::string longest(ControlInput::MAX_LINE, 'x');
  const std::string one_more(ControlInput::MAX_LINE + 1, 'x');
  struct Case {
    const char* what;
    std::string input;
    std::vector<std::string> lines;
  } cases[] = {
      {"two lines", "stats\nsilent on\n", {"stats", "silent on"}},
      {"no newline yet", "stats", {}},
      {"empty line", "\n", {""}},
      {"at the bound", longest + "\nstats\n", {longest, "stats"}},
      {"one byte beyond: refused whole, the next line taken", one_more + "\nstats\n", {TOO_LONG, "stats"}},
      // The end of a line too long never passes for a command of its own.
      {"a command at the end of a long line", std::string(5000, 'x') + "quit\nstats\n", {TOO_LONG, "stats"}},
      {"two long lines, two answers", one_more + "\n" + one_more + "\n", {TOO_LONG, TOO_LONG}},
  };
  for (const Case& c : cases) {
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{512}, c.input.size() + 1}) {
      EXPECT_EQ(lines_of(c.input, chunk), c.lines) << c.what << ", chunks of " << chunk;
    }
  }
}

TEST(ControlInput, SixteenMegabytesWithoutANewlineAreDroppedAsTheyCome) {
  std::vector<std::string> out;
  ControlInput in([&](const std::string& l) { out.push_back(l); }, [&] { out.push_back(TOO_LONG); });
  const std::string block(512, 'y');
  for (int i = 0; i < 16 * 2048; ++i) in.feed(block.data(), block.size());
  EXPECT_TRUE(out.empty()) << "no answer before the line ends";
  in.feed("\nstats\n", 7);
  EXPECT_EQ(out, (std::vector<std::string>{TOO_LONG, "stats"}));
}

// The answer the event loop writes for each line, through the engine.
std::string answer_to(const std::string& line) {
  Engine engine{EngineConfig{}};
  return answer_line(engine.control(line, 0).text);
}

TEST(ControlInput, EveryAnswerIsOneWholeLine) {
  const std::string cases[] = {
      std::string("stats\0", 6), std::string("st\0ats", 6), std::string("\0", 1),
      "frequency \x01\x02",      "bogus\r\x1b[2J",          "dtmf 1\x7f",
  };
  for (const std::string& line : cases) {
    std::string a = answer_to(line);
    SCOPED_TRACE(a);
    EXPECT_EQ(a.rfind("error: ", 0), 0u);
    EXPECT_EQ(std::count(a.begin(), a.end(), '\n'), 1);
    EXPECT_EQ(a.back(), '\n');
    EXPECT_TRUE(std::none_of(a.begin(), a.end() - 1, [](char c) {
      return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    })) << "a control byte in the answer";
  }
  EXPECT_EQ(answer_to(std::string("stats\0", 6)), "error: unknown command: stats\\x00\n");
  EXPECT_EQ(answer_to("stats"), answer_line(Engine{EngineConfig{}}.stats_line()));
}

}  // namespace
}  // namespace qvx::sim
