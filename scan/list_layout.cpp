#include "scan/list_layout.h"

#include <cstdio>
#include <iterator>
#include <span>

#include "commands/band_plan.h"
#include "scan/list_csv.h"
#include "scan/list_text.h"
#include "scan/tones.h"
#include "state/receiver.h"

namespace qvx {
namespace {

struct ColumnName {
  const char* name;
  bool chirp;  // read from a CHIRP file
  bool radioreference;
};

// By Column.
constexpr ColumnName COLUMNS[COLUMN_COUNT] = {
    {"Location", true, false},
    {"Name", true, false},
    {"Frequency", true, false},
    {"Tone", true, false},
    {"cToneFreq", true, false},
    {"DtcsCode", true, false},
    {"DtcsPolarity", true, false},
    {"RxDtcsCode", true, false},
    {"CrossMode", true, false},
    {"Comment", true, false},
    {"Frequency Output", false, true},
    {"Alpha Tag", false, true},
    {"Description", false, true},
    {"PL Tone", false, true},
    {"PL Output Tone", false, true},
    {"Mode", true, true},
    {"Skip", true, true},
};

bool reads(ListLayout layout, Column c) {
  return layout == ListLayout::chirp ? COLUMNS[c].chirp : COLUMNS[c].radioreference;
}

const char* layout_name(ListLayout layout) {
  return layout == ListLayout::chirp ? "CHIRP" : "RadioReference";
}

// A row's fields by column, for reading its values.
struct Fields {
  const char* text;
  const CsvRecord& record;
  const Header& header;
  int32_t line;
  ListMessage* why;

