#include "main/web_links.h"

#include <cstdio>

#include "hits/hits_part.h"
#include "platform/platform.h"
#include "scope/band_scope.h"
#include "web/web_part.h"

namespace qvx {
namespace {

bool web_on = false;

// A sweep wider than the page's chart comes in buckets of whole points,
// each its strongest reading.
int16_t strongest(const int16_t* levels, int from, int to) {
  int16_t best = web::WEB_NO_LEVEL;
  for (int i = from; i < to; ++i)
    if (levels[i] != scope::NO_LEVEL && (best == web::WEB_NO_LEVEL || levels[i] > best)) best = levels[i];
  return best;
}

// While the sweep drives the receiver, or waits paused in the middle of one.
bool sweep_of_scope(web::Sweep& out) {
  const scope::Sweep& s = scope::scope_sweep();
  scope::SweepState state = s.state();
  bool running = state == scope::SweepState::sweeping || state == scope::SweepState::paused ||
                 state == scope::SweepState::finishing;
  if (!running || !s.current() || s.points() <= 0) return false;
  int stride = (s.points() + web::WEB_SWEEP_POINTS - 1) / web::WEB_SWEEP_POINTS;
  out.low_hz = s.range().low_hz;
  out.step_hz = s.range().step_hz * stride;
  out.points = (s.points() + stride - 1) / stride;
  for (int p = 0; p < out.points; ++p) {
    int to = (p + 1) * stride < s.points() ? (p + 1) * stride : s.points();
    out.level_tenths[p] = strongest(s.current(), p * stride, to);
  }
  return true;
}

// The frequencies' rows, the latest heard first, only when the table has
// taken a transmission since the last call.
int hits_of_table(web::Hit* out, int room) {
  static uint32_t generation = 0;
  static hits::HitsRow rows[web::WEB_HITS];
  if (hits::hits_generation() == generation) return -1;
  generation = hits::hits_generation();
  int total = hits::hits_table().rows(hits::HitsSort::last_heard, false, hits::hits_channels(), 0, rows,
                                      room < web::WEB_HITS ? room : web::WEB_HITS);
  int n = 0;
  for (int i = 0; i < total && i < room && i < web::WEB_HITS; ++i) {
    const hits::HitsRow& r = rows[i];
    if (!r.frequency || !r.tally) continue;
    web::Hit& h = out[n++];
    h.hz = r.hz;
    std::snprintf(h.name, sizeof h.name, "%s", r.channel ? r.channel->name : "");
    h.hits = r.tally->hits;
    h.airtime_ms = static_cast<int32_t>(ticks_in(r.tally->airtime_ticks, 1000));
    h.last_ms = r.tally->last_ms;
    h.has_signal = r.tally->has_signal();
    h.peak_dbm = h.has_signal ? r.tally->peak_dbm() : 0;
  }
  return n;
}

}  // namespace

void web_links_start() {
  web_on = true;
  web::web_part_links({.sweep = sweep_of_scope, .hits = hits_of_table});
}

void transmission_finished(const Record& record) {
  hits::hits_take(record);
  web_transmission_finished(record);
}

void web_transmission_finished(const Record& record) {
  if (web_on) web::web_part_transmission(record);
}

}  // namespace qvx
