// CSV records as RFC 4180 and the usual readers take them: line breaks of
// every kind, quoted fields with commas, quotes and line breaks, blank
// lines, a byte order mark, and the problems a reader must report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/csv.h"

namespace qvx {
namespace {

// A record as "line:field|field|..." with a trailing " !problem" when it
// has one, so that a whole reading compares in one line.
std::vector<std::string> read_all(const std::string& text) {
  std::vector<std::string> out;
  CsvReader reader(text.data(), static_cast<uint32_t>(text.size()));
  CsvRecord r;
  while (reader.next(&r)) {
    std::string s = std::to_string(r.line) + ":";
    for (int i = 0; i < r.count && i < CSV_MAX_FIELDS; ++i) {
      std::string value(csv_raw(text.data(), r.fields[i]).size(), '\0');
      value.resize(static_cast<size_t>(csv_value(text.data(), r.fields[i], value.data())));
      s += (i ? "|" : "") + value;
    }
    if (r.problem == CsvProblem::unclosed_quote) s += " !unclosed";
    if (r.problem == CsvProblem::text_after_quote) s += " !after";
    if (r.problem == CsvProblem::too_many_fields) s += " !many";
    out.push_back(s);
  }
  return out;
}

using Records = std::vector<std::string>;

TEST(Csv, SplitsRecordsAndFieldsAsRfc4180Readers) {
  const struct {
    const char* what;
    std::string text;
    Records records;
  } cases[] = {
      {"plain, LF", "a,b,c\n1,2,3\n", {"1:a|b|c", "2:1|2|3"}},
      {"CRLF", "a,b\r\n1,2\r\n", {"1:a|b", "2:1|2"}},
      {"lone CR", "a,b\r1,2\r", {"1:a|b", "2:1|2"}},
      {"no final line break", "a,b\n1,2", {"1:a|b", "2:1|2"}},
      {"empty fields", ",a,,\n", {"1:|a||"}},
      {"quoted comma", "\"Smith, J\",x\n", {"1:Smith, J|x"}},
      {"doubled quotes", "\"say \"\"hi\"\"\",\"\"\"\"\n", {"1:say \"hi\"|\""}},
      {"empty quoted", "\"\",a\n", {"1:|a"}},
      {"quoted line breaks count as lines",
       "\"one\ntwo\",x\r\nnext\n\"a\r\nb\rc\",y\nlast\n",
       {"1:one\ntwo|x", "3:next", "4:a\r\nb\rc|y", "7:last"}},
      {"blank lines are no records", "\n\r\na\n\n\nb\r\n\r\n", {"3:a", "6:b"}},
      {"byte order mark", "\xEF\xBB\xBFLocation,Name\n", {"1:Location|Name"}},
      {"a quote inside an unquoted field is a character", "12\" dish,x\n", {"1:12\" dish|x"}},
      {"blanks are kept", " a , \"b\"\n", {"1: a | \"b\""}},
      {"text after a closing quote", "\"ab\"cd,e\nok\n", {"1:ab|e !after", "2:ok"}},
      {"unclosed quote takes the rest", "a\n\"open,\nstill\n", {"1:a", "2:open,\nstill\n !unclosed"}},
      {"escaped quote then the end", "\"a\"\"", {"1:a\" !unclosed"}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_all(c.text), c.records) << c.what;
}

TEST(Csv, MoreFieldsThanKeptIsReportedAndTheNextRecordStillFound) {
  std::string wide;
  for (int i = 0; i <= CSV_MAX_FIELDS; ++i) wide += "x,";
  std::string text = wide + "\nnext\n";
  CsvReader reader(text.data(), static_cast<uint32_t>(text.size()));
  CsvRecord r;
  ASSERT_TRUE(reader.next(&r));
  EXPECT_EQ(r.count, CSV_MAX_FIELDS + 2);
  EXPECT_EQ(r.problem, CsvProblem::too_many_fields);
  ASSERT_TRUE(reader.next(&r));
  EXPECT_EQ(r.line, 2);
  EXPECT_EQ(r.count, 1);
  EXPECT_FALSE(reader.next(&r));
}

// What a writer needs to put a field back: the record's span without its
// line break, a quoted field's span with its quotes.
TEST(Csv, SpansCoverTheBytesAsWritten) {
  std::string text = "a,\"b,c\",d\r\nnext";
  CsvReader reader(text.data(), static_cast<uint32_t>(text.size()));
  CsvRecord r;
  ASSERT_TRUE(reader.next(&r));
  EXPECT_EQ(text.substr(r.begin, r.end - r.begin), "a,\"b,c\",d");
  ASSERT_EQ(r.count, 3);
  EXPECT_EQ(text.substr(r.fields[1].begin, r.fields[1].end - r.fields[1].begin), "\"b,c\"");
  EXPECT_TRUE(r.fields[1].quoted);
  EXPECT_FALSE(r.fields[0].quoted);
  ASSERT_TRUE(reader.next(&r));
  EXPECT_EQ(text.substr(r.begin, r.end - r.begin), "next");
}

TEST(Csv, ReadingFromARecordInTheMiddle) {
  std::string text = "\xEF\xBB\xBFh1,h2\nx,\"y\ny\"\nlast,row\n";
  uint32_t second = static_cast<uint32_t>(text.find("x,"));
  CsvReader reader(text.data(), static_cast<uint32_t>(text.size()), second, 2);
  CsvRecord r;
  ASSERT_TRUE(reader.next(&r));
  EXPECT_EQ(r.begin, second);
  ASSERT_TRUE(reader.next(&r));
  EXPECT_EQ(r.line, 4);
  EXPECT_EQ(csv_raw(text.data(), r.fields[0]), "last");
}

TEST(Csv, NothingButBlankLinesHoldsNoRecord) {
  for (std::string text : {"", "\n", "\r\n\r\n", "\xEF\xBB\xBF", "\xEF\xBB\xBF\n"})
    EXPECT_TRUE(read_all(text).empty()) << text.size();
}

}  // namespace
}  // namespace qvx