  const CsvField* field(Column c) const {
    int at = header.at[c];
    return at >= 0 ? &record.fields[at] : nullptr;
  }
  // As written, blanks around it dropped; "" when the file lacks the column.
  std::string_view value(Column c) const {
    const CsvField* f = field(c);
    return f ? trimmed(csv_raw(text, *f)) : std::string_view();
  }
};

// ---- The frequency ----

bool digit(char c) { return c >= '0' && c <= '9'; }

bool take_frequency(const Fields& f, Column c, Row* row) {
  std::string_view t = f.value(c);
  int64_t hz = 0;
  bool whole = true;
  if (t.empty()) return list_say(f.why, f.line, "no %s", COLUMNS[c].name);
  if (!parse_mhz(t, &hz, &whole))
    return list_say(f.why, f.line, "%s %s is not a frequency in MHz", COLUMNS[c].name, shown(t).text);
  if (!in_tuning_range(hz))
    return list_say(f.why, f.line, "%s MHz is outside the receiver's bands (%s)", mhz(hz, 3).text,
                    band_words().bands);
  if (!whole)
    return list_say(f.why, f.line, "%s %s is no whole number of hertz, off the receiver's %s raster",
                    COLUMNS[c].name, shown(t).text, band_words().raster);
  if (!on_raster(hz))
    return list_say(f.why, f.line, "%s MHz is off the receiver's %s raster", mhz(hz, 3).text,
                    band_words().raster);
  row->hz = static_cast<int32_t>(hz);
  return true;
}

// ---- The mode ----

// Written in either layout for digital voice or data, which the receiver
// cannot demodulate; named so, rather than as an unknown mode.
constexpr const char* DIGITAL[] = {"DV",  "DN",    "DIG",      "DMR",     "P25",  "P25E", "NXDN",
                                   "YSF", "C4FM",  "D-STAR",   "DSTAR",   "DPMR", "TDMA", "TETRA",
                                   "DE",  "EDACS", "PROVOICE", "OPENSKY", "IDAS", "M17"};

struct ModeName {
  const char* name;
  int mode;
};
// CHIRP's FM is the 25 kHz two-way FM of a channel, narrow FM here.
constexpr ModeName CHIRP_MODES[] = {{"FM", MODE_NFM}, {"NFM", MODE_NFM}, {"WFM", MODE_WFM}, {"AM", MODE_AM}};
constexpr ModeName RADIOREFERENCE_MODES[] = {{"FM", MODE_NFM}, {"FMN", MODE_NFM}, {"AM", MODE_AM}};

// "FM, NFM, WFM and AM": the names a layout has for the receiver's modes.
void mode_names(std::span<const ModeName> modes, char* out, size_t size) {
  size_t n = 0;
  for (size_t i = 0; i < modes.size() && n < size; ++i) {
    const char* joint = i == 0 ? "" : i + 1 == modes.size() ? " and " : ", ";
    n += static_cast<size_t>(std::snprintf(out + n, size - n, "%s%s", joint, modes[i].name));
  }
}

bool take_mode(const Fields& f, Row* row) {
  std::string_view t = f.value(MODE);
  std::span<const ModeName> modes = f.header.layout == ListLayout::chirp
                                        ? std::span<const ModeName>(CHIRP_MODES)
                                        : std::span<const ModeName>(RADIOREFERENCE_MODES);
  for (const ModeName& m : modes)
    if (same_word(t, m.name)) {
      row->mode = m.mode;
      return true;
    }
  char names[48];
  mode_names(modes, names, sizeof names);
  if (t.empty()) return list_say(f.why, f.line, "no Mode (the receiver takes %s)", names);
  for (const char* d : DIGITAL)
    if (same_word(t, d))
      return list_say(f.why, f.line, "Mode %s is a digital mode; the receiver takes %s only", shown(t).text,
                      names);
  return list_say(f.why, f.line, "Mode %s is not one the receiver has (%s)", shown(t).text, names);
}

// ---- Tones and codes ----

// `number` is the tone in the column's value; a refusal shows the value.
bool ctcss(const Fields& f, Column c, std::string_view number, Row* row) {
  int tenths = parse_ctcss(number);
  if (!standard_ctcss(tenths)) {
    char first[6], last[6];
    ctcss_text(CTCSS_TONES[0], first);
    ctcss_text(CTCSS_TONES[std::size(CTCSS_TONES) - 1], last);
    return list_say(f.why, f.line, "%s %s is not one of the %zu standard CTCSS tones (%s to %s Hz)",
                    COLUMNS[c].name, shown(f.value(c)).text, std::size(CTCSS_TONES), first, last);
  }
  row->ctcss = static_cast<int16_t>(tenths);
  return true;
}

bool dcs(const Fields& f, Column c, std::string_view number, Row* row) {
  int code = parse_dcs(number);
  if (!standard_dcs(code)) {
    char first[4], last[4];
    dcs_text(DCS_CODES[0], first);
    dcs_text(DCS_CODES[std::size(DCS_CODES) - 1], last);
    return list_say(f.why, f.line,
                    "%s %s is not one of the %zu standard DCS codes (three octal digits, %s to %s)",
                    COLUMNS[c].name, shown(f.value(c)).text, std::size(DCS_CODES), first, last);
  }
  row->dcs = static_cast<int16_t>(code);
  return true;
}

// CHIRP's DtcsPolarity: transmit then receive, N normal or R reversed. The
// receiver's DCS reader gives a code as three digits, with no polarity, and
// an inverted code reads as another code: a reversed receive code could
// only be matched against the wrong one, so it is refused.
bool normal_receive_polarity(const Fields& f) {
  std::string_view p = f.value(DTCS_POLARITY);
  auto polarity = [](char c) { return c == 'N' || c == 'n' || c == 'R' || c == 'r'; };
  bool known = p.size() == 2 && polarity(p[0]) && polarity(p[1]);
  if (p.empty() || (known && (p[1] == 'N' || p[1] == 'n'))) return true;
  if (known)
    return list_say(f.why, f.line,
                    "DtcsPolarity %s asks for a reversed DCS code, which the receiver cannot tell",
                    shown(p).text);
  return list_say(f.why, f.line, "DtcsPolarity %s is not NN, NR, RN or RR", shown(p).text);
}

bool chirp_dcs(const Fields& f, Column c, Row* row) {
  return normal_receive_polarity(f) && dcs(f, c, f.value(c), row);
}

// CHIRP's Cross modes are "transmit->receive", each side "", Tone or DTCS.
// The receive side is what counts here: Tone is cToneFreq, as in TSQL. A
// DTCS receive side after a DTCS transmit side is RxDtcsCode (DtcsCode is
// the transmit code). After another transmit side CHIRP takes RxDtcsCode
// on radios that have it and DtcsCode on the others, so the row is taken
// only when the two agree (or the file has DtcsCode alone).
bool cross(const Fields& f, Row* row) {
  std::string_view t = f.value(CROSS_MODE);
  size_t arrow = t.find("->");
  std::string_view out = arrow == t.npos ? t : t.substr(0, arrow);
  std::string_view in = arrow == t.npos ? t : t.substr(arrow + 2);
  auto side = [](std::string_view s) { return s.empty() || same_word(s, "Tone") || same_word(s, "DTCS"); };
  if (arrow == t.npos || !side(out) || !side(in) || (out.empty() && in.empty()))
    return list_say(f.why, f.line, "CrossMode %s is not one CHIRP writes (Tone->Tone, ->DTCS, ...)",
                    shown(t).text);
  if (in.empty()) return true;
  if (same_word(in, "Tone")) return ctcss(f, CTONE_FREQ, f.value(CTONE_FREQ), row);
  if (same_word(out, "DTCS") || f.header.at[RX_DTCS_CODE] < 0)
    return chirp_dcs(f, same_word(out, "DTCS") ? RX_DTCS_CODE : DTCS_CODE, row);
  std::string_view tx = f.value(DTCS_CODE), rx = f.value(RX_DTCS_CODE);
  if (parse_dcs(tx) != parse_dcs(rx))
    return list_say(f.why, f.line,
                    "CrossMode %s takes DtcsCode %s or RxDtcsCode %s as the radio has it; make them equal",
                    shown(t).text, shown(tx).text, shown(rx).text);
  return chirp_dcs(f, RX_DTCS_CODE, row);
}

// CHIRP's Tone column: "" and Tone (a transmit tone only) leave the
// squelch open to any signal; TSQL stops for cToneFreq, DTCS for DtcsCode.
bool chirp_squelch(const Fields& f, Row* row) {
  std::string_view t = f.value(TONE);
  if (t.empty() || same_word(t, "Tone")) return true;
  if (same_word(t, "TSQL")) return ctcss(f, CTONE_FREQ, f.value(CTONE_FREQ), row);
  if (same_word(t, "DTCS")) return chirp_dcs(f, DTCS_CODE, row);
  if (same_word(t, "Cross")) return cross(f, row);
  if (same_word(t, "TSQL-R") || same_word(t, "DTCS-R"))
    return list_say(f.why, f.line, "Tone %s mutes on the tone; the receiver's squelch cannot", shown(t).text);
  return list_say(f.why, f.line, "Tone %s is not one CHIRP writes (\"\", Tone, TSQL, DTCS, Cross)",
                  shown(t).text);
}

// RadioReference: "114.8 PL" (CTCSS), "023 DPL" (DCS), CSQ or nothing.
bool radioreference_squelch(const Fields& f, Row* row) {
  Column c = f.header.at[PL_OUTPUT_TONE] >= 0 ? PL_OUTPUT_TONE : PL_TONE;
  std::string_view t = f.value(c);
  auto ends_with = [&](std::string_view suffix) {
    return t.size() >= suffix.size() && same_word(t.substr(t.size() - suffix.size()), suffix);
  };
  if (t.empty() || same_word(t, "CSQ")) return true;
  if (ends_with("DPL")) return dcs(f, c, t.substr(0, t.size() - 3), row);
  if (ends_with("PL")) return ctcss(f, c, t.substr(0, t.size() - 2), row);
  return list_say(f.why, f.line, "%s %s is not a CTCSS tone (114.8 PL), a DCS code (023 DPL) or CSQ",
                  COLUMNS[c].name, shown(t).text);
}

// ---- Location, mark, strings ----

bool take_location(const Fields& f, Row* row) {
  std::string_view t = f.value(LOCATION);
  int32_t n = 0;
  bool number = !t.empty() && t.size() <= 9;  // digits an int32_t holds; the range is checked below
  for (char c : t) {
    number = number && digit(c);
    if (number) n = n * 10 + (c - '0');
  }
  if (!number || n > LIST_MAX_LOCATION)
    return list_say(f.why, f.line, "Location %s is not a channel number (0 to %d)", shown(t).text,
                    LIST_MAX_LOCATION);
  row->location = n;
  return true;
}

bool take_mark(const Fields& f, Row* row) {
  std::string_view t = f.value(SKIP);
  if (t.empty())
    row->mark = Mark::none;
  else if (same_word(t, "S"))
    row->mark = Mark::lockout;
  else if (same_word(t, "P"))
    row->mark = Mark::priority;
  else
    return list_say(f.why, f.line, "Skip %s is not empty, S (locked out) or P (priority)", shown(t).text);
  return true;
}

uint32_t size_of(const CsvField* field) { return field ? field->end - field->begin : 0; }

}  // namespace

bool read_header(const char* text, const CsvRecord& record, Header* header, ListMessage* why) {
  bool twice[COLUMN_COUNT] = {};
  header->fields = record.count;
  for (int& at : header->at) at = -1;
  for (int i = 0; i < record.count && i < CSV_MAX_FIELDS; ++i) {
    std::string_view name = trimmed(csv_raw(text, record.fields[i]));
    for (int c = 0; c < COLUMN_COUNT; ++c) {
      if (!same_word(name, COLUMNS[c].name)) continue;
      if (header->at[c] >= 0)
        twice[c] = true;
      else
        header->at[c] = i;
    }
  }
  if (header->at[LOCATION] >= 0 && header->at[FREQUENCY] >= 0)
    header->layout = ListLayout::chirp;
  else if (header->at[FREQUENCY_OUTPUT] >= 0)
    header->layout = ListLayout::radioreference;
  else
    return list_say(
        why, record.line,
        "not a channel list: the first line is neither a CHIRP header (Location,Name,Frequency,...) "
        "nor a RadioReference one (Frequency Output,...)");
  const char* name = layout_name(header->layout);
  for (int c = 0; c < COLUMN_COUNT; ++c)
    if (twice[c] && reads(header->layout, static_cast<Column>(c)))
      return list_say(why, record.line, "the %s header names the column %s twice", name, COLUMNS[c].name);
  if (header->at[MODE] < 0) return list_say(why, record.line, "the %s header has no Mode column", name);
  return true;
}

bool read_row(const char* text, const CsvRecord& record, const Header& header, Row* row, ListMessage* why) {
  const Fields f{text, record, header, record.line, why};
  *row = Row{0, 0, 0, NO_TONE, NO_CODE, Mark::none, nullptr, nullptr};
  if (header.layout == ListLayout::chirp) {
    row->name = f.field(NAME);
    row->comment = f.field(COMMENT);
    return take_location(f, row) && take_frequency(f, FREQUENCY, row) && take_mode(f, row) &&
           chirp_squelch(f, row) && take_mark(f, row);
  }
  // The Alpha Tag is the short name a scanner shows; rows without one go
  // by their Description, which otherwise becomes the comment.
  bool tagged = !f.value(ALPHA_TAG).empty();
  row->name = tagged ? f.field(ALPHA_TAG) : f.field(DESCRIPTION);
  row->comment = tagged ? f.field(DESCRIPTION) : nullptr;
  return take_frequency(f, FREQUENCY_OUTPUT, row) && take_mode(f, row) && radioreference_squelch(f, row) &&
         take_mark(f, row);
}

uint32_t row_strings_bound(const CsvRecord& record, const Header& header) {
  auto field = [&](Column c) { return header.at[c] >= 0 ? &record.fields[header.at[c]] : nullptr; };
  if (header.layout == ListLayout::chirp) return size_of(field(NAME)) + size_of(field(COMMENT)) + 2;
  return size_of(field(ALPHA_TAG)) + size_of(field(DESCRIPTION)) + 2;
}

}  // namespace qvx
