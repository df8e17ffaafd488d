/*
 * Keeps the latest transmissions in a ring and tallies them per frequency (Group) and per code
 * within it (CodeRow), linked by array index with -1 for none. add() fills a slot, hangs it at the
 * end of its group's chain and of one chain per code it carried, and adds it to their tallies;
 * when the ring is full, evict_oldest() first undoes this for the oldest slot. Groups and code
 * rows live only while a kept transmission refers to them. rows() and row_of() sort afresh on each
 * call and must count rows alike. set_up() must succeed before add().
 */
#include "hits/hits_table.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/platform.h"

namespace qvx::hits {
namespace {

// Each transmission brings at most one new frequency and one new row per code.
constexpr int32_t GROUPS = HITS_TRANSMISSIONS;
constexpr int32_t CODE_ROWS = HITS_TRANSMISSIONS * CODES;

template <typename T>
bool allocate(std::unique_ptr<T[]>& array, int64_t n) {
  // Without () after [n] the elements are left unset, so nothing is written to the array here;
  // new_group, new_code and add() set the fields before they are read.
  array.reset(new (std::nothrow) T[n]);
  return array != nullptr;
}

template <size_t N>
void copy(char (&to)[N], const char* from) {
  size_t i = 0;
  for (; i < N - 1 && from[i]; ++i) to[i] = from[i];
  to[i] = '\0';
}

int64_t ticks_ms(int64_t ticks) { return ticks_in(ticks, 1000); }

Tally empty_tally() { return Tally{0, 0, 0, 0, 0, 0, 0}; }

// The transmission's share of the counts that add and take away; the
// first, last and peak of what is left are found again by recount.
void tally_add(Tally& t, int64_t start_ms, int64_t end_ms, int32_t ticks, int32_t readings, int32_t sum,
               int best) {
  if (t.hits == 0 || start_ms < t.first_ms) t.first_ms = start_ms;
  if (t.hits == 0 || end_ms > t.last_ms) t.last_ms = end_ms;
  // Signals are held as positive numbers, so the smaller is the stronger: 85 (-85 dBm) beats 97. A
  // transmission without readings has no say in the peak.
  if (readings > 0 && (t.readings == 0 || best < t.signal_best)) t.signal_best = best;
  ++t.hits;
  t.airtime_ticks += ticks;
  t.readings += readings;
  t.signal_sum += sum;
}

void tally_remove(Tally& t, int32_t ticks, int32_t readings, int32_t sum) {
  --t.hits;
  t.airtime_ticks -= ticks;
  t.readings -= readings;
  t.signal_sum -= sum;
}

// True when `a` goes before `b` in `sort`; false for equal keys.
bool before(const Tally& a, const Tally& b, HitsSort sort) {
  switch (sort) {
    case HitsSort::hits:
      if (a.hits != b.hits) return a.hits > b.hits;
      break;
    case HitsSort::airtime:
      if (a.airtime_ticks != b.airtime_ticks) return a.airtime_ticks > b.airtime_ticks;
      break;
    // Nothing of its own to compare: last_ms below is this order's key and the other orders'
    // tie-break.
    case HitsSort::last_heard:
      break;
  }
  return a.last_ms > b.last_ms;
}

// The list's first channel on `hz`, or null.
const Channel* channel_on(const ChannelList& channels, int32_t hz) {
  for (const Channel& c : channels)
    if (c.hz == hz) return &c;
  return nullptr;
}

}  // namespace

bool HitsTable::Pool::set_up(int32_t n) {
  size = n;
  freed_count = used = 0;
  return allocate(freed, n);
}

// Reuses the index freed last before raising the high-water mark; -1 when all are out. new_group
// and new_code don't test for that: each live group or code row has a kept transmission behind it,
// and add() evicts before it takes, so the pools can't run dry.
int32_t HitsTable::Pool::take() {
  if (freed_count > 0) return freed[--freed_count];
  return used < size ? used++ : -1;
}

bool HitsTable::set_up() {
  bool ok = allocate(transmissions_, HITS_TRANSMISSIONS) && allocate(groups_, GROUPS) &&
            allocate(code_rows_, CODE_ROWS) && allocate(live_, GROUPS) && allocate(order_, GROUPS) &&
            allocate(code_order_, CODE_ROWS) && group_pool_.set_up(GROUPS) && code_pool_.set_up(CODE_ROWS);
  clear();
  return ok;
}

void HitsTable::clear() {
  oldest_ = count_ = live_count_ = 0;
  group_pool_.freed_count = group_pool_.used = 0;
  code_pool_.freed_count = code_pool_.used = 0;
}

// A row stores no text of its own: it is read from the row's oldest transmission. The row must
// therefore have one, and the pointer must not outlive that transmission's place in the ring.
const char* HitsTable::code_text(const CodeRow& row) const {
  const Transmission& t = transmissions_[row.oldest];
  switch (row.kind) {
    case Code::ctcss:
      return t.ctcss;
    case Code::dcs:
      return t.dcs;
    case Code::ltr:
      return t.ltr_id;
    case Code::dtmf:
      break;
  }
  return t.dtmf;
}

int32_t HitsTable::find_group(int32_t hz) const {
  for (int32_t i = 0; i < live_count_; ++i)
    if (groups_[live_[i]].hz == hz) return live_[i];
  return -1;
}

int32_t HitsTable::find_code(const Group& g, Code kind, const char* text) const {
  for (int32_t c = g.first_code; c >= 0; c = code_rows_[c].next)
    if (code_rows_[c].kind == kind && std::strcmp(code_text(code_rows_[c]), text) == 0) return c;
  return -1;
}

const Tally* HitsTable::frequency(int32_t hz) const {
  int32_t g = find_group(hz);
  return g >= 0 ? &groups_[g].tally : nullptr;
}

const Tally* HitsTable::code(int32_t hz, Code kind, const char* text) const {
  int32_t g = find_group(hz);
  int32_t c = g >= 0 ? find_code(groups_[g], kind, text) : -1;
  return c >= 0 ? &code_rows_[c].tally : nullptr;
}

int32_t HitsTable::new_group(const Transmission& t) {
  int32_t g = group_pool_.take();
  Group& group = groups_[g];
  group.hz = t.hz;
  group.tally = empty_tally();
  group.oldest = group.newest = group.first_code = -1;
  group.codes = 0;
  group.expanded = false;
  group.place = live_count_;
  live_[live_count_++] = g;
  return g;
}

int32_t HitsTable::new_code(int32_t group, Code kind) {
  int32_t c = code_pool_.take();
  Group& g = groups_[group];
  CodeRow& row = code_rows_[c];
  row.kind = kind;
  row.group = group;
  row.tally = empty_tally();
  // code_text must not be called on this row until add() has set `oldest`.
  row.oldest = row.newest = -1;
  row.prev = -1;
  row.next = g.first_code;
  if (g.first_code >= 0) code_rows_[g.first_code].prev = c;
  g.first_code = c;
  ++g.codes;
  return c;
}

bool HitsTable::add(const Record& r) {
  if (r.event != Event::transmission || !r.tuned) return false;
  if (count_ == HITS_TRANSMISSIONS) evict_oldest();
  // The first free slot. With the ring full and oldest_ 0, eviction leaves oldest_ 1 and count_
  // 9999, so 10000 % 10000 gives slot 0, the one just emptied.
  int32_t i = (oldest_ + count_) % HITS_TRANSMISSIONS;
  Transmission& t = transmissions_[i];
  t.start_ms = r.time_ms;
  t.ticks = r.duration_ticks > 0 ? r.duration_ticks : 0;
  t.end_ms = t.start_ms + ticks_ms(t.ticks);
  t.hz = r.hz;
  t.mode = r.mode;
  t.readings = r.signal_count;
  t.signal_sum = r.signal_sum;
  t.signal_best = r.signal_best;
  t.next_in_group = -1;
  copy(t.ctcss, r.ctcss);
  copy(t.dcs, r.dcs);
  copy(t.ltr_id, r.ltr_id);
  copy(t.dtmf, r.dtmf);
  ++count_;

  t.group = find_group(t.hz);
  if (t.group < 0) t.group = new_group(t);
  Group& g = groups_[t.group];
  // Appending at the tail keeps each chain in ring order, on which evict_oldest relies to find the
  // oldest at the head.
  if (g.newest >= 0) transmissions_[g.newest].next_in_group = i;
  if (g.oldest < 0) g.oldest = i;
  g.newest = i;
  g.mode = t.mode;
  tally_add(g.tally, t.start_ms, t.end_ms, t.ticks, t.readings, t.signal_sum, t.signal_best);

  const char* texts[CODES] = {t.ctcss, t.dcs, t.ltr_id, t.dtmf};
  for (int k = 0; k < CODES; ++k) {
    // Slots are reused, so the old links must be cleared even for a code this transmission lacks:
    // evict_oldest takes any index from 0 up as a live row.
    t.code_row[k] = t.next_in_code[k] = -1;
    if (!*texts[k]) continue;
    Code kind = static_cast<Code>(k);
    int32_t c = find_code(g, kind, texts[k]);
    if (c < 0) c = new_code(t.group, kind);
    CodeRow& row = code_rows_[c];
    if (row.newest >= 0) transmissions_[row.newest].next_in_code[k] = i;
    if (row.oldest < 0) row.oldest = i;
    row.newest = i;
    t.code_row[k] = c;
    tally_add(row.tally, t.start_ms, t.end_ms, t.ticks, t.readings, t.signal_sum, t.signal_best);
  }
  return true;
}

// The oldest transmission is the oldest of its frequency and of each of
// its codes: it leaves the front of every chain it is in.
void HitsTable::evict_oldest() {
  int32_t i = oldest_;
  Transmission& t = transmissions_[i];
  oldest_ = (oldest_ + 1) % HITS_TRANSMISSIONS;
  --count_;
  for (int k = 0; k < CODES; ++k) {
    int32_t c = t.code_row[k];
    if (c < 0) continue;
    CodeRow& row = code_rows_[c];
    row.oldest = t.next_in_code[k];
    if (row.oldest < 0) row.newest = -1;
    tally_remove(row.tally, t.ticks, t.readings, t.signal_sum);
    // A row with no hits has `oldest` -1 and so no text; it must leave the group's list before
    // find_code walks that again.
    if (row.tally.hits == 0)
      forget_code(c);
    else
      recount_code(row, static_cast<Code>(k));
  }
  Group& g = groups_[t.group];
  g.oldest = t.next_in_group;
  if (g.oldest < 0) g.newest = -1;
  tally_remove(g.tally, t.ticks, t.readings, t.signal_sum);
  // At zero hits the group's code rows are gone already: the loop above removed those this last
  // transmission carried, and no other transmission held any.
  if (g.tally.hits == 0)
    forget_group(t.group);
  else
    recount_group(g);
}

void HitsTable::forget_code(int32_t c) {
  CodeRow& row = code_rows_[c];
  Group& g = groups_[row.group];
  if (row.prev >= 0)
    code_rows_[row.prev].next = row.next;
  else
    g.first_code = row.next;
  if (row.next >= 0) code_rows_[row.next].prev = row.prev;
  --g.codes;
  code_pool_.give(c);
}

// Fills the gap in live_ with its last entry, so that `place` makes removal one step. With live_
// {4, 7, 9}, forgetting 4 moves 9 to place 0 and leaves {9, 7}.
void HitsTable::forget_group(int32_t g) {
  int32_t last = live_[--live_count_];
  live_[groups_[g].place] = last;
  groups_[last].place = groups_[g].place;
  group_pool_.give(g);
}

// First heard, last heard and the peak again from the transmissions left.
void HitsTable::recount_group(Group& g) const {
  Tally& tally = g.tally;
  // Tells whether this walk has set signal_best yet: the first transmissions may have no readings,
  // so the chain's head can't seed the peak as it does the times. With no readings left the old
  // peak stays, hidden by has_signal().
  bool signal = false;
  for (int32_t i = g.oldest; i >= 0; i = transmissions_[i].next_in_group) {
    const Transmission& t = transmissions_[i];
    if (i == g.oldest || t.start_ms < tally.first_ms) tally.first_ms = t.start_ms;
    if (i == g.oldest || t.end_ms > tally.last_ms) tally.last_ms = t.end_ms;
    if (t.readings > 0 && (!signal || t.signal_best < tally.signal_best)) tally.signal_best = t.signal_best;
    signal = signal || t.readings > 0;
  }
}

void HitsTable::recount_code(CodeRow& row, Code kind) const {
  Tally& tally = row.tally;
  int k = static_cast<int>(kind);
  bool signal = false;
  for (int32_t i = row.oldest; i >= 0; i = transmissions_[i].next_in_code[k]) {
    const Transmission& t = transmissions_[i];
    if (i == row.oldest || t.start_ms < tally.first_ms) tally.first_ms = t.start_ms;
    if (i == row.oldest || t.end_ms > tally.last_ms) tally.last_ms = t.end_ms;
    if (t.readings > 0 && (!signal || t.signal_best < tally.signal_best)) tally.signal_best = t.signal_best;
    signal = signal || t.readings > 0;
  }
}

bool HitsTable::set_expanded(int32_t hz, bool expanded) {
  int32_t g = find_group(hz);
  if (g < 0) return false;
  groups_[g].expanded = expanded;
  return true;
}

bool HitsTable::toggle_expanded(int32_t hz) {
  int32_t g = find_group(hz);
  return g >= 0 && set_expanded(hz, !groups_[g].expanded);
}

void HitsTable::sort_groups(HitsSort sort) {
  // Sorts a copy, as each group's `place` is its index in live_.
  std::copy(live_.get(), live_.get() + live_count_, order_.get());
  std::sort(order_.get(), order_.get() + live_count_, [&](int32_t a, int32_t b) {
    const Group &ga = groups_[a], &gb = groups_[b];
    if (before(ga.tally, gb.tally, sort)) return true;
    if (before(gb.tally, ga.tally, sort)) return false;
    // No two live groups share a frequency, so the order is total and an unchanged table gives the
    // same rows on every call.
    return ga.hz < gb.hz;
  });
}

int HitsTable::row_of(HitsSort sort, bool expand_all, int32_t hz) {
  sort_groups(sort);
  int row = 0;
  for (int32_t n = 0; n < live_count_; ++n) {
    const Group& g = groups_[order_[n]];
    if (g.hz == hz) return row;
    // An expanded group with two codes at row 0 puts the next group at row 3; rows() must advance
    // by the same sum.
    row += 1 + ((expand_all || g.expanded) ? g.codes : 0);
  }
  return -1;
}

int HitsTable::rows(HitsSort sort, bool expand_all, const ChannelList* channels, int first, HitsRow* out,
                    int max) {
  sort_groups(sort);
  // With max 0 no row is wanted, so `out` may be null and the call only counts.
  auto wanted = [&](int row) { return row >= first && row < first + max; };
  int total = 0;
  for (int32_t n = 0; n < live_count_; ++n) {
    const Group& g = groups_[order_[n]];
    bool open = (expand_all || g.expanded) && g.codes > 0;
    int shown = open ? g.codes : 0;
    // Only the frequencies whose rows reach into the window are looked up
    // in the list and have their codes sorted.
    bool visible = first < total + 1 + shown && first + max > total;
    HitsRow row;
    row.hz = g.hz;
    row.mode = g.mode;
    row.codes = g.codes;
    row.expanded = open;
    row.tally = &g.tally;
    if (channels && visible) row.channel = channel_on(*channels, g.hz);
    if (wanted(total)) out[total - first] = row;
    ++total;
    // A group at row 3 with three code rows covers rows 3 to 6. A window of 10 rows from row 5
    // puts rows 5 and 6 into out[0] and out[1]. All its codes are sorted even so, since a row's
    // number depends on the whole order.
    if (visible && open) {
      int count = 0;
      for (int32_t c = g.first_code; c >= 0; c = code_rows_[c].next) code_order_[count++] = c;
      std::sort(code_order_.get(), code_order_.get() + count, [&](int32_t a, int32_t b) {
        const CodeRow &ca = code_rows_[a], &cb = code_rows_[b];
        if (before(ca.tally, cb.tally, sort)) return true;
        if (before(cb.tally, ca.tally, sort)) return false;
        if (ca.kind != cb.kind) return ca.kind < cb.kind;
        return std::strcmp(code_text(ca), code_text(cb)) < 0;
      });
      for (int j = 0; j < count; ++j) {
        if (!wanted(total + j)) continue;
        const CodeRow& c = code_rows_[code_order_[j]];
        HitsRow& sub = out[total + j - first];
        // The copy gives the code row its frequency's hz, mode and channel, so a tune or autostore
        // from it acts on the frequency.
        sub = row;
        sub.frequency = false;
        sub.expanded = false;
        sub.codes = 0;
        sub.code = c.kind;
        sub.text = code_text(c);
        sub.tally = &c.tally;
      }
    }
    total += shown;
  }
  return total;
}

}  // namespace qvx::hits
