// CSV records (RFC 4180) over a text in memory, split without copying:
// each record and each field is a span of the text, so that a reader can
// keep the file's bytes once and a writer can put back every field it did
// not change byte for byte.
//
// Hand-written rather than taken from a library: the readers Debian offers
// allocate per field or per record, and none reports the line a record
// starts on or lets the caller bound the work, which is what a list reader
// that must name the line of every refusal and never allocate per row needs.
//
// What it takes, as spreadsheets and Python's csv module do: records ended
// by CRLF, LF or a lone CR (the last one may lack it); fields in double
// quotes holding commas, line breaks and doubled quotes (""); a quote in
// the middle of an unquoted field as a plain character; a UTF-8 byte order
// mark before the first record; blank lines, which are no records. What
// it reports: a quoted field not closed before the end of the text, text
// between a closing quote and the next comma, more fields than it keeps.
#pragma once

#include <cstdint>
#include <string_view>

namespace qvx {

// Fields kept per record: a CHIRP header has 21, RadioReference's about 10.
constexpr int CSV_MAX_FIELDS = 64;

// Offsets into the text; its size is bounded by the caller (well under 4 GB).
struct CsvField {
  uint32_t begin;  // the field's first byte; its opening quote when quoted
  uint32_t end;    // past its last byte; past its closing quote when quoted
  bool quoted;
  bool doubled;  // holds "" pairs, each to be read as one quote
};

enum class CsvProblem : uint8_t { none, unclosed_quote, text_after_quote, too_many_fields };

struct CsvRecord {
  uint32_t begin;  // the record's first byte
  uint32_t end;    // past its last byte, its line break excluded
  int32_t line;    // the line it starts on, counted from 1
  int count;       // fields in the record; only the first CSV_MAX_FIELDS are in `fields`
  CsvProblem problem;
  CsvField fields[CSV_MAX_FIELDS];
};

class CsvReader {
 public:
  // Reads `text` from offset `at`, which starts a record on line `line`.
  CsvReader(const char* text, uint32_t size, uint32_t at = 0, int32_t line = 1);
  // The next record; false when the text holds no more. A record with a
  // problem is still delimited as well as it can be (an unclosed quote
  // takes the rest of the text), so that reading can go on after it.
  bool next(CsvRecord* record);

 private:
  void skip_blank_lines();
  void line_break();  // steps over the CR, LF or CRLF at `at_`, if any
  bool at_line_end() const { return at_ >= size_ || text_[at_] == '\n' || text_[at_] == '\r'; }
  void quoted_field(CsvField* field, CsvRecord* record);
  void unquoted_field();

  const char* text_;
  uint32_t size_;
  uint32_t at_;
  int32_t line_;
};

// The field as written, inside its quotes; "" pairs are still doubled.
std::string_view csv_raw(const char* text, const CsvField& field);
// The field's value ("" read as one quote) into `out`, which has room for
// csv_raw(...).size() bytes. Returns its length.
int csv_value(const char* text, const CsvField& field, char* out);

}  // namespace qvx
