#include "scan/csv.h"

namespace qvx {

CsvReader::CsvReader(const char* text, uint32_t size, uint32_t at, int32_t line)
    : text_(text), size_(size), at_(at), line_(line) {
  constexpr char BOM[] = "\xEF\xBB\xBF";
  if (at_ == 0 && size_ >= 3 && std::string_view(text_, 3) == BOM) at_ = 3;
}

void CsvReader::line_break() {
  if (at_ >= size_ || (text_[at_] != '\r' && text_[at_] != '\n')) return;
  ++at_;
  if (at_ < size_ && text_[at_] == '\n' && text_[at_ - 1] == '\r') ++at_;
  ++line_;
}

void CsvReader::skip_blank_lines() {
  while (at_ < size_ && (text_[at_] == '\n' || text_[at_] == '\r')) line_break();
}

// From the opening quote through the closing one; line breaks inside count
// as lines. Anything between the closing quote and the next comma or line
// break is a problem, and belongs to the field.
void CsvReader::quoted_field(CsvField* field, CsvRecord* record) {
  field->quoted = true;
  ++at_;
  for (;;) {
    if (at_ >= size_) {
      record->problem = CsvProblem::unclosed_quote;
      return;
    }
    char c = text_[at_];
    if (c == '\n' || c == '\r') {
      line_break();
    } else if (c == '"' && at_ + 1 < size_ && text_[at_ + 1] == '"') {
      field->doubled = true;
      at_ += 2;
    } else if (c == '"') {
      ++at_;
      break;
    } else {
      ++at_;
    }
  }
  if (at_ < size_ && text_[at_] != ',' && !at_line_end()) {
    if (record->problem == CsvProblem::none) record->problem = CsvProblem::text_after_quote;
    unquoted_field();
  }
}

void CsvReader::unquoted_field() {
  while (at_ < size_ && text_[at_] != ',' && !at_line_end()) ++at_;
}

bool CsvReader::next(CsvRecord* record) {
  skip_blank_lines();
  if (at_ >= size_) return false;
  record->begin = at_;
  record->line = line_;
  record->count = 0;
  record->problem = CsvProblem::none;
  for (;;) {
    CsvField field{at_, at_, false, false};
    if (at_ < size_ && text_[at_] == '"')
      quoted_field(&field, record);
    else
      unquoted_field();
    field.end = at_;
    if (record->count < CSV_MAX_FIELDS) record->fields[record->count] = field;
    ++record->count;
    if (at_ < size_ && text_[at_] == ',') {
      ++at_;
      continue;
    }
    break;
  }
  if (record->count > CSV_MAX_FIELDS && record->problem == CsvProblem::none)
    record->problem = CsvProblem::too_many_fields;
  record->end = at_;
  line_break();
  return true;
}

std::string_view csv_raw(const char* text, const CsvField& field) {
  uint32_t begin = field.begin, end = field.end;
  if (field.quoted) {
    ++begin;
    // The closing quote, when the field has one (not when it ran to the end
    // of the text, nor when text follows it).
    for (uint32_t i = begin; i < end; ++i) {
      if (text[i] != '"') continue;
      if (i + 1 < end && text[i + 1] == '"') {
        ++i;
        continue;
      }
      end = i;
      break;
    }
  }
  return std::string_view(text + begin, end - begin);
}

int csv_value(const char* text, const CsvField& field, char* out) {
  std::string_view raw = csv_raw(text, field);
  int n = 0;
  for (size_t i = 0; i < raw.size(); ++i) {
    out[n++] = raw[i];
    if (field.doubled && raw[i] == '"') ++i;
  }
  return n;
}

}  // namespace qvx
