/*
 * Writes the JSON messages that go to the page. Each encoder puts a JsonOut over the caller's
 * buffer, opens an object with its type, adds the members and returns the writer's length. The
 * full state and the update share fields(), which writes everything when it has no earlier state
 * and otherwise the fields that differ. The comparison helpers decide what differs and the value
 * helpers write it, so a member added to one of the nested structures needs a place in both.
 */
#include "web/encode.h"

#include <cstring>

#include "web/json_out.h"

namespace qvx::web {
namespace {

// These are the same words the mode command accepts. Another mode gives null here, which
// mode_value writes as a JSON null.
const char* mode_name(int mode) {
  switch (mode) {
    case MODE_NFM:
      return "nfm";
    case MODE_WFM:
      return "wfm";
    case MODE_AM:
      return "am";
    default:
      return nullptr;
  }
}

const char* link_name(Link link) {
  return link == Link::connected ? "connected" : link == Link::lost ? "lost" : "searching";
}

const char* scan_name(ProgramScan scan) {
  return scan == ProgramScan::scan ? "scan" : scan == ProgramScan::search ? "search" : "off";
}

void mode_value(JsonOut& j, int mode) {
  if (const char* name = mode_name(mode))
    j.string(name);
  else
    j.null();
}

// Without a signal the number in dbm has no meaning, so null goes out in its place.
void signal_value(JsonOut& j, bool has, int dbm) {
  if (has)
    j.number(dbm);
  else
    j.null();
}

// The texts are arrays the producer ends with '\0'; read no further than
// their size all the same.
template <size_t N>
bool same(const char (&a)[N], const char (&b)[N]) {
  // The comparison ends at the closing zero, so bytes left behind a shorter text do not count as a
  // change.
  return std::strncmp(a, b, N) == 0;
}

template <size_t N>
void text(JsonOut& j, const char* name, const char (&t)[N]) {
  j.key(name);
  j.string(t, static_cast<int>(strnlen(t, N)));
}

bool same(const Ltr& a, const Ltr& b) {
  return same(a.area, b.area) && same(a.go_to, b.go_to) && same(a.home, b.home) && same(a.id, b.id) &&
         same(a.free, b.free);
}

// The peak counts only when there is a signal. Without one the page gets null whatever peak_dbm
// holds, and comparing it would resend the list with nothing new in it.
bool same(const Transmission& a, const Transmission& b) {
  return a.start_ms == b.start_ms && a.hz == b.hz && a.mode == b.mode && a.duration_ms == b.duration_ms &&
         a.has_signal == b.has_signal && (!a.has_signal || a.peak_dbm == b.peak_dbm) &&
         same(a.ctcss, b.ctcss) && same(a.dcs, b.dcs) && same(a.ltr_id, b.ltr_id) && same(a.dtmf, b.dtmf);
}

bool same(const Hit& a, const Hit& b) {
  return a.hz == b.hz && same(a.name, b.name) && a.hits == b.hits && a.airtime_ms == b.airtime_ms &&
         a.last_ms == b.last_ms && a.has_signal == b.has_signal &&
         (!a.has_signal || a.peak_dbm == b.peak_dbm);
}

// Compares by position after the counts are known to be equal. One differing entry is enough for
// the whole list to be sent again, since updates have no form for a single entry.
bool same_transmissions(const PanelState& a, const PanelState& b) {
  if (a.transmission_count != b.transmission_count) return false;
  for (int i = 0; i < a.transmission_count; ++i)
    if (!same(a.transmissions[i], b.transmissions[i])) return false;
  return true;
}

bool same_hits(const PanelState& a, const PanelState& b) {
  if (a.hit_count != b.hit_count) return false;
  for (int i = 0; i < a.hit_count; ++i)
    if (!same(a.hits[i], b.hits[i])) return false;
  return true;
}

// Tells whether two sweeps describe the same points, so that a partial update can be laid over the
// earlier levels. The levels themselves are left to sweep_changes.
bool same_range(const Sweep& a, const Sweep& b) {
  return a.running == b.running && a.low_hz == b.low_hz && a.step_hz == b.step_hz && a.points == b.points;
}

// Holds the count between 0 and WEB_SWEEP_POINTS, so the loops over the levels stay bounded
// whatever the state says.
int clamp_points(int points) {
  return points < 0 ? 0 : points > WEB_SWEEP_POINTS ? WEB_SWEEP_POINTS : points;
}

// The id alone decides: while it is empty the whole value is null, even if the other texts are
// filled.
void ltr_value(JsonOut& j, const Ltr& ltr) {
  if (!ltr.id[0]) {
    j.null();
    return;
  }
  j.begin_object();
  text(j, "area", ltr.area);
  text(j, "goto", ltr.go_to);
  text(j, "home", ltr.home);
  text(j, "id", ltr.id);
  text(j, "free", ltr.free);
  j.end_object();
}

void scan_value(JsonOut& j, const PanelState& s) {
  j.begin_object();
  j.text_member("state", scan_name(s.program_scan));
  j.key("channel");
  // A channel of 0 or below means none and goes out as null.
  if (s.channel > 0)
    j.number(s.channel);
  else
    j.null();
  text(j, "name", s.channel_name);
  j.end_object();
}

void transmissions_value(JsonOut& j, const PanelState& s) {
  j.begin_array();
  int n = s.transmission_count < WEB_TRANSMISSIONS ? s.transmission_count : WEB_TRANSMISSIONS;
  for (int i = 0; i < n; ++i) {
    const Transmission& t = s.transmissions[i];
    j.begin_object();
    j.number_member("time_ms", t.start_ms);
    j.number_member("hz", t.hz);
    j.key("mode");
    mode_value(j, t.mode);
    j.key("seconds");
    // Adding 50 before dividing rounds milliseconds to the nearest tenth of a second: 1260 gives
    // 13 tenths, 1240 gives 12. A negative duration is written as null.
    if (t.duration_ms >= 0)
      j.tenths((t.duration_ms + 50) / 100);
    else
      j.null();
    j.key("signal_dbm");
    signal_value(j, t.has_signal, t.peak_dbm);
    text(j, "ctcss", t.ctcss);
    text(j, "dcs", t.dcs);
    text(j, "ltr_id", t.ltr_id);
    text(j, "dtmf", t.dtmf);
    j.end_object();
  }
  j.end_array();
}

void hits_value(JsonOut& j, const PanelState& s) {
  j.begin_array();
  int n = s.hit_count < WEB_HITS ? s.hit_count : WEB_HITS;
  for (int i = 0; i < n; ++i) {
    const Hit& h = s.hits[i];
    j.begin_object();
    j.number_member("hz", h.hz);
    text(j, "name", h.name);
    j.number_member("hits", h.hits);
    j.key("airtime_s");
    // Rounded to tenths of a second in the same way as a transmission's duration.
    j.tenths((h.airtime_ms + 50) / 100);
    j.number_member("last_ms", h.last_ms);
    j.key("peak_dbm");
    signal_value(j, h.has_signal, h.peak_dbm);
    j.end_object();
  }
  j.end_array();
}

// Writes the points from `from` up to but not including `to`. A point without a level becomes null
// and is not skipped, so element k of the array is always point from + k.
void levels_array(JsonOut& j, const Sweep& s, int from, int to) {
  j.begin_array();
  for (int i = from; i < to; ++i) {
    if (s.level_tenths[i] == WEB_NO_LEVEL)
      j.null();
    else
      j.tenths(s.level_tenths[i]);
  }
  j.end_array();
}

// Has the same "at" and "levels" members as a partial update, but adds the range, which the
// partial form leaves out because it has not changed. A stopped sweep is null.
void sweep_whole(JsonOut& j, const Sweep& s) {
  if (!s.running) {
    j.null();
    return;
  }
  j.begin_object();
  j.number_member("low_hz", s.low_hz);
  j.number_member("step_hz", s.step_hz);
  j.number_member("points", clamp_points(s.points));
  j.number_member("at", 0);
  j.key("levels");
  levels_array(j, s, 0, clamp_points(s.points));
  j.end_object();
}

// The points that changed, from the first to the last of them; false when
// none did.
bool sweep_changes(JsonOut& j, const Sweep& was, const Sweep& now) {
  // Both ends close in on the changes: if points 3 and 6 of 10 differ, first is 3 and last is 6,
  // and four levels go out with "at" 3, the unchanged 4 and 5 among them. The caller has checked
  // with same_range that both sweeps have the same number of points.
  int n = clamp_points(now.points), first = 0, last = n - 1;
  while (first < n && was.level_tenths[first] == now.level_tenths[first]) ++first;
  // This also catches a sweep of no points, where last is -1, before last is used.
  if (first == n) return false;
  while (last > first && was.level_tenths[last] == now.level_tenths[last]) --last;
  j.key("sweep");
  j.begin_object();
  j.number_member("at", first);
  j.key("levels");
  levels_array(j, now, first, last + 1);
  j.end_object();
  return true;
}

// Every field, or with `was` those that differ from it. Returns how many
// were written.
int fields(JsonOut& j, const PanelState& s, const PanelState* was) {
  int written = 0;
  // Decides on a field and counts it in one go, so it must be called once per field, with the
  // output following when it returns true. Without an earlier state it accepts every field; the
  // `was &&` in each argument keeps the null pointer from being read.
  auto wanted = [&](bool unchanged) {
    if (was && unchanged) return false;
    ++written;
    return true;
  };
  if (wanted(was && was->link == s.link)) j.text_member("link", link_name(s.link));
  if (wanted(was && was->hz == s.hz)) {
    j.key("hz");
    if (s.hz > 0)
      j.number(s.hz);
    else
      j.null();
  }
  if (wanted(was && was->mode == s.mode)) {
    j.key("mode");
    mode_value(j, s.mode);
  }
  if (wanted(was && was->squelch_open == s.squelch_open)) j.bool_member("squelch_open", s.squelch_open);
  // A changed signal_dbm matters only while there is a signal; gaining or losing the signal is a
  // change in itself.
  if (wanted(was && was->has_signal == s.has_signal && (!s.has_signal || was->signal_dbm == s.signal_dbm))) {
    j.key("signal_dbm");
    signal_value(j, s.has_signal, s.signal_dbm);
  }
  if (wanted(was && was->volume == s.volume)) j.number_member("volume", s.volume);
  if (wanted(was && was->squelch == s.squelch)) j.number_member("squelch", s.squelch);
  if (wanted(was && was->levels_remote == s.levels_remote))
    j.text_member("levels", s.levels_remote ? "remote" : "local");
  if (wanted(was && same(was->ctcss, s.ctcss))) text(j, "ctcss", s.ctcss);
  if (wanted(was && same(was->dcs, s.dcs))) text(j, "dcs", s.dcs);
  if (wanted(was && same(was->ltr, s.ltr))) {
    j.key("ltr");
    ltr_value(j, s.ltr);
  }
  if (wanted(was && was->decoder_ltr == s.decoder_ltr))
    j.text_member("decoder", s.decoder_ltr ? "ltr" : "dcs");
  if (wanted(was && same(was->dtmf, s.dtmf))) text(j, "dtmf", s.dtmf);
  if (wanted(was && was->relay == s.relay)) j.bool_member("relay", s.relay);
  if (wanted(was && was->speaker == s.speaker)) j.bool_member("speaker", s.speaker);
  if (wanted(was && was->receiver_scan == s.receiver_scan)) j.bool_member("receiver_scan", s.receiver_scan);
  // State, channel and name form one JSON value, so a change in one of them sends all three.
  if (wanted(was && was->program_scan == s.program_scan && was->channel == s.channel &&
             same(was->channel_name, s.channel_name))) {
    j.key("scan");
    scan_value(j, s);
  }
  if (wanted(was && was->kt418 == s.kt418)) j.text_member("command_set", s.kt418 ? "kt418" : "native");
  if (wanted(was && same(was->firmware, s.firmware))) text(j, "firmware", s.firmware);
  if (wanted(was && same(was->notice, s.notice))) text(j, "notice", s.notice);
  if (wanted(was && same_transmissions(*was, s))) {
    j.key("transmissions");
    transmissions_value(j, s);
  }
  // The sweep has three outcomes, so it does not go through wanted(): whole after a new range, a
  // start or a stop, partial when only levels changed, otherwise nothing.
  if (!was || !same_range(was->sweep, s.sweep)) {
    ++written;
    j.key("sweep");
    sweep_whole(j, s.sweep);
  } else if (s.sweep.running && sweep_changes(j, was->sweep, s.sweep)) {
    ++written;
  }
  if (wanted(was && same_hits(*was, s))) {
    j.key("hits");
    hits_value(j, s);
  }
  return written;
}

// Leaves the object open for further members; the caller has to end it.
void type(JsonOut& j, const char* name) {
  j.begin_object();
  j.text_member("type", name);
}

// A negative id means the message had none, and the member is left out.
void id_member(JsonOut& j, int64_t id) {
  if (id >= 0) j.number_member("id", id);
}

}  // namespace

int encode_state(const PanelState& state, char* out, int size) {
  JsonOut j(out, size);
  type(j, "state");
  fields(j, state, nullptr);
  j.end_object();
  return j.length();
}

int encode_update(const PanelState& was, const PanelState& now, char* out, int size) {
  JsonOut j(out, size);
  type(j, "update");
  // Returning 0 tells the caller that nothing changed. The object is still open at this point, so
  // what is in `out` must not be sent.
  if (fields(j, now, &was) == 0) return 0;
  j.end_object();
  return j.length();
}

int encode_done(const char* command, int64_t id, char* out, int size) {
  JsonOut j(out, size);
  type(j, "done");
  j.text_member("cmd", command);
  id_member(j, id);
  j.end_object();
  return j.length();
}

int encode_refused(const char* command, int64_t id, const char* message, char* out, int size) {
  JsonOut j(out, size);
  type(j, "refused");
  j.text_member("cmd", command);
  id_member(j, id);
  j.text_member("message", message);
  j.end_object();
  return j.length();
}

// Takes no command name, unlike a refusal, so it can also answer a message whose command could not
// be read.
int encode_error(int64_t id, const char* message, char* out, int size) {
  JsonOut j(out, size);
  type(j, "error");
  id_member(j, id);
  j.text_member("message", message);
  j.end_object();
  return j.length();
}

// `total` and `count` are separate: a page of 5 rows from a list of 25 has count 5 and total 25.
// Nothing is skipped here, so rows[0] must already be the row that `from` names.
int encode_channels(int from, int total, const ChannelRow* rows, int count, char* out, int size) {
  JsonOut j(out, size);
  type(j, "channels");
  j.number_member("from", from);
  j.number_member("total", total);
  j.key("rows");
  j.begin_array();
  for (int i = 0; i < count; ++i) {
    const ChannelRow& r = rows[i];
    j.begin_object();
    j.number_member("number", r.number);
    j.number_member("hz", r.hz);
    j.key("mode");
    mode_value(j, r.mode);
    text(j, "name", r.name);
    j.bool_member("locked_out", r.locked_out);
    j.end_object();
  }
  j.end_array();
  j.end_object();
  return j.length();
}

}  // namespace qvx::web
