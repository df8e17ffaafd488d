/*
 * Turns a record into a CSV or JSON line, a findings string or a one-line summary, all through a
 * bounded appender that refuses further text once something did not fit. For the log, one function
 * gives each field as plain text, with an empty string for no value, and the line formats differ
 * only in how they quote and whether they keep empty fields. The summary takes its duration and
 * peak from that same function, so both read as they do in the log. The enum of fields and the
 * column table run in parallel and together fix the order of the output.
 */
#include "activity/format.h"

#include <cstdio>
#include <cstring>

#include "commands/decimal_text.h"
#include "platform/platform.h"
#include "state/receiver.h"
#include "state/utc_time.h"
#include "state/words.h"

namespace qvx {
namespace {

// Text appended into a fixed buffer; `full` once something did not fit.
struct Out {
  char* p;
  int size;
  int len = 0;
  bool full = false;

  void put(const char* text, int n) {
    // The >= keeps a byte for the terminating NUL: with size 8 and len 5, two more bytes fit and
    // three do not. Once full is set, later pieces are refused even if short enough, so the text
    // is cut at one point and has no gap in its middle.
    if (full || len + n >= size) {
      full = true;
      return;
    }
    std::memcpy(p + len, text, static_cast<size_t>(n));
    len += n;
    p[len] = '\0';
  }
  void put(const char* text) { put(text, static_cast<int>(std::strlen(text))); }
  void put(char c) { put(&c, 1); }
};

// Each value is an index into COLUMNS and the position of a CSV column. FIELDS must stay last, as
// it is the count that sizes the table and ends the loops.
enum LogField {
  EVENT,
  TIME,
  DURATION,
  FREQUENCY,
  MODE,
  PEAK,
  MEAN,
  CTCSS,
  DCS,
  LTR_AREA,
  LTR_GOTO,
  LTR_HOME,
  LTR_ID,
  LTR_FREE,
  DTMF,
  COMMAND_SET,
  LOST,
  // Added after the first columns, so that readers of older logs go on
  // reading theirs.
  CHANNEL,
  NAME,
  SCAN,
  SCAN_STATE,
  DETAIL,
  FIELDS
};

struct LogColumn {
  const char* name;
  bool text;  // a JSON string; otherwise a JSON number
};
// Entries must stand in the order of LogField. An entry too few would still compile and leave a
// null name, which the appender would pass to strlen.
constexpr LogColumn COLUMNS[FIELDS] = {
    {"event", true},      {"time", true},      {"duration_s", false}, {"frequency_hz", false},
    {"mode", true},       {"peak_dbm", false}, {"mean_dbm", false},   {"ctcss_hz", false},
    {"dcs", true},        {"ltr_area", true},  {"ltr_goto", true},    {"ltr_home", true},
    {"ltr_id", true},     {"ltr_free", true},  {"dtmf", true},        {"command_set", true},
    {"lost", false},      {"channel", false},  {"name", true},        {"scan", true},
    {"scan_state", true}, {"detail", true},
};

const char* event_name(Event e) {
  switch (e) {
    case Event::transmission:
      return "transmission";
    case Event::link_lost:
      return "link-lost";
    case Event::link_found:
      return "link-found";
    case Event::start:
      return "start";
    case Event::exit:
      return "exit";
    case Event::records_lost:
      return "records-lost";
    case Event::scan:
      return "scan";
    case Event::found:
      return "found";
  }
  return "";
}

const char* scan_name(ScanWhat w) {
  switch (w) {
    case ScanWhat::list:
      return "list";
    case ScanWhat::search:
      return "search";
    case ScanWhat::priority:
      return "priority";
    case ScanWhat::none:
      break;
  }
  return "";
}

// `tenths` as a decimal with one digit after the point: -853 as "-85.3".
void put_tenths(char* out, int size, int64_t tenths) {
  std::snprintf(out, static_cast<size_t>(size), "%s", decimal(tenths, 1, 1, 1).text);
}

// The receiver gives the signal as dBm without the minus sign.
void put_dbm(char* out, int size, int64_t tenths_below_zero) {
  put_tenths(out, size, tenths_below_zero == 0 ? 0 : -tenths_below_zero);
}

// A tone as the number it is. The reader keeps the receiver's digits but
// the first zero, so 00 67 reads "06.7" and 00 00 "00.0", which are no JSON
// numbers: the other leading zeros go too, as in 6.7 and 0.0.
void put_tone(char* out, int size, const char* read) {
  while (read[0] == '0' && read[1] >= '0' && read[1] <= '9') ++read;
  std::snprintf(out, static_cast<size_t>(size), "%s", read);
}

// The value of `field` in `r` as text; "" when the record has none.
void value(const Record& r, int field, char* out, int size) {
  out[0] = '\0';
  // Only transmissions carry signal readings; the count is tested as well, because one may end
  // without a valid reading and the mean divides by it.
  bool heard = r.event == Event::transmission;
  switch (field) {
    case EVENT:
      std::snprintf(out, static_cast<size_t>(size), "%s", event_name(r.event));
      break;
    case TIME:
      format_utc(r.time_ms, UtcDigits::milliseconds, out, static_cast<size_t>(size));
      break;
    case DURATION:
      // Zero is a real duration and is written; only a negative one means none.
      if (r.duration_ticks >= 0) put_tenths(out, size, ticks_in(r.duration_ticks, 10));
      break;
    case FREQUENCY:
      if (r.tuned) std::snprintf(out, static_cast<size_t>(size), "%ld", static_cast<long>(r.hz));
      break;
    case MODE:
      if (r.tuned) std::snprintf(out, static_cast<size_t>(size), "%s", mode_name(r.mode));
      break;
    case PEAK:
      if (heard && r.signal_count) {
        put_dbm(out, size, static_cast<int64_t>(r.signal_best) * 10);
        out[std::strcspn(out, ".")] = '\0';  // whole dBm, as the receiver reads them
      }
      break;
    case MEAN:
      // Works in tenths and adds half the count before dividing, to round to the nearest: readings
      // 85, 86 and 86 sum to 257, and (2570 + 1) / 3 = 857 gives -85.7.
      if (heard && r.signal_count)
        put_dbm(out, size, (static_cast<int64_t>(r.signal_sum) * 10 + r.signal_count / 2) / r.signal_count);
      break;
    case CTCSS:
      put_tone(out, size, r.ctcss);
      break;
    case DCS:
      std::snprintf(out, static_cast<size_t>(size), "%s", r.dcs);
      break;
    case LTR_AREA:
      std::snprintf(out, static_cast<size_t>(size), "%s", r.ltr_area);
      break;
    case LTR_GOTO:
      std::snprintf(out, static_cast<size_t>(size), "%s", r.ltr_goto);
      break;
    case LTR_HOME:
      std::snprintf(out, static_cast<size_t>(size), "%s", r.ltr_home);
      break;
    case LTR_ID:
      std::snprintf(out, static_cast<size_t>(size), "%s", r.ltr_id);
      break;
    case LTR_FREE:
      std::snprintf(out, static_cast<size_t>(size), "%s", r.ltr_free);
      break;
    case DTMF:
      std::snprintf(out, static_cast<size_t>(size), "%s", r.dtmf);
      break;
    case COMMAND_SET:
      std::snprintf(out, static_cast<size_t>(size), "%s", command_set_name(r.device));
      break;
    case LOST:
      // Tied to the event because the member is 0 in other records, which would otherwise show a
      // loss of 0.
      if (r.event == Event::records_lost) std::snprintf(out, static_cast<size_t>(size), "%d", r.lost);
      break;
    case CHANNEL:
      if (r.channel >= 0) std::snprintf(out, static_cast<size_t>(size), "%ld", static_cast<long>(r.channel));
      break;
    case NAME:
      std::snprintf(out, static_cast<size_t>(size), "%s", r.name);
      break;
    case SCAN:
      std::snprintf(out, static_cast<size_t>(size), "%s", scan_name(r.scan));
      break;
    case SCAN_STATE:
      // Without this test every other record would read "start", as scan_stop is false by default.
      if (r.event == Event::scan)
        std::snprintf(out, static_cast<size_t>(size), "%s", r.scan_stop ? "stop" : "start");
      break;
    case DETAIL:
      std::snprintf(out, static_cast<size_t>(size), "%s", r.detail);
      break;
  }
}

// RFC 4180: a field holding a comma, a quote or a line break is quoted, its
// quotes doubled.
void put_csv(Out& out, const char* text) {
  // strcspn stops at the first special character or at the terminating NUL; finding the NUL means
  // the text can go out unquoted. Otherwise a"b becomes "a""b".
  if (!text[std::strcspn(text, ",\"\r\n")]) {
    out.put(text);
    return;
  }
  out.put('"');
  for (const char* c = text; *c; ++c) {
    if (*c == '"') out.put('"');
    out.put(*c);
  }
  out.put('"');
}

void put_json_string(Out& out, const char* text) {
  out.put('"');
  for (const char* c = text; *c; ++c) {
    // Compared as unsigned, since a UTF-8 byte of 0x80 or more may be negative as a plain char and
    // would then pass for a control character.
    unsigned char u = static_cast<unsigned char>(*c);
    if (u == '"' || u == '\\') {
      out.put('\\');
      out.put(*c);
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out.put(escaped);
    } else {
      out.put(*c);
    }
  }
  out.put('"');
}

// The longest value: the DTMF digits, a name or a detail.
constexpr int VALUE_TEXT = (RECORD_DETAIL > RECORD_DTMF ? RECORD_DETAIL : RECORD_DTMF) + 8;

}  // namespace

int format_header(char* text, int size) {
  Out out{text, size};
  for (int f = 0; f < FIELDS; ++f) {
    if (f) out.put(',');
    out.put(COLUMNS[f].name);
  }
  out.put('\n');
  // The length leaves out the NUL. After a -1 the buffer may still hold part of the line.
  return out.full ? -1 : out.len;
}

int format_record(const Record& record, LogFormat format, char* text, int size) {
  Out out{text, size};
  char v[VALUE_TEXT];
  if (format == LogFormat::jsonl) out.put('{');
  bool first = true;
  for (int f = 0; f < FIELDS; ++f) {
    value(record, f, v, sizeof v);
    if (format == LogFormat::csv) {
      // An empty value still gets its comma, so every line has the same number of columns.
      if (f) out.put(',');
      put_csv(out, v);
      continue;
    }
    // JSON leaves out a field without a value. The comma therefore depends on whether a field has
    // been written, not on the field's index.
    if (!*v) continue;
    if (!first) out.put(',');
    first = false;
    put_json_string(out, COLUMNS[f].name);
    out.put(':');
    // Numbers go out bare, so value() must give valid JSON numbers for the columns not marked as
    // text; that is why put_tone strips leading zeros.
    if (COLUMNS[f].text)
      put_json_string(out, v);
    else
      out.put(v);
  }
  if (format == LogFormat::jsonl) out.put('}');
  out.put('\n');
  if (out.full) {
    // Empties the buffer so that a cut record cannot be taken for a whole one.
    if (size > 0) text[0] = '\0';
    return -1;
  }
  return out.len;
}

void format_findings(const Record& record, char* text, int size) {
  Out out{text, size};
  // Needed for a record without findings, where nothing is appended; raise_alert tests for the
  // empty string.
  if (size > 0) text[0] = '\0';
  // As large as the source is enough, because put_tone only ever shortens: "06.7" becomes "6.7",
  // the form that patterns are matched against too.
  char tone[sizeof record.ctcss];
  put_tone(tone, sizeof tone, record.ctcss);
  const struct {
    const char* label;
    const char* value;
  } findings[] = {{"CTCSS=", tone}, {"DCS=", record.dcs}, {"LTR=", record.ltr_id}, {"DTMF=", record.dtmf}};
  for (const auto& f : findings) {
    if (!*f.value) continue;
    // A space goes in only after an earlier finding, so the text never starts with one.
    if (out.len) out.put(' ');
    out.put(f.label);
    out.put(f.value);
  }
}

// Expects a record with frequency and mode set, as the tracker's transmissions have; r.tuned is
// not looked at here. The most essential parts come first, since in a short buffer the first piece
// that does not fit is dropped whole with all that follows.
void format_summary(const Record& record, char* text, int size) {
  Out out{text, size};
  if (size > 0) text[0] = '\0';
  char v[VALUE_TEXT];
  std::snprintf(v, sizeof v, "%s MHz ", mhz(record.hz, 4, 4).text);
  out.put(v);
  out.put(mode_name(record.mode));
  value(record, DURATION, v, sizeof v);
  if (*v) {
    out.put(' ');
    out.put(v);
    out.put(" s");
  }
  value(record, PEAK, v, sizeof v);
  if (*v) {
    out.put(' ');
    out.put(v);
    out.put(" dBm");
  }
  // The findings are built in v and appended as one piece, so they appear complete or not at all.
  format_findings(record, v, sizeof v);
  if (*v) {
    out.put(' ');
    out.put(v);
  }
}

}  // namespace qvx
