// The two layouts of a list file: the columns a list reads from each, told
// apart by the header, and what one row's fields mean for the receiver.
// The list reader's own (scan/list_read.cpp); scan/list_csv.h is the
// interface.
#pragma once

#include <cstdint>

#include "scan/channel_list.h"
#include "scan/csv.h"

namespace qvx {

// Every column a list reads, matched by name (blanks around it and the
// case of letters aside); the others are kept and passed by.
enum Column {
  LOCATION,  // CHIRP
  NAME,
  FREQUENCY,
  TONE,
  CTONE_FREQ,
  DTCS_CODE,
  DTCS_POLARITY,
  RX_DTCS_CODE,
  CROSS_MODE,
  COMMENT,
  FREQUENCY_OUTPUT,  // RadioReference
  ALPHA_TAG,
  DESCRIPTION,
  PL_TONE,
  PL_OUTPUT_TONE,
  MODE,  // both
  SKIP,  // CHIRP; a RadioReference file read with one added by hand
  COLUMN_COUNT
};

struct Header {
  ListLayout layout;
  int fields;            // in the header, and so in every row
  int at[COLUMN_COUNT];  // each column's field index; -1 when the file lacks it
};

// The header's layout and columns. False, with the reason, when it is
// neither layout's header, lacks a column the layout needs, or names a
// column that the layout reads twice.
bool read_header(const char* text, const CsvRecord& header_record, Header* header, ListMessage* why);

// A row's meaning, as a channel holds it; the name and the comment are
// still fields of the text (nullptr: none), to be copied out by the caller.
struct Row {
  int32_t location;  // CHIRP's; a RadioReference row is numbered by its caller
  int32_t hz;
  int mode;
  int16_t ctcss;
  int16_t dcs;
  Mark mark;
  const CsvField* name;
  const CsvField* comment;
};

// A record whose fields the caller has checked as text (as many as the
// header's, each within LIST_FIELD_BYTES, UTF-8 without NUL): its meaning,
// or false with the reason the receiver cannot take it.
bool read_row(const char* text, const CsvRecord& record, const Header& header, Row* row, ListMessage* why);

// The bytes a row's name and comment may take, their NULs included (they
// shrink when "" pairs are read), so that the caller can allocate for all
// rows at once.
uint32_t row_strings_bound(const CsvRecord& record, const Header& header);

}  // namespace qvx
